#pragma once
#include <cstdint>

#include "platform/disk_bios.h"

namespace layout {
class Directory;
}

namespace disk {

// Bytes per sector by size code N: 128 shifted left by N.
inline constexpr std::uint16_t sector_size_table[4] = {128, 256, 512, 1024};

inline constexpr std::uint8_t first_floppy_device = platform::floppy_640k_device_type << 4;  // unit 0
inline constexpr int floppy_units = 4;
inline constexpr int sector_bytes = 256;

class DiskAccess {
 public:
  explicit DiskAccess(platform::DiskBios& bios) : bios_(bios) {}

  // One disk BIOS READ DATA call; returns the BIOS status byte (0 = success).
  // Device, cylinder, head and sector reach the BIOS as their low eight bits.
  int read_sector(int device, int cylinder, int head, int sector, int size_code, std::uint8_t* buffer);

  // Tries units 0 to 3 for a readable directory; on success device_code
  // addresses that drive and the directory's names are loaded.
  bool probe_drives(layout::Directory& directory);

  std::uint8_t device_code = first_floppy_device;
  std::uint8_t sector_buffer[sector_bytes] = {};

 private:
  platform::DiskBios& bios_;
};

}  // namespace disk
