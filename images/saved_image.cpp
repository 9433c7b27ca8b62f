/*
 * Turns a floppy into the bytes of an image file in two steps: read_whole_disk reads each sector
 * through the unit into a ReadDisk, then saved_image encodes that in the chosen format. The
 * encoders see just the ReadDisk, so one read of the floppy can serve several formats. The counts
 * of bad and cut sectors come from the same ReadDisk, next to the bytes. A format of none gives no
 * bytes and zero counts.
 */
#include "images/saved_image.h"

#include <algorithm>
#include <cstring>

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/imd_writer.h"
#include "images/raw_image.h"
#include "platform/bios_status.h"

namespace images {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string lower_ending(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory: "set.d88/disk" has no ending, while
  // "set/DISK.D88" gives ".d88".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ending = name.substr(dot);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending;
}

bool is_read_well(const ReadDisk& disk, int cylinder, int head, int record) {
  std::uint8_t status = 0;
  const std::uint8_t* bytes = nullptr;
  // A sector that was never put fails in get, before its status is looked at, so it counts as not
  // read well.
  return disk.sectors.get(cylinder, head, record, status, bytes) && bios_status::read_well(status);
}

bool holds_track(const ReadDisk& disk, int cylinder, int head) {
  for (int record = 1; record <= geometry::sectors_per_track; ++record) {
    if (disk.sectors.has(cylinder, head, record)) return true;
  }
  return false;
}

// The sectors that do not read well of the tracks from cylinder 0 to cylinders - 1 that the file holds: every one
// in a raw image, those with a sector in the others.
int not_read_well(const ReadDisk& disk, int cylinders, bool every_track) {
  int count = 0;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int head = 0; head < disk.heads; ++head) {
      // Without every_track, an empty track adds nothing, but a track with one good sector out of
      // 16 adds 15.
      if (!every_track && !holds_track(disk, cylinder, head)) continue;
      for (int record = 1; record <= geometry::sectors_per_track; ++record)
        count += is_read_well(disk, cylinder, head, record) ? 0 : 1;
    }
  }
  return count;
}

Bytes raw_file(const ReadDisk& disk, int& cut_cylinders, int& not_read) {
  // A raw file has one of two lengths: 40 cylinders are padded to 77, while 79 are padded to 80
  // and 82 are cut to 80, with cut_cylinders at 2.
  const int cylinders = disk.cylinders <= geometry::walked_cylinders ? geometry::walked_cylinders : 80;
  cut_cylinders = std::max(0, disk.cylinders - cylinders);
  // The padding counts too: a one-sided disk of 40 good cylinders reports the 37 added ones, 592
  // sectors, as not read well.
  not_read = not_read_well(disk, cylinders, true);
  Bytes file;
  file.reserve(static_cast<std::size_t>(cylinders) * disk.heads * geometry::track_bytes);
  std::uint8_t filler[geometry::sector_bytes];
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int head = 0; head < disk.heads; ++head) {
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        if (disk.sectors.get(cylinder, head, record, status, bytes) && bios_status::read_well(status)) {
          file.insert(file.end(), bytes, bytes + geometry::sector_bytes);
          continue;
        }
        // A raw file has no IDs, so a sector is found by its offset alone and a lost one must
        // still take its 256 bytes. With two heads, cylinder 1, head 0, record 1 starts at 8,192;
        // one sector skipped would shift all that follow. The filler depends on the sector's
        // place, so it is made anew each time.
        fill_lost_sector(cylinder, head, record, filler);
        file.insert(file.end(), filler, filler + geometry::sector_bytes);
      }
    }
  }
  return file;
}

