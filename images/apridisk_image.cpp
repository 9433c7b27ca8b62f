// APRIDISK (ACT Apricot): a 128-byte header, "ACT Apricot disk image" 1Ah 04h, then records: the item (E31D0000h
// deleted, E31D0001h a sector, 02h a comment, 03h the creator), the compression (9E90h none, 3E5Ah a 16-bit count
// and the byte repeated that many times), the header's size, the data's size, then the head, the sector and the
// cylinder (16 bits), little-endian; the data follows the header.
#include <algorithm>

#include "images/bytes.h"
#include "images/sector_image.h"
#include "images/tool_images.h"
#include "platform/bios_status.h"

namespace images {

std::unique_ptr<FloppyUnit> open_apridisk(ImageBytes file, const ImageReaders& readers, std::string& reason,
                                          std::string& note) {
  constexpr std::size_t file_header = 128, least_record_header = 16;
  constexpr std::uint32_t sector_item = 0xE31D0001;
  constexpr std::uint16_t uncompressed = 0x9E90, compressed = 0x3E5A;
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  std::size_t at = file_header;
  int sectors = 0;
  while (at < file.size()) {
    if (!fits(at, least_record_header, file.size())) {
      note = "the file ends inside a record: the sectors before it are read";
      break;
    }
    const std::uint8_t* record = &file[at];
    const std::uint32_t item = get_u32le(record);
    const std::uint16_t compression = get_u16le(record + 4);
    const std::size_t header = get_u16le(record + 6), length = get_u32le(record + 8);
    if (header < least_record_header || !fits(at + header, length, file.size())) {
      note = std::string("the file is damaged after its ") + std::to_string(sectors) + " sectors: those are read";
      break;
    }
    const std::uint8_t* data = record + header;
    at += header + length;
    if (item != sector_item) continue;
    std::vector<std::uint8_t> bytes;
    if (compression == compressed && length >= 3) {
      bytes.assign(std::min<std::size_t>(get_u16le(data), 1024), data[2]);
    } else if (compression == uncompressed) {
      bytes.assign(data, data + std::min<std::size_t>(length, 1024));
    } else {
      continue;
    }
    int size_code = -1;
    for (int code = 0; code <= 3; ++code) size_code = (std::size_t{128} << code) == bytes.size() ? code : size_code;
    if (size_code < 0) continue;
    const int head = record[12], cylinder = get_u16le(record + 14);
    if (cylinder > 255) continue;
    floppy->put_found(cylinder, head,
                      {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head), record[13],
                       static_cast<std::uint8_t>(size_code)},
                      bios_status::normal_end, bytes.data());
    ++sectors;
  }
  if (sectors == 0) {
    reason = "an APRIDISK image without a sector that can be read";
    return nullptr;
  }
  return floppy;
}

Claim identify_apridisk(const ImageBytes& file, std::string&) {
  return starts_with(file, "ACT Apricot disk image\x1a\x04") ? Claim::mine : Claim::not_mine;
}

}  // namespace images
