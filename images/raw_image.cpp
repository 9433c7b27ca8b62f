#include "images/raw_image.h"

#include <cstring>

#include "images/little_endian.h"
#include "platform/bios_status.h"

namespace images {

bool is_unread_sector_filler(const std::uint8_t* sector, std::size_t length) {
  static constexpr char filler[] = "-=[BAD SECTOR]=-";
  constexpr std::size_t filler_length = sizeof filler - 1;
  for (std::size_t i = 0; i < length; ++i) {
    if (sector[i] != static_cast<std::uint8_t>(filler[i % filler_length])) return false;
  }
  return length != 0;
}

std::unique_ptr<RawImage> RawImage::open(std::vector<std::uint8_t> file, std::string& reason) {
  const std::size_t tracks = file.size() / raw_track_bytes;
  if (file.empty() || file.size() % raw_track_bytes != 0) {
    reason = "not a whole number of tracks of 16 sectors of 256 bytes";
    return nullptr;
  }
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
  const std::size_t at =
      offset_ + (track * sectors_per_track_ + (id.record - 1)) * std::size_t{geometry::sector_bytes};
  if (!fits(at, geometry::sector_bytes, file_.size())) return bios_status::no_data;
  const std::uint8_t* sector = file_.data() + at;
  std::memcpy(buffer, sector, geometry::sector_bytes);
  if (is_unread_sector_filler(sector, geometry::sector_bytes)) return bios_status::data_crc_error;
  return bios_status::normal_end;
}

}  // namespace images
