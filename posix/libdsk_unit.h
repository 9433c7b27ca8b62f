#pragma once
#include <memory>
#include <string>

#include "images/floppy_unit.h"

struct dsk_driver;

namespace posix {

// A real floppy drive on the PC's own controller, through LibDsk's Linux
// floppy driver, read with the geometry of these floppies: 16 sectors of
// 256 bytes, numbered from 1, MFM. (Disk images never run LibDsk here:
// see read_with_libdsk.)
class LibDskUnit final : public images::FloppyUnit {
 public:
  static std::unique_ptr<LibDskUnit> open_drive(const std::string& device, std::string& reason);
  ~LibDskUnit() override;

  std::uint8_t read_sector(const images::SectorId& id, std::uint8_t* buffer) override;

 private:
  explicit LibDskUnit(dsk_driver* drive) : drive_(drive) {}
  int read_once(const images::SectorId& id, std::uint8_t* buffer, int& deleted);

  dsk_driver* drive_;
  int data_rate_;
};

}  // namespace posix
