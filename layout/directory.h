#pragma once
#include <cstdint>

#include "disk/disk_access.h"

namespace layout {

// Directory: cylinder 0, head 0, sectors 5 to 7, eight 32-byte entries each.
//   00-07  document name, ended early by a zero byte
//   08-11  not used
//   12     start position, high byte
//   13     start position, low byte
//   14-1F  not used
inline constexpr int first_directory_sector = 5;
inline constexpr int directory_sectors = 3;
inline constexpr int entries_per_sector = 8;
inline constexpr int entry_bytes = 32;
inline constexpr int name_bytes = 8;
inline constexpr int start_high_offset = 0x12;
inline constexpr int start_low_offset = 0x13;
inline constexpr int name_slots = directory_sectors * entries_per_sector;
inline constexpr int name_slot_bytes = 18;  // only the first nine are used

// The directory sector and the entry offset within it for document number k.
inline int directory_sector_of(int document) { return first_directory_sector + document / entries_per_sector; }
inline int entry_offset_of(int document) { return (document % entries_per_sector) * entry_bytes; }

class Directory {
 public:
  explicit Directory(disk::DiskAccess& disk) : disk_(disk) {}

  // Reads sectors 5, 6 and 7 of the drive in device_code into document_names;
  // 0 when all three read, 1 at the first failed read.
  int load_directory();

  const char* name(int slot) const { return document_names[slot]; }

  char document_names[name_slots][name_slot_bytes] = {};

 private:
  disk::DiskAccess& disk_;
};

}  // namespace layout
