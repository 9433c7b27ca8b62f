#include "images/d88_image.h"

#include <algorithm>
#include <cstring>

#include "images/bytes.h"
#include "platform/bios_status.h"

namespace images {
namespace {

constexpr std::size_t write_protect_offset = 0x1A;
constexpr std::size_t media_offset = 0x1B;
constexpr std::size_t disk_size_offset = 0x1C;
constexpr std::size_t track_table_offset = 0x20;
constexpr std::size_t old_header_size = 0x2A0;  // 160 track entries
constexpr std::size_t header_size = 0x2B0;      // 164 track entries
constexpr std::size_t sector_header_size = 16;
// A sector record's header: its ID, the deleted-data flag, the read's status, the size of the data that follows.
constexpr std::size_t record_cylinder = 0x00;
constexpr std::size_t record_head = 0x01;
constexpr std::size_t record_number = 0x02;
constexpr std::size_t record_size_code = 0x03;
constexpr std::size_t record_deleted = 0x07;
constexpr std::size_t record_status = 0x08;
constexpr std::size_t record_data_size = 0x0E;

bool valid_media(std::uint8_t media) {
  return media == 0x00 || media == 0x10 || media == 0x20 || media == 0x30 || media == 0x40;
}

bool single_sided_media(std::uint8_t media) { return media == 0x30 || media == 0x40; }

// The disk's end within the file: its recorded size, or the file's end when the file was cut short.
std::size_t disk_end_of(const std::uint8_t* data, std::size_t size) {
  return std::min<std::size_t>(get_u32le(data + disk_size_offset), size);
}

// The header size that the smallest track offset gives (2A0h or 2B0h), or
// 0 when the table fits neither. An unformatted disk has no offsets at all.
std::size_t header_size_of(const std::uint8_t* data, std::size_t size) {
  const std::size_t disk_end = disk_end_of(data, size);
  std::size_t smallest = 0;
  for (std::size_t i = 0; i < 160; ++i) {
    const std::size_t offset = get_u32le(data + track_table_offset + 4 * i);
    if (offset != 0 && (smallest == 0 || offset < smallest)) smallest = offset;
  }
  const bool room_for_164 = size >= header_size;
  if (smallest == old_header_size) return old_header_size;
  if (smallest == header_size && room_for_164) return header_size;
  if (smallest == 0 || smallest >= disk_end) {  // no track inside the disk
    return room_for_164 ? header_size : old_header_size;
  }
  return 0;
}

// The name field need not end in a zero (a tool may fill all 17 bytes of it): the structure tells a D88.
// Track offsets of which none lies inside the size the disk says it has, and some past it, are another
// format's bytes (an 86F's track table, say); one damaged offset among good ones is not.
bool header_is_plausible(const std::uint8_t* data, std::size_t size) {
  if (size < old_header_size) return false;
  // 00h or 10h (protected), as every tool writes it: a text file (a read's log beside its capture) is no D88.
  if (data[write_protect_offset] != 0x00 && data[write_protect_offset] != 0x10) return false;
  if (!valid_media(data[media_offset])) return false;
  const std::size_t recorded_size = get_u32le(data + disk_size_offset);
  if (recorded_size < old_header_size) return false;
  if (header_size_of(data, size) == 0) return false;
  int inside = 0, beyond = 0;
  for (std::size_t i = 0; i < 160; ++i) {
    const std::size_t offset = get_u32le(data + track_table_offset + 4 * i);
    if (offset != 0 && offset < recorded_size) ++inside;
    if (offset > recorded_size) ++beyond;  // the disk's size itself is where tools point unused entries
  }
  return inside > 0 || beyond == 0;
}

}  // namespace

bool looks_like_d88(const std::uint8_t* data, std::size_t size) { return header_is_plausible(data, size); }

std::unique_ptr<D88Image> D88Image::open(std::vector<std::uint8_t> file, std::string& reason) {
  const std::uint8_t* data = file.data();
  const std::size_t size = file.size();
  if (!header_is_plausible(data, size)) {
    reason = "not a D88 image (its header does not hold together)";
    return nullptr;
  }
  std::unique_ptr<D88Image> image(new D88Image());
  const std::size_t disk_end = disk_end_of(data, size);
  const std::size_t table_header = header_size_of(data, size);
  image->table_entries_ = static_cast<int>((table_header - track_table_offset) / 4);
  image->disk_end_ = disk_end;

  // Offsets that are 0, inside the header, or at or past the disk's end hold no track.
  std::size_t starts[max_tracks];
  int valid = 0;
  for (int i = 0; i < image->table_entries_; ++i) {
    const std::size_t offset = get_u32le(data + track_table_offset + 4 * i);
    if (offset >= table_header && offset < disk_end) {
      image->tracks_[i].begin = offset;
      starts[valid++] = offset;
    }
  }
  std::sort(starts, starts + valid);
  for (int i = 0; i < image->table_entries_; ++i) {
    Track& track = image->tracks_[i];
    if (track.begin == 0) continue;
    const std::size_t* next = std::upper_bound(starts, starts + valid, track.begin);
    track.end = next == starts + valid ? disk_end : *next;
  }

  // The media byte gives the track mapping, but some tools write the wrong
  // one: take the mapping that the sector headers agree with.
  int agree_by_cylinder = 0;
  int agree_by_side = 0;
  for (int i = 0; i < image->table_entries_; ++i) {
    const Track& track = image->tracks_[i];
    if (track.begin == 0 || !fits(track.begin, sector_header_size, track.end)) continue;
    const std::uint8_t c = data[track.begin + record_cylinder];
    const std::uint8_t h = data[track.begin + record_head];
    if (c == i && h == 0) ++agree_by_cylinder;
    if (c == i / 2 && h == i % 2) ++agree_by_side;
  }
  const bool media_single = single_sided_media(data[media_offset]);
  image->indexed_by_cylinder_ = media_single ? agree_by_cylinder >= agree_by_side : agree_by_cylinder > agree_by_side;
  image->media_byte_overruled_ = image->indexed_by_cylinder_ != media_single;

  // Further disks follow the first, each with a header of its own.
  for (std::size_t next = get_u32le(data + disk_size_offset);
       next < size && header_is_plausible(data + next, size - next);) {
    ++image->disks_in_file_;
    const std::size_t length = get_u32le(data + next + disk_size_offset);
    if (length > size - next) break;
    next += length;
  }

  image->file_ = std::move(file);
  return image;
}

const D88Image::Track* D88Image::track_of(int cylinder, int head) const {
  int index = 0;
  if (indexed_by_cylinder_) {
    if (head != 0) return nullptr;
    index = cylinder;
  } else {
    if (head > 1) return nullptr;
    index = cylinder * 2 + head;
  }
  if (index >= table_entries_ || tracks_[index].begin == 0) return nullptr;
  return &tracks_[index];
}

std::uint8_t D88Image::read_sector(const SectorId& id, std::uint8_t* buffer) {
  const Track* track = track_of(id.cylinder, id.head);
  if (track == nullptr) return bios_status::missing_address_mark;
  const std::size_t length = 128u << id.size_code;
  const std::uint8_t* data = file_.data();
  // Records are walked by header and data size, within the track; the
  // count field is not trusted, so a damaged one cannot lead outside.
  // A track ends where the next one begins, unless that one was placed over
  // it: records of this track's cylinder and head that go on past that
  // point are still this track's. The disk's end bounds everything.
  if (!fits(track->begin, sector_header_size, disk_end_)) return bios_status::no_data;
  const std::uint8_t first_cylinder = data[track->begin + record_cylinder];
  const std::uint8_t first_head = data[track->begin + record_head];
  for (std::size_t at = track->begin; fits(at, sector_header_size, disk_end_);) {
    const std::uint8_t* header = data + at;
    if (at >= track->end && (header[record_cylinder] != first_cylinder || header[record_head] != first_head)) break;
    const std::size_t data_size = get_u16le(header + record_data_size);
    const std::size_t data_at = at + sector_header_size;
    const std::size_t present = std::min(data_size, disk_end_ - data_at);
    if (header[record_cylinder] == id.cylinder && header[record_head] == id.head &&
        header[record_number] == id.record && header[record_size_code] == id.size_code) {
      const std::size_t copied = std::min(present, length);
      std::memcpy(buffer, data + data_at, copied);
      std::memset(buffer + copied, 0, length - copied);
      if (header[record_status] != bios_status::normal_end) return header[record_status];
      if (copied < length) return bios_status::data_crc_error;  // cut short: not the whole sector
      if (header[record_deleted] != 0) return bios_status::deleted_data;
      return bios_status::normal_end;
    }
    if (present < data_size) break;
    at = data_at + data_size;
  }
  return bios_status::no_data;
}

Claim identify_d88(const std::vector<std::uint8_t>& file, std::string&) {
  return looks_like_d88(file.data(), file.size()) ? Claim::mine : Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_d88(std::vector<std::uint8_t> file, const ImageReaders&, std::string& reason,
                                     std::string& note) {
  auto image = D88Image::open(std::move(file), reason);
  if (image && image->disks_in_file() > 1) {
    note = "holds " + std::to_string(image->disks_in_file()) + " disks; reading the first";
  }
  if (image && image->media_byte_overruled()) {
    if (!note.empty()) note += "; ";
    note += "its media byte does not match its tracks; following the sector headers";
  }
  return image;
}

}  // namespace images
