#pragma once
#include "images/floppy_unit.h"
#include "platform/disk_bios.h"

namespace images {

inline constexpr int floppy_units = 4;

// The disk BIOS over floppy units 0 to 3, each an image or a drive: READ
// DATA from the unit that DA/UA names (device type 1, the unit in the low
// four bits), every other command an abnormal end.
class UnitDiskBios final : public platform::DiskBios {
 public:
  void attach(int unit, FloppyUnit* floppy) { units_[unit] = floppy; }
  std::uint8_t interrupt_1bh(platform::DiskBiosRegisters& registers) override;

 private:
  FloppyUnit* units_[floppy_units] = {};
};

}  // namespace images
