#pragma once
#include "platform/disk_bios.h"
#include "platform/floppy_unit.h"

namespace platform {

inline constexpr int host_floppy_units = 4;

// The disk BIOS of the host: READ DATA from the floppy units 0 to 3 that the
// command line attached (device type 1, the unit in the low four bits).
class HostDiskBios final : public DiskBios {
 public:
  void attach(int unit, FloppyUnit* floppy) { units_[unit] = floppy; }
  std::uint8_t interrupt_1bh(DiskBiosRegisters& registers) override;

 private:
  FloppyUnit* units_[host_floppy_units] = {};
};

}  // namespace platform
