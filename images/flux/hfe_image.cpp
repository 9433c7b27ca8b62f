#include <cstdio>
#include <cstring>
#include <string>

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"

namespace images::flux {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t hfe_header_bytes = 0x1A;
// The header's fields that the reader takes (the layout is described with the reader in flux_images.h).
constexpr std::size_t tracks_at = 0x09;
constexpr std::size_t sides_at = 0x0A;
constexpr std::size_t encoding_at = 0x0B;
constexpr std::size_t bit_rate_at = 0x0C;
constexpr std::size_t track_list_block_at = 0x12;
constexpr std::size_t block_bytes = 512;

std::uint8_t reversed(std::uint8_t byte) {
  std::uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) result = static_cast<std::uint8_t>(result << 1 | ((byte >> bit) & 1));
  return result;
}

// The cells of one side of a track: its halves of the 512-byte blocks, each byte's bits from the lowest.
// v3's opcodes and their values are bytes of the track like the others, bit-reversed.
Cells cells_of_side(const Bytes& file, std::size_t start, std::size_t length, int side, bool version_3) {
  Cells cells;
  cells.reserve(length * 8);
  std::uint32_t weak = 0x12345678;  // weak bits read as noise, the same on every run
  std::size_t skip_bits = 0;
  const auto byte_at = [&](std::size_t at, std::uint8_t& byte) {
    const std::size_t position = start + (at / 256) * block_bytes + side * 256 + at % 256;
    if (position >= file.size()) return false;
    byte = file[position];
    return true;
  };
  for (std::size_t at = 0; at < length; ++at) {
    std::uint8_t byte;
    if (!byte_at(at, byte)) break;
    if (version_3 && (reversed(byte) & 0xF0) == 0xF0) {
      switch (reversed(byte)) {
        case 0xF2:  // a new bit rate: its value follows
          ++at;
          continue;
        case 0xF3: {  // some bits of the next byte are skipped: their count follows
          std::uint8_t count = 0;
          skip_bits = at + 1 < length && byte_at(at + 1, count) ? reversed(count) % 8 : 0;
          ++at;
          continue;
        }
        case 0xF4:  // weak bits: a byte of noise
          for (int bit = 0; bit < 8; ++bit) {
            weak = weak * 1103515245 + 12345;
            cells.push_back(static_cast<std::uint8_t>((weak >> 16) & 1));
          }
          continue;
        default:  // F0h nothing, F1h the index
          continue;
      }
    }
    for (std::size_t bit = skip_bits; bit < 8; ++bit) cells.push_back(static_cast<std::uint8_t>((byte >> bit) & 1));
    skip_bits = 0;
  }
  return cells;
}

// HxC's numbers of the track encodings; FFh (unknown) is what Greaseweazle writes, and its tracks are MFM.
constexpr std::uint8_t mfm_encoding = 0x00;
constexpr std::uint8_t unknown_encoding = 0xFF;
std::string encoding_name(std::uint8_t encoding) {
  switch (encoding) {
    case 0x01: return "Amiga MFM";
    case 0x02: return "FM";
    case 0x03: return "emulator FM";
    default: {
      char number[8];
      std::snprintf(number, sizeof number, "%02Xh", encoding);
      return std::string("encoding ") + number;
    }
  }
}

}  // namespace

Claim identify_hfe(const Bytes& file, std::string& reason) {
  const bool version_1 = file.size() >= 8 && std::memcmp(file.data(), "HXCPICFE", 8) == 0;
  const bool version_3 = file.size() >= 8 && std::memcmp(file.data(), "HXCHFEV3", 8) == 0;
  if (!version_1 && !version_3) return Claim::not_mine;
  if (file.size() < hfe_header_bytes) {
    reason = "an HFE image cut short in its header";
    return Claim::damaged;
  }
  return Claim::mine;
}

std::unique_ptr<FloppyUnit> open_hfe(Bytes file, const ImageReaders& readers, std::string& reason, std::string& note) {
  const bool version_3 = std::memcmp(file.data(), "HXCHFEV3", 8) == 0;
  const int tracks = file[tracks_at];
  const int sides = file[sides_at];
  const std::uint8_t encoding = file[encoding_at];
  const int bit_rate_kbps = get_u16le(file.data() + bit_rate_at);
  // Two cells a bit of data: the header's rate, in bits, gives the cell.
  const double cell_ns = bit_rate_kbps > 0 ? 1e6 / (2.0 * bit_rate_kbps) : 2000;
  const std::size_t list_at = std::size_t{get_u16le(file.data() + track_list_block_at)} * block_bytes;
  FluxFloppy floppy(readers.rebuild);
  for (int cylinder = 0; cylinder < tracks && cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
    if (!fits(list_at + cylinder * 4, 4, file.size())) break;
    const std::size_t start = std::size_t{get_u16le(file.data() + list_at + cylinder * 4)} * block_bytes;
    const std::size_t length = get_u16le(file.data() + list_at + cylinder * 4 + 2) / 2;  // each side's half
    for (int head = 0; head < sides && head < 2; ++head) {
      floppy.add_looping_cells(cylinder, head, cells_of_side(file, start, length, head, version_3), cell_ns);
    }
  }
  // Another encoding's cells are tried as MFM all the same: a header may be wrong. Only when they hold
  // nothing is the encoding the reason.
  if (encoding != mfm_encoding && encoding != unknown_encoding && !floppy.any_id()) {
    reason =
        "an HFE image of " + encoding_name(encoding) + " tracks, which this program does not decode (it reads MFM)";
    return nullptr;
  }
  if (!floppy.any_track()) {
    reason = "an HFE image with no track that can be read";
    return nullptr;
  }
  note = floppy.summary().describe();
  return floppy.take();
}

}  // namespace images::flux
