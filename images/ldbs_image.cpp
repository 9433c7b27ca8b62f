// LDBS, LibDsk's block store: "LBS\1" "DSK\2", then the offsets of the used and free block lists and of the track
// directory. Each block: "LDB\1", its type, its length on disk and of its contents, the next block (20 bytes).
// The directory ("DIR\1") holds a count and entries of 8 bytes: 'T', the cylinder (16 bits), the head, and the
// offset of that track's block. A track block: the length of its fixed part and of a sector entry, the sectors'
// count, then from 14h + the fixed part an entry per sector: C, H, R, N, ST1, ST2, the copies held (0: the sector
// is all its filler byte), the filler, the offset of its data block, the bytes that trail each copy.
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "images/bytes.h"
#include "images/edsk_status.h"
#include "images/passed_over.h"
#include "images/sector_image.h"
#include "images/tool_images.h"

namespace images {
namespace {

constexpr std::size_t block_header = 20;

// The contents of the block at that offset, when it is a block wholly in the file; nullptr otherwise.
const std::uint8_t* block_at(const ImageBytes& file, std::uint32_t offset, std::size_t& length) {
  if (!fits(offset, block_header, file.size()) || std::memcmp(&file[offset], "LDB\x01", 4) != 0) return nullptr;
  length = get_u32le(&file[offset + 12]);
  if (!fits(offset + block_header, length, file.size())) return nullptr;
  return &file[offset + block_header];
}

}  // namespace

std::unique_ptr<FloppyUnit> open_ldbs(ImageBytes file, const ImageReaders& readers, std::string& reason,
                                      std::string& note) {
  if (file.size() < block_header || std::memcmp(&file[4], "DSK\x02", 4) != 0) {
    reason = "an LDBS file of another kind than a disk image of LDBS 0.3";
    return nullptr;
  }
  std::size_t length = 0;
  const std::uint8_t* directory = block_at(file, get_u32le(&file[16]), length);
  if (directory == nullptr || length < 2) {
    reason = "an LDBS file without its track directory";
    return nullptr;
  }
  const std::size_t entries = std::min<std::size_t>(get_u16le(directory), (length - 2) / 8);
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  int damaged_tracks = 0, repeated_tracks = 0, crowded_tracks = 0;
  // The work follows the file's bytes: each track, and each track block, is read once.
  std::set<std::pair<int, int>> tracks_read;
  std::set<std::uint32_t> blocks_read;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = directory + 2 + 8 * i;
    if (entry[0] != 'T') continue;  // a comment, a geometry, a block of someone else's
    const int cylinder = get_u16le(entry + 1), head = entry[3];
    if (cylinder >= SectorImage::max_cylinders || head >= SectorImage::heads) continue;  // no drive reaches it
    const std::uint32_t offset = get_u32le(entry + 4);
    count_work(readers.meter, 1);
    if (!tracks_read.insert({cylinder, head}).second || !blocks_read.insert(offset).second) {
      ++repeated_tracks;
      continue;
    }
    std::size_t track_length = 0;
    const std::uint8_t* track = block_at(file, offset, track_length);
    if (track == nullptr || track_length < 6) {
      ++damaged_tracks;
      continue;
    }
    const std::size_t fixed = get_u16le(track), each = get_u16le(track + 2);
    std::size_t count = get_u16le(track + 4);
    if (each < 12) {
      ++damaged_tracks;
      continue;
    }
    if (count > geometry::most_sectors_a_track) {
      count = geometry::most_sectors_a_track;
      ++crowded_tracks;
    }
    for (std::size_t sector = 0; sector < count && fits(fixed + sector * each, 12, track_length); ++sector) {
      const std::uint8_t* descriptor = track + fixed + sector * each;
      const SectorId id = {descriptor[0], descriptor[1], descriptor[2], descriptor[3]};
      if (id.size_code > 3) {
        count_work(readers.meter, 1);
        continue;
      }
      const std::size_t size = std::size_t{128} << id.size_code;
      std::vector<std::uint8_t> bytes(size, descriptor[7]);
      if (descriptor[6] != 0) {
        std::size_t data_length = 0;
        const std::uint8_t* data = block_at(file, get_u32le(descriptor + 8), data_length);
        if (data == nullptr) {
          ++damaged_tracks;
          continue;
        }
        std::copy_n(data, std::min(size, data_length), bytes.begin());
      }
      floppy->put_found(cylinder, head, id, status_of_fdc_results(descriptor[4], descriptor[5]), bytes.data());
    }
  }
  if (damaged_tracks > 0)
    add_to_note(note, std::to_string(damaged_tracks) + " of its tracks or sectors point outside the file");
  if (repeated_tracks > 0)
    add_to_note(note, std::to_string(repeated_tracks) +
                          " entries of its directory name a track or a track block again, and are passed over");
  if (crowded_tracks > 0) add_to_note(note, crowded_tracks_text(crowded_tracks));
  if (!note.empty()) note += ": the others are read";
  return floppy;
}

Claim identify_ldbs(const ImageBytes& file, std::string&) {
  return starts_with(file, "LBS\x01") ? Claim::mine : Claim::not_mine;
}

}  // namespace images
