/*
 * Expands run-length coded tracks into one flat run of sectors, which RawImage then opens. With no
 * signature to test, recognition is a full trial unpacking whose output is thrown away, and
 * opening unpacks the file again. Both go through unpack_cfi, which walks the tracks and has
 * unpack_track append each to the same buffer.
 */
#include "images/cfi_image.h"

#include "images/bytes.h"
#include "images/raw_image.h"

namespace images {
namespace {

constexpr std::uint16_t repeated_block = 0x8000;

// Unpacks one track's blocks; false when they do not parse to exactly one track.
bool unpack_track(const std::uint8_t* blocks, std::size_t length, std::vector<std::uint8_t>& raw) {
  const std::size_t track_start = raw.size();
  std::size_t at = 0;
  while (at < length) {
    if (length - at < 2) return false;
    const std::uint16_t block = get_u16le(blocks + at);
    at += 2;
    const std::size_t count = block & 0x7FFF;
    // raw already holds the earlier tracks, so only the growth since track_start counts, and it is
    // checked before anything is inserted.
    if (count == 0 || raw.size() - track_start + count > raw_track_bytes) return false;
    if (block & repeated_block) {
      if (length - at < 1) return false;
      raw.insert(raw.end(), count, blocks[at]);
      at += 1;
    } else {
      if (length - at < count) return false;
      raw.insert(raw.end(), blocks + at, blocks + at + count);
      at += count;
    }
  }
  return raw.size() - track_start == raw_track_bytes;
}

}  // namespace

bool unpack_cfi(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& raw) {
  raw.clear();
  std::size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 2) return false;
    const std::size_t length = get_u16le(file.data() + at);
    at += 2;
    // The shortest track is a single repeat block of 3 bytes: 9000h gives 1000h = 4096 repeats of
    // the byte after it.
    if (length < 3 || file.size() - at < length) return false;
    if (!unpack_track(file.data() + at, length, raw)) return false;
    at += length;
  }
  // An empty file skips the loop and is turned down here.
  return !raw.empty();
}

Claim identify_cfi(const std::vector<std::uint8_t>& file, std::string&) {
  std::vector<std::uint8_t> raw;
  return unpack_cfi(file, raw) ? Claim::mine : Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_cfi(std::vector<std::uint8_t> file, const ImageReaders&, std::string& reason,
                                     std::string&) {
  std::vector<std::uint8_t> raw;
  unpack_cfi(file, raw);
  return RawImage::open(std::move(raw), reason);
}

}  // namespace images
