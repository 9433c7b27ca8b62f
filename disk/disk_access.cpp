/*
 * Turns one-sector reads into disk BIOS calls and steps device_code through the floppy units until
 * a directory loads.
 */
#include "disk/disk_access.h"

#include "layout/directory.h"
#include "platform/bios_status.h"

namespace disk {

int DiskAccess::read_sector(int device, int cylinder, int head, int sector, int size_code, std::uint8_t* buffer) {
  platform::DiskBiosRegisters registers;
  registers.ah = bios_status::read_data_mfm_seek;
  registers.al = static_cast<std::uint8_t>(device);
  // Masking keeps the index inside the table: code 5 counts as 1, 256 bytes, which buffer must
  // hold.
  registers.bx = sector_size_table[size_code & 3];
  registers.ch = static_cast<std::uint8_t>(size_code & 3);
  registers.cl = static_cast<std::uint8_t>(cylinder);
  registers.dh = static_cast<std::uint8_t>(head);
  registers.dl = static_cast<std::uint8_t>(sector);
  registers.es_bp = buffer;
  return bios_.interrupt_1bh(registers);
}

bool DiskAccess::probe_drives(layout::Directory& directory) {
  for (int tries = 0; tries < floppy_units; ++tries) {
    if (directory.load_directory() == 0) return true;
    // Advances only after a failure: from 10h, success on the third try leaves 12h.
    ++device_code;
  }
  return false;
}

}  // namespace disk
