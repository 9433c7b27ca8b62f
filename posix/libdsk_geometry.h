#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
// clang-format off
#include <libdsk.h>
// clang-format on

#include "images/floppy_geometry.h"

namespace posix {

// LibDsk reports progress and trouble on the terminal; the program reports for itself.
// LibDsk's error codes as the PC-9801 disk BIOS status bytes that mean the same.
std::uint8_t bios_status_of_libdsk_error(int error);

inline void silence_libdsk() {
  dsk_reportfunc_set([](const char*) {}, [] {});
}

// The geometry of these floppies in LibDsk's terms: 16 sectors of 256
// bytes, numbered from 1, MFM, each sector asked for by its ID.
inline DSK_GEOMETRY libdsk_floppy_geometry(int data_rate, int cylinders) {
  DSK_GEOMETRY geometry;
  std::memset(&geometry, 0, sizeof geometry);
  geometry.dg_sidedness = SIDES_ALT;
  geometry.dg_cylinders = static_cast<dsk_pcyl_t>(cylinders);
  geometry.dg_heads = images::geometry::heads;
  geometry.dg_sectors = images::geometry::sectors_per_track;
  geometry.dg_secbase = 1;
  geometry.dg_secsize = images::geometry::sector_bytes;
  geometry.dg_datarate = static_cast<dsk_rate_t>(data_rate);
  geometry.dg_rwgap = 0x0E;
  geometry.dg_fmtgap = 0x36;
  geometry.dg_fm = RECMODE_MFM;
  geometry.dg_nomulti = 1;
  geometry.dg_noskip = 1;  // deleted-data sectors are read, and said to be deleted
  return geometry;
}

}  // namespace posix
