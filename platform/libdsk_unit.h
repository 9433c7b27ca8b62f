#pragma once
#include <memory>
#include <string>

#include "platform/floppy_unit.h"

struct dsk_driver;

namespace platform {

// A disk image in one of LibDsk's formats, or a real floppy drive through
// LibDsk's Linux floppy driver, read with the geometry of these floppies:
// 16 sectors of 256 bytes, numbered from 1, MFM.
class LibDskUnit final : public FloppyUnit {
 public:
  // driver: LibDsk's name for the format ("imd", "tele", "ldbs", "dsk",
  // "edsk", "copyqm", "floppy"...); nullptr lets LibDsk detect it, and only
  // the formats without a signature of their own are then accepted.
  static std::unique_ptr<LibDskUnit> open(const std::string& path, const char* driver, std::string& reason);
  ~LibDskUnit() override;

  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override;

 private:
  explicit LibDskUnit(dsk_driver* drive, bool real_drive) : drive_(drive), real_drive_(real_drive) {}
  int read_once(const SectorId& id, std::uint8_t* buffer, int& deleted);

  dsk_driver* drive_;
  bool real_drive_;
  int data_rate_;
};

// LibDsk's error codes as the PC-9801 disk BIOS status bytes that mean the same.
std::uint8_t bios_status_of_libdsk_error(int error);

}  // namespace platform
