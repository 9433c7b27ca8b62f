#pragma once
// Disks whose directory does not read as a Rupo floppy's: what the diagnosis names.
#include "tools/floppy_builder.h"

namespace foreign_disks {

// Two cylinders of 512-byte sectors: a PC's or another machine's disk.
inline fixture::Floppy large_sectors() {
  fixture::Floppy large(2);
  for (int cylinder = 0; cylinder < 2; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      large.record(cylinder, record)->size_code = 2;
      large.record(cylinder, record)->data.resize(512, 0);
    }
  }
  return large;
}

// 26 sectors of 256 bytes on cylinder 0, its directory's first sector missing: a 2HD disk.
inline fixture::Floppy crowded() {
  fixture::Floppy crowded(2);
  for (int record = 17; record <= 26; ++record)
    crowded.add_record(0, {0, 0, static_cast<std::uint8_t>(record), 1, fixture::Bytes(256, 0)});
  crowded.set_status(0, 5, 0xE0);
  return crowded;
}

// No sector at all.
inline fixture::Floppy blank() {
  fixture::Floppy empty(2);
  for (int record = 1; record <= 16; ++record) {
    empty.remove_sector(0, record);
    empty.remove_sector(1, record);
  }
  return empty;
}

}  // namespace foreign_disks
