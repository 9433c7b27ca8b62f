// CopyQM (Sydex): a 133-byte header, "CQ" 14h, whose bytes add up to zero: at 03h the sector size (16 bits), at
// 0Bh the sectors of the disk (16 bits; at 18h in 32 bits when that is 0), at 10h the sectors a track (16 bits), at
// 12h the heads (16 bits), at 5Bh the cylinders, at 6Fh the length of the comment that follows the header, at 71h
// the first sector's number less one (signed). The disk's sectors follow in order, cylinder by cylinder and head by
// head, run-length coded: a 16-bit count, of bytes that follow when positive, or the next byte repeated that many
// times when negative. Sectors the data does not reach were never written: they read as not formatted.
#include <algorithm>

#include "images/bytes.h"
#include "images/sector_image.h"
#include "images/tool_images.h"
#include "platform/bios_status.h"

namespace images {

std::unique_ptr<FloppyUnit> open_copyqm(ImageBytes file, const ImageReaders& readers, std::string& reason,
                                        std::string& note) {
  constexpr std::size_t header = 133;
  const std::size_t sector_size = get_u16le(&file[0x03]);
  const std::size_t per_track = get_u16le(&file[0x10]), heads = get_u16le(&file[0x12]);
  std::size_t total = get_u16le(&file[0x0B]);
  if (total == 0) total = get_u32le(&file[0x18]);
  const int first_sector = static_cast<std::int8_t>(file[0x71]) + 1;
  int size_code = -1;
  for (int code = 0; code <= 3; ++code) size_code = (std::size_t{128} << code) == sector_size ? code : size_code;
  if (size_code < 0 || per_track == 0 || per_track > 255 || heads == 0 || heads > 2) {
    reason = "a CopyQM image of a geometry no floppy drive reads";
    return nullptr;
  }
  total = std::min(total, largest_image / sector_size);
  // The data unpacked, no longer than the disk.
  std::vector<std::uint8_t> disk;
  disk.reserve(total * sector_size);
  std::size_t at = header + get_u16le(&file[0x6F]);
  bool damaged = false;
  while (at + 2 <= file.size() && disk.size() < total * sector_size) {
    const auto count = static_cast<std::int16_t>(get_u16le(&file[at]));
    at += 2;
    const std::size_t room = total * sector_size - disk.size();
    if (count > 0) {
      const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(count), room);
      if (!fits(at, length, file.size())) {
        damaged = true;
        break;
      }
      disk.insert(disk.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                  file.begin() + static_cast<std::ptrdiff_t>(at + length));
      at += static_cast<std::size_t>(count);
    } else if (count < 0) {
      if (at >= file.size()) {
        damaged = true;
        break;
      }
      disk.insert(disk.end(), std::min<std::size_t>(static_cast<std::size_t>(-count), room), file[at]);
      ++at;
    }
  }
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  const std::size_t sectors = disk.size() / sector_size;
  for (std::size_t sector = 0; sector < sectors; ++sector) {
    const std::size_t track = sector / per_track;
    const int cylinder = static_cast<int>(track / heads), head = static_cast<int>(track % heads);
    const int record = first_sector + static_cast<int>(sector % per_track);
    if (cylinder >= SectorImage::max_cylinders || record < 0 || record > 255) continue;
    const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                         static_cast<std::uint8_t>(record), static_cast<std::uint8_t>(size_code)};
    floppy->put_found(cylinder, head, id, bios_status::normal_end, disk.data() + sector * sector_size);
  }
  if (damaged) note = std::string("the file is damaged after ") + std::to_string(sectors) + " sectors: those are read";
  return floppy;
}

// CopyQM: "CQ\x14" and a 133-byte header whose bytes add up to zero.
Claim identify_copyqm(const ImageBytes& file, std::string&) {
  if (file.size() < 133 || !starts_with(file, "CQ\x14")) return Claim::not_mine;
  std::uint8_t sum = 0;
  for (int i = 0; i < 133; ++i) sum = static_cast<std::uint8_t>(sum + file[i]);
  return sum == 0 ? Claim::mine : Claim::not_mine;
}

}  // namespace images
