// TeleDisk (Sydex), as Dave Dunfield's notes describe it: a 12-byte header ("TD", or "td" when all that follows
// it is packed by TeleDisk's advanced compression, LZHUF; at 04h the version; at 07h bit 7 a comment follows; a
// CRC), then the comment (its CRC, its length, the date, the text), then the tracks: the sectors' count (FFh ends
// the disk), the cylinder, the head, a CRC byte. Each sector: C, H, R, N, flags (02h a CRC error, 04h a deleted
// mark, 10h and 20h no data kept), a CRC byte; then, where data is kept, its length (16 bits, with the next byte),
// the encoding (0 the bytes, 1 repeats of a 2-byte pattern, 2 runs: a literal run or a repeated fragment).
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/lzhuf.h"
#include "images/passed_over.h"
#include "images/sector_image.h"
#include "images/tool_images.h"
#include "platform/bios_status.h"

namespace images {
namespace {

constexpr std::size_t header_bytes = 12;
constexpr std::uint8_t crc_error = 0x02, deleted_mark = 0x04, not_allocated = 0x10, no_data_kept = 0x20;

// A sector's data from its encoding; false when the encoding is none or overruns the block.
bool decode_data(const std::uint8_t* block, std::size_t length, std::vector<std::uint8_t>& bytes) {
  if (length < 1) return false;
  const std::uint8_t method = block[0];
  const std::uint8_t* data = block + 1;
  const std::size_t size = length - 1;
  std::size_t out = 0;
  const auto put = [&](std::uint8_t byte) {
    if (out < bytes.size()) bytes[out] = byte;
    ++out;
  };
  switch (method) {
    case 0: std::copy_n(data, std::min(size, bytes.size()), bytes.begin()); return true;
    case 1:
      for (std::size_t at = 0; at + 4 <= size && out < bytes.size(); at += 4) {
        for (std::size_t repeat = get_u16le(data + at); repeat > 0 && out < bytes.size(); --repeat) {
          put(data[at + 2]);
          put(data[at + 3]);
        }
      }
      return true;
    case 2:
      for (std::size_t at = 0; at + 2 <= size && out < bytes.size();) {
        const int kind = data[at], count = data[at + 1];
        at += 2;
        if (kind == 0) {
          if (at + static_cast<std::size_t>(count) > size) return false;
          for (int i = 0; i < count; ++i) put(data[at + i]);
          at += static_cast<std::size_t>(count);
          continue;
        }
        // A fragment of 2 to the power of its kind, repeated count times.
        if (kind > 13) return false;
        const std::size_t fragment = std::size_t{1} << kind;
        if (at + fragment > size) return false;
        for (int repeat = 0; repeat < count && out < bytes.size(); ++repeat) {
          for (std::size_t i = 0; i < fragment; ++i) put(data[at + i]);
        }
        at += fragment;
      }
      return true;
    default: return false;
  }
}

}  // namespace

std::unique_ptr<FloppyUnit> open_teledisk(ImageBytes file, const ImageReaders& readers, std::string& reason,
                                          std::string& note) {
  const bool packed = file[0] == 't';
  if (packed && file[4] < 20) {
    reason = "a TeleDisk image packed by the compression of TeleDisk 1, which this program does not unpack";
    return nullptr;
  }
  std::vector<std::uint8_t> unpacked;
  if (packed) unpacked = lzhuf::unpack(file.data() + header_bytes, file.size() - header_bytes, largest_image);
  if (readers.meter != nullptr) readers.meter->bytes_unpacked += unpacked.size();
  const std::uint8_t* body = packed ? unpacked.data() : file.data() + header_bytes;
  const std::size_t size = packed ? unpacked.size() : file.size() - header_bytes;
  std::size_t at = 0;
  if ((file[7] & 0x80) != 0) {
    if (size < 10) {
      reason = "a TeleDisk image cut short in its comment";
      return nullptr;
    }
    at = 10 + get_u16le(body + 2);
  }
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  int tracks = 0;
  long long passed_over = 0;
  int repeated_tracks = 0, crowded_tracks = 0;
  std::set<std::pair<int, int>> tracks_read;
  bool ended = false;
  std::vector<std::uint8_t> bytes;
  while (!ended) {
    if (at >= size) break;
    const int count = body[at];
    if (count == 0xFF) {
      ended = true;
      break;
    }
    if (at + 4 > size) break;
    const int cylinder = body[at + 1], head = body[at + 2] & 0x01;
    at += 4;
    // The work follows the file's bytes: a track named again, and the sectors of a track past what one holds, are
    // passed over by their lengths, unread.
    const bool again = !tracks_read.insert({cylinder, head}).second;
    if (again) ++repeated_tracks;
    if (!again && static_cast<std::size_t>(count) > geometry::most_sectors_a_track) ++crowded_tracks;
    bool whole = true;
    for (int sector = 0; sector < count && whole; ++sector) {
      if (at + 6 > size) {
        whole = false;
        break;
      }
      const SectorId id = {body[at], body[at + 1], body[at + 2], body[at + 3]};
      const std::uint8_t flags = body[at + 4];
      at += 6;
      // Only sectors of up to 1,024 bytes are kept: the data of a larger one is passed over by its length, unread.
      const bool kept =
          id.size_code <= 3 && !again && static_cast<std::size_t>(sector) < geometry::most_sectors_a_track;
      if (!kept) {
        if (id.size_code > 3 && !again) ++passed_over;
        count_work(readers.meter, 1);
      }
      bytes.assign(kept ? std::size_t{128} << id.size_code : 0, 0);
      std::uint8_t status = bios_status::no_data;
      if ((flags & (not_allocated | no_data_kept)) == 0 && id.size_code <= 6) {
        if (at + 2 > size) {
          whole = false;
          break;
        }
        const std::size_t length = get_u16le(body + at);
        at += 2;
        if (at + length > size || (kept && !decode_data(body + at, length, bytes))) {
          whole = false;
          break;
        }
        at += length;
        status = (flags & crc_error) != 0      ? bios_status::data_crc_error
                 : (flags & deleted_mark) != 0 ? bios_status::deleted_data
                                               : bios_status::normal_end;
      }
      if (kept) floppy->put_found(cylinder, head, id, status, bytes.data());
    }
    if (!whole) break;
    ++tracks;
  }
  if (!ended) {
    if (tracks == 0) {
      reason = "a TeleDisk image damaged in its first track";
      return nullptr;
    }
    note = std::string("the file is damaged after its ") + std::to_string(tracks) +
           " whole tracks: the sectors before it are read";
  }
  if (passed_over > 0) {
    add_to_note(note, std::to_string(passed_over) + (passed_over == 1 ? " sector" : " sectors") +
                          " of more than 1,024 bytes " + (passed_over == 1 ? "is" : "are") + " passed over, unread");
  }
  if (repeated_tracks > 0) add_to_note(note, tracks_again_text(repeated_tracks));
  if (crowded_tracks > 0) add_to_note(note, crowded_tracks_text(crowded_tracks));
  return floppy;
}

// TeleDisk: "TD" (or "td", advanced compression) and a 10-byte header whose CRC (polynomial A097h, from 0)
// follows it.
Claim identify_teledisk(const ImageBytes& file, std::string&) {
  if (file.size() < 12 || !(starts_with(file, "TD") || starts_with(file, "td"))) return Claim::not_mine;
  return crc16<0xA097>(file.data(), 10, 0) == get_u16le(file.data() + 10) ? Claim::mine : Claim::not_mine;
}

}  // namespace images
