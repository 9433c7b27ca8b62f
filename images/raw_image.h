#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/floppy_unit.h"
#include "images/format_row.h"
#include "platform/bios_status.h"

namespace images {

inline constexpr std::size_t raw_track_bytes = geometry::track_bytes;
// Up to this many tracks an image is taken as single-sided, beyond as double-sided.
inline constexpr std::size_t raw_single_sided_tracks = geometry::cylinders_of_any_drive;

// A raw sector image: 16 sectors of 256 bytes per track (or as a header
// says), tracks in cylinder order (the two sides alternating on a
// double-sided image).
class RawImage final : public FloppyUnit {
 public:
  static std::unique_ptr<RawImage> open(std::vector<std::uint8_t> file, std::string& reason);
  // Sectors of 256 bytes in a geometry that a header gave, from byte offset on.
  static std::unique_ptr<RawImage> open_with_geometry(std::vector<std::uint8_t> file, std::size_t offset, int cylinders,
                                                      int heads, int sectors_per_track);

  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override;

  int cylinders() const { return cylinders_; }
  int heads() const { return heads_; }

 private:
  RawImage() = default;
  std::vector<std::uint8_t> file_;
  std::size_t offset_ = 0;
  int cylinders_ = 0;
  int heads_ = 1;
  int sectors_per_track_ = geometry::sectors_per_track;
};

// A raw image has no header: only its size tells it, and only a Rupo floppy's sizes are taken (77 or 80
// cylinders of 16 sectors of 256 bytes, one or two sides). A file of whole sectors of another size is
// refused as what that size is (a PC's 360 KB, an Amiga's ADF, ...), or with its size.
enum class RawSize { rupo_floppy, other_disk, other_size, no_image };
RawSize raw_size_of(const std::vector<std::uint8_t>& file, std::string& what);

// Greaseweazle fills the sectors it could not read with this text, repeated.
inline constexpr char unread_sector_filler[] = "-=[BAD SECTOR]=-";
inline constexpr std::size_t unread_sector_filler_length = sizeof unread_sector_filler - 1;
bool is_unread_sector_filler(const std::uint8_t* sector, std::size_t length);

// This program fills a sector it saves in a raw image without its bytes (lost, or damaged: a raw image holds no
// status) with a line naming the sector's own address, 8 times: "-=[ LOST SECTOR C05 H0 R03 ]=-\r\n". Read
// back, it is a sector of which nothing is kept (F0h), never bytes to salvage; the address makes it a text that
// no other sector of a floppy holds.
inline constexpr std::uint8_t lost_sector_status = bios_status::missing_data_address_mark;
void fill_lost_sector(int cylinder, int head, int record, std::uint8_t* sector);
bool is_lost_sector_filler(int cylinder, int head, int record, const std::uint8_t* sector);

// The format table's last row: a file known by its size alone, one of the floppy's or another disk's (refused).
Claim identify_raw(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_raw(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

}  // namespace images
