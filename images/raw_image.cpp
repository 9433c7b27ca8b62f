/*
 * Recognises a headerless disk image by its size and serves its sectors from a copy held in
 * memory. identify_raw turns the verdict of raw_size_of into a claim, and open_raw builds the
 * RawImage whose read_sector answers later reads. With no stored IDs or read results, a sector's
 * place comes from arithmetic on the geometry, and its status from two filler texts recognised in
 * the data itself. fill_lost_sector is the writing side of one of them, so it and its check must
 * keep the same text.
 */
#include "images/raw_image.h"

#include <cstdio>
#include <cstring>

#include "images/bytes.h"
#include "platform/bios_status.h"

namespace images {

bool is_unread_sector_filler(const std::uint8_t* sector, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (sector[i] != static_cast<std::uint8_t>(unread_sector_filler[i % unread_sector_filler_length])) return false;
  }
  // With a length of zero the loop compares nothing, so an empty span is answered as no filler.
  return length != 0;
}

void fill_lost_sector(int cylinder, int head, int record, std::uint8_t* sector) {
  // The text is 32 characters with its line end, so 8 copies fill 256 bytes exactly. The extra
  // byte holds the terminator of snprintf and is not copied.
  constexpr std::size_t line_bytes = 32;
  char line[line_bytes + 1];
  // The remainders keep each number at its fixed width: cylinder 105 prints as 05. A wider number
  // would push the line end out of the 32 bytes.
  std::snprintf(line, sizeof line, "-=[ LOST SECTOR C%02u H%u R%02u ]=-\r\n", static_cast<unsigned>(cylinder) % 100,
                static_cast<unsigned>(head) % 10, static_cast<unsigned>(record) % 100);
  for (std::size_t at = 0; at < geometry::sector_bytes; at += line_bytes) std::memcpy(sector + at, line, line_bytes);
}

// Builds the text for this address and compares the whole sector, so a filler line naming another
// address counts as ordinary data.
bool is_lost_sector_filler(int cylinder, int head, int record, const std::uint8_t* sector) {
  std::uint8_t filler[geometry::sector_bytes];
  fill_lost_sector(cylinder, head, record, filler);
  return std::memcmp(sector, filler, sizeof filler) == 0;
}

RawSize raw_size_of(const std::vector<std::uint8_t>& file, std::string& what) {
  const std::size_t size = file.size();
  // A TI-99/4A disk says so in its first sector: "DSK", then tracks a side, sides and density.
  if (size >= 0x14 && std::memcmp(file.data() + 0x0D, "DSK", 3) == 0 && file[0x11] > 0 && file[0x12] >= 1 &&
      file[0x12] <= 2) {
    // Checked before the sizes, because sizes can coincide: 40 tracks, 2 sides and 18 sectors of
    // 256 bytes make 368640, the PC 360 KB size.
    what = "a TI-99/4A disk image (" + std::to_string(file[0x11]) + " tracks, " + std::to_string(file[0x12]) +
           (file[0x12] == 1 ? " side" : " sides") + ")";
    return RawSize::other_disk;
  }
  for (int cylinders : {77, 80}) {
    for (int heads : {1, 2}) {
      if (size == static_cast<std::size_t>(cylinders) * heads * raw_track_bytes) return RawSize::rupo_floppy;
    }
  }
  struct Named {
    std::size_t bytes;
    const char* what;
  };
  constexpr Named sizes[] = {
      {163840, "a PC 160 KB disk image (40 x 1 x 8 x 512)"},
      {184320, "a PC 180 KB disk image (40 x 1 x 9 x 512)"},
      {368640, "a PC 360 KB disk image (40 x 2 x 9 x 512)"},
      {737280, "a PC 720 KB disk image (80 x 2 x 9 x 512)"},
      {901120, "an Amiga disk image (ADF, 880 KB)"},
      {1228800, "a PC 1.2 MB disk image (80 x 2 x 15 x 512)"},
      {1261568, "a 2HD disk image (PC-98 1.2 MB, HDM: 77 x 2 x 8 x 1024)"},
      {1474560, "a PC 1.44 MB disk image (80 x 2 x 18 x 512)"},
      {1802240, "an Amiga HD disk image (ADF, 1.76 MB)"},
      {2949120, "a PC 2.88 MB disk image (80 x 2 x 36 x 512)"},
  };
  for (const Named& named : sizes) {
    if (size != named.bytes) continue;
    what = named.what;
    return RawSize::other_disk;
  }
  // Leaves what untouched, as identify_raw gives no reason for such a file.
  if (size == 0 || size % geometry::sector_bytes != 0) return RawSize::no_image;
  what = "a raw file of " + std::to_string(size) + " bytes, not the size of any image of a Rupo floppy";
  return RawSize::other_size;
}

