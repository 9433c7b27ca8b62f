#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sector_image.h"

namespace platform {

// Reads a disk image in one of LibDsk's formats without ever running LibDsk
// in the program itself. LibDsk is C code that trusts its files: some
// damaged images crash it or make it loop, and it unpacks compressed data
// into temporary files of its own. So a child process gets a private copy
// of the image in a private temporary folder (a name of ours: LibDsk gives
// meaning to names such as "fork:..." and "serial:..."), a file size limit
// and a time limit, reads every sector once and sends them through a pipe;
// the folder is removed whatever happens to the child.
// driver: LibDsk's name for the format ("imd", "tele", "ldbs", "dsk", ...).
std::unique_ptr<SectorImage> read_with_libdsk(const std::vector<std::uint8_t>& image, const char* driver,
                                              std::string& reason);

// LibDsk's error codes as the PC-9801 disk BIOS status bytes that mean the same.
std::uint8_t bios_status_of_libdsk_error(int error);

}  // namespace platform