// D88, as its readers take it: a 2B0h-byte header (media 2DD, tracks by cylinder x 2 + head), then each
// track's sectors, each a 16-byte header (C H R N, the track's sector count, density, deleted flag, status,
// data length) and its bytes.
Bytes d88_file(const ReadDisk& disk, const std::string& comment) {
  constexpr std::size_t header_bytes = 0x2B0;
  constexpr std::uint8_t media_2dd = 0x10;
  Bytes file(header_bytes, 0);
  // At most 16 bytes are copied, so the zero after them still ends a longer comment.
  std::memcpy(file.data(), comment.data(), std::min<std::size_t>(comment.size(), 16));
  file[0x1B] = media_2dd;
  for (int cylinder = 0; cylinder < disk.cylinders; ++cylinder) {
    for (int head = 0; head < disk.heads; ++head) {
      // The bytes point into disk.sectors and are not copied; the disk must stay unchanged while
      // the track is written.
      struct Kept {
        int record;
        std::uint8_t status;
        const std::uint8_t* bytes;
      };
      // The track is gathered before it is written because each sector's header carries the number
      // of sectors kept, which is known only after the last one.
      std::vector<Kept> kept;
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        // A sector whose ID is not on the track is left out, as the track has it.
        if (!disk.sectors.get(cylinder, head, record, status, bytes) || status == bios_status::no_data ||
            status == bios_status::missing_address_mark) {
          continue;
        }
        kept.push_back({record, status, bytes});
      }
      // An empty track leaves its table entry at 0, which is how D88 says that there is no such
      // track.
      if (kept.empty()) continue;
      // The entry is set before the sectors are added, while the file's size is still the track's
      // offset. Cylinder 2, head 1 is entry 5, at 34h. The data pointer is taken afresh since the
      // inserts below can move the buffer.
      put_u32le(file.data() + 0x20 + 4 * (cylinder * 2 + head), static_cast<std::uint32_t>(file.size()));
      for (const Kept& sector : kept) {
        // Missing data keeps no bytes; a deleted mark is its flag and a normal end.
        const bool has_data = sector.status != bios_status::missing_data_address_mark;
        Bytes header(16, 0);
        header[0] = static_cast<std::uint8_t>(cylinder);
        header[1] = static_cast<std::uint8_t>(head);
        header[2] = static_cast<std::uint8_t>(sector.record);
        header[3] = 1;
        put_u16le(header.data() + 4, static_cast<std::uint16_t>(kept.size()));
        header[7] = sector.status == bios_status::deleted_data ? 0x10 : 0;
        header[8] = sector.status == bios_status::deleted_data ? bios_status::normal_end : sector.status;
        put_u16le(header.data() + 0x0E, has_data ? geometry::sector_bytes : 0);
        file.insert(file.end(), header.begin(), header.end());
        if (has_data) file.insert(file.end(), sector.bytes, sector.bytes + geometry::sector_bytes);
      }
    }
  }
  // The header's total size can be filled in only when the last track is in place.
  put_u32le(file.data() + 0x1C, static_cast<std::uint32_t>(file.size()));
  return file;
}

}  // namespace

SavedFormat saved_format_of(const std::string& file_name) {
  const std::string ending = lower_ending(file_name);
  if (ending == ".img" || ending == ".ima") return SavedFormat::raw;
  if (ending == ".imd") return SavedFormat::imd;
  if (ending == ".d88" || ending == ".d77" || ending == ".d98" || ending == ".88d") return SavedFormat::d88;
  return SavedFormat::none;
}

ReadDisk read_whole_disk(FloppyUnit& floppy) {
  ReadDisk disk;
  std::uint8_t bytes[geometry::sector_bytes];
  for (int cylinder = 0; cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
    for (int head = 0; head < geometry::heads; ++head) {
      bool track_there = false;
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                             static_cast<std::uint8_t>(record), 1};
        // A failed read may leave the buffer as it was, and put stores 256 bytes whatever the
        // status; without the clearing, a lost sector would hold the bytes of the one before it.
        std::memset(bytes, 0, sizeof bytes);
        const std::uint8_t status = floppy.read_sector(id, bytes);
        // This status alone stores nothing. Any other failure, even no data, is kept with its
        // status and makes the track count as there.
        if (status == bios_status::missing_address_mark) continue;
        track_there = true;
        disk.sectors.put(cylinder, head, record, status, bytes);
      }
      if (!track_there) continue;
      // The count follows the highest track found, so tracks at cylinders 0 and 39 alone give 40,
      // and the empty ones between are left for the encoders to handle.
      disk.cylinders = std::max(disk.cylinders, cylinder + 1);
      if (head == 1) disk.heads = 2;
    }
  }
  return disk;
}

SavedImage saved_image(const ReadDisk& disk, SavedFormat format, const std::string& comment) {
  SavedImage saved;
  switch (format) {
    case SavedFormat::raw: saved.bytes = raw_file(disk, saved.cut_cylinders, saved.not_read_well); break;
    case SavedFormat::imd:
      saved.bytes = imd_file(disk.sectors, disk.cylinders, disk.heads, "", comment, false);
      saved.not_read_well = not_read_well(disk, disk.cylinders, false);
      break;
    case SavedFormat::d88:
      saved.bytes = d88_file(disk, comment);
      saved.not_read_well = not_read_well(disk, disk.cylinders, false);
      break;
    case SavedFormat::none: break;
  }
  return saved;
}

}  // namespace images