std::unique_ptr<RawImage> RawImage::open(std::vector<std::uint8_t> file, std::string& reason) {
  const std::size_t tracks = file.size() / raw_track_bytes;
  if (file.empty() || file.size() % raw_track_bytes != 0) {
    reason = "not a whole number of tracks of 16 sectors of 256 bytes";
    return nullptr;
  }
  // The side count is inferred from the number of tracks alone. Past the limit, 160 tracks become
  // 80 cylinders of 2 heads, and an odd count cannot be split.
  const bool double_sided = tracks > raw_single_sided_tracks;
  if (double_sided && tracks % 2 != 0) {
    reason = "an odd number of tracks for a double-sided raw image";
    return nullptr;
  }
  std::unique_ptr<RawImage> image(new RawImage());
  image->heads_ = double_sided ? 2 : 1;
  image->cylinders_ = static_cast<int>(tracks / image->heads_);
  image->file_ = std::move(file);
  return image;
}

// Takes the geometry as given, without comparing it to the file's size; read_sector checks each
// sector's range instead.
std::unique_ptr<RawImage> RawImage::open_with_geometry(std::vector<std::uint8_t> file, std::size_t offset,
                                                       int cylinders, int heads, int sectors_per_track) {
  std::unique_ptr<RawImage> image(new RawImage());
  image->file_ = std::move(file);
  image->offset_ = offset;
  image->cylinders_ = cylinders;
  image->heads_ = heads;
  image->sectors_per_track_ = sectors_per_track;
  return image;
}

std::uint8_t RawImage::read_sector(const SectorId& id, std::uint8_t* buffer) {
  if (id.cylinder >= cylinders_ || id.head >= heads_) return bios_status::missing_address_mark;
  // A raw image keeps no IDs: only its sectors of 256 bytes are there.
  if (id.size_code != 1 || id.record < 1 || id.record > sectors_per_track_) return bios_status::no_data;
  const std::size_t track = static_cast<std::size_t>(id.cylinder) * heads_ + id.head;
  // Records count from 1. With 2 heads and 16 sectors a track, cylinder 5, head 1, record 3 is
  // track 11, so (176 + 2) * 256 = 45568 bytes past offset_.
  const std::size_t at = offset_ + (track * sectors_per_track_ + (id.record - 1)) * std::size_t{geometry::sector_bytes};
  if (!fits(at, geometry::sector_bytes, file_.size())) return bios_status::no_data;
  const std::uint8_t* sector = file_.data() + at;
  // Copied before the filler checks: an unread sector hands over its filler text along with the
  // CRC error, while a lost one is zeroed below. The earlier returns leave the buffer as it was.
  std::memcpy(buffer, sector, geometry::sector_bytes);
  if (is_unread_sector_filler(sector, geometry::sector_bytes)) return bios_status::data_crc_error;
  if (is_lost_sector_filler(id.cylinder, id.head, id.record, sector)) {
    std::memset(buffer, 0, geometry::sector_bytes);
    return lost_sector_status;
  }
  return bios_status::normal_end;
}

Claim identify_raw(const std::vector<std::uint8_t>& file, std::string& reason) {
  std::string what;
  switch (raw_size_of(file, what)) {
    case RawSize::rupo_floppy: return Claim::mine;
    case RawSize::other_disk: reason = what + geometry::other_geometry; return Claim::refused;
    case RawSize::other_size:
      // Perhaps a Rupo floppy's image cut short, perhaps nothing of a disk: not said to be another machine's.
      reason = what + " (77 or 80 cylinders of 16 sectors of 256 bytes, on one side or two)";
      return Claim::damaged;
    case RawSize::no_image: break;
  }
  return Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_raw(std::vector<std::uint8_t> file, const ImageReaders&, std::string& reason,
                                     std::string&) {
  return RawImage::open(std::move(file), reason);
}

}  // namespace images
