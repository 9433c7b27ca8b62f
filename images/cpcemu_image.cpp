// CPCEMU disk images: a 256-byte disk block, "MV - CPC..." (CPCEMU) or "EXTENDED CPC DSK File" (extended), with at
// 30h the tracks, at 31h the sides and, for CPCEMU, at 32h the size of every track (16 bits); an extended image has
// at 34h the size of each track in 256-byte units instead (0: the track is not in the file). Each track: a 256-byte
// block, "Track-Info", at 10h the track and side, at 14h the size code of its sectors, at 15h their count, and from
// 18h an entry of 8 bytes per sector (C, H, R, N, ST1, ST2, and for an extended image the bytes its data takes, a
// multiple of its size for a sector read differently each time, whose first copy is taken); the data follows.
#include <algorithm>
#include <cstring>

#include "images/bytes.h"
#include "images/edsk_status.h"
#include "images/sector_image.h"
#include "images/tool_images.h"

namespace images {

std::unique_ptr<FloppyUnit> open_cpcemu(ImageBytes file, const ImageReaders& readers, std::string& reason,
                                        std::string& note) {
  constexpr std::size_t block = 256;
  if (file.size() < block) {
    reason = "a CPCEMU image cut short in its header";
    return nullptr;
  }
  const bool extended = file[0] == 'E';
  const int tracks = file[0x30], sides = file[0x31];
  if (sides < 1 || sides > 2 || (extended && 0x34 + tracks * sides > static_cast<int>(block))) {
    reason = "a CPCEMU image whose header is none";
    return nullptr;
  }
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  std::size_t at = block;
  for (int track = 0; track < tracks * sides; ++track) {
    const std::size_t size = extended ? std::size_t{file[0x34 + track]} * 256 : get_u16le(&file[0x32]);
    if (size == 0) continue;  // not formatted, not in the file
    if (!fits(at, size, file.size()) || size < block || std::memcmp(&file[at], "Track-Info", 10) != 0) {
      note =
          std::string("the file is damaged at its track ") + std::to_string(track) + ": the tracks before it are read";
      break;
    }
    const std::uint8_t* info = &file[at];
    const int cylinder = info[0x10], head = info[0x11], count = std::min<int>(info[0x15], (block - 0x18) / 8);
    std::size_t data = at + block;
    for (int sector = 0; sector < count; ++sector) {
      const std::uint8_t* entry = info + 0x18 + 8 * sector;
      const std::size_t length = extended ? get_u16le(entry + 6) : std::size_t{128} << std::min<int>(info[0x14], 6);
      const SectorId id = {entry[0], entry[1], entry[2], entry[3]};
      const std::size_t wanted = std::size_t{128} << std::min<int>(id.size_code, 6);
      const std::uint8_t status = status_of_fdc_results(entry[4], entry[5]);
      if (!fits(data, length, at + size)) break;
      if (id.size_code <= 3) {
        std::vector<std::uint8_t> bytes(wanted, 0);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(data), std::min(length, wanted), bytes.begin());
        floppy->put_found(cylinder, head, id, status, bytes.data());
      }
      data += length;
    }
    at += size;
  }
  return floppy;
}

Claim identify_cpcemu(const ImageBytes& file, std::string&) {
  return starts_with(file, "MV - CPC") ? Claim::mine : Claim::not_mine;
}

Claim identify_extended_cpcemu(const ImageBytes& file, std::string&) {
  return starts_with(file, "EXTENDED CPC DSK") ? Claim::mine : Claim::not_mine;
}

}  // namespace images
