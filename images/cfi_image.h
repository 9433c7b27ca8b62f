#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/format_row.h"

namespace images {

// CFI, the "compressed floppy image" of FDCOPY: the tracks one after the
// other, all fields little-endian, no header and no signature:
//   00-01  bytes of this track's blocks
//   02-    blocks: a 16-bit length n and n bytes as they are; or, with bit 15
//          of the length set, one byte repeated (n AND 7FFFh) times
// Unpacked, the tracks are a raw image. A file is taken as CFI only when its
// tracks cover it exactly and each unpacks to 16 sectors of 256 bytes.

// True, with the unpacked tracks in raw, when the file is such a CFI image.
bool unpack_cfi(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& raw);

// The format table's row: a CFI file, unpacked and read as the raw sectors it holds.
Claim identify_cfi(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_cfi(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

}  // namespace images
