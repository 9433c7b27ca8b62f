#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_unit.h"
#include "images/format_row.h"

namespace images {

// D88 disk image (also .d77, .d98, .88d), all fields little-endian.
//
// Disk header, 2B0h bytes (2A0h with the old 160-entry track table):
//   000-010  disk name, zero-terminated unless it fills the field
//   011-019  reserved
//   01A      write protect (10h protected)
//   01B      media: 00h 2D, 10h 2DD, 20h 2HD (double-sided: track = cylinder * 2 + head),
//            30h 1D, 40h 1DD (single-sided: track = cylinder)
//   01C-01F  size of this disk, header included
//   020-     track offsets from the start of the disk, 164 (or 160) of them; 0 = no track
// Each track is a run of sector records, a 16-byte header and its data:
//   00 C   01 H   02 R   03 N (128 << N bytes)
//   04-05  sectors in the track (a hint only)
//   06     density (40h = FM)   07 deleted data (non-zero)   08 disk BIOS status of the read
//   09-0D  reserved             0E-0F data bytes that follow the header
class D88Image final : public FloppyUnit {
 public:
  // Parses the first disk of a D88 file; nullptr with the reason when the
  // bytes are not a D88 image. Offsets and sizes are checked against the file.
  static std::unique_ptr<D88Image> open(std::vector<std::uint8_t> file, std::string& reason);

  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override;

  int disks_in_file() const { return disks_in_file_; }
  int track_table_entries() const { return table_entries_; }
  // True when the tracks are indexed by cylinder alone (single-sided media,
  // or sector headers that agree only with that mapping).
  bool indexed_by_cylinder() const { return indexed_by_cylinder_; }
  // True when the sector headers overruled the media byte's track mapping.
  bool media_byte_overruled() const { return media_byte_overruled_; }

 private:
  struct Track {
    std::size_t begin = 0;
    std::size_t end = 0;  // where the next track or the disk begins
  };
  static constexpr int max_tracks = 164;

  D88Image() = default;
  const Track* track_of(int cylinder, int head) const;

  std::vector<std::uint8_t> file_;
  std::size_t disk_end_ = 0;
  Track tracks_[max_tracks];
  int table_entries_ = max_tracks;
  bool indexed_by_cylinder_ = false;
  bool media_byte_overruled_ = false;
  int disks_in_file_ = 1;
};

// A quick structural test, for telling a D88 file from a raw image.
bool looks_like_d88(const std::uint8_t* data, std::size_t size);

// The format table's row: a D88 file, its first disk, with a note of the others and of a media byte overruled.
Claim identify_d88(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_d88(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

}  // namespace images
