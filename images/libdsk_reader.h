#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/sector_image.h"

namespace images {

// Reads an image in one of LibDsk's formats into its sectors. LibDsk trusts
// its files, so the host runs it where it cannot harm the program.
class LibDskReader {
 public:
  virtual ~LibDskReader() = default;
  // driver: LibDsk's name for the format ("imd", "tele", "ldbs", "dsk", ...).
  virtual std::unique_ptr<SectorImage> read(const std::vector<std::uint8_t>& image, const char* driver,
                                            std::string& reason) = 0;
};

// LibDsk's error codes as the PC-9801 disk BIOS status bytes that mean the same.
std::uint8_t bios_status_of_libdsk_error(int error);

}  // namespace images
