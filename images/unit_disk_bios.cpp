/*
 * Serves a disk BIOS read from an attached floppy unit, once command, unit and transfer size have
 * passed.
 */
#include "images/unit_disk_bios.h"

#include "platform/bios_status.h"

namespace images {

std::uint8_t UnitDiskBios::interrupt_1bh(platform::DiskBiosRegisters& registers) {
  // Stays when the device type differs, or the unit is above 3 or unattached.
  std::uint8_t status = bios_status::not_ready;
  const int device_type = registers.al >> 4;
  const int unit = registers.al & 0x0F;
  if ((registers.ah & bios_status::command_code_mask) != bios_status::read_data) {
    status = bios_status::abnormal_end;  // the only command the program issues is READ DATA
  } else if (device_type == platform::floppy_640k_device_type && unit < floppy_units && units_[unit] != nullptr) {
    // BX must match N exactly: N = 2 needs 512 bytes.
    if (registers.ch > 3 || registers.bx != (128u << registers.ch) || registers.es_bp == nullptr) {
      status = bios_status::abnormal_end;
    } else {
      status = units_[unit]->read_sector({registers.cl, registers.dh, registers.dl, registers.ch}, registers.es_bp);
    }
  }
  registers.ah = status;
  return status;
}

}  // namespace images
