#include <cstring>

#include "images/floppy_geometry.h"
#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"
#include "images/little_endian.h"

namespace images::flux {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t hfe_header_bytes = 0x1A;
constexpr std::size_t block_bytes = 512;
constexpr std::uint8_t mfm_encoding = 0;

std::uint8_t reversed(std::uint8_t byte) {
  std::uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) result = static_cast<std::uint8_t>(result << 1 | ((byte >> bit) & 1));
  return result;
}

// The cells of one side of a track: its halves of the 512-byte blocks, each byte's bits from the lowest.
Cells cells_of_side(const Bytes& file, std::size_t start, std::size_t length, int side, bool version_3) {
  Cells cells;
  std::uint32_t weak = 0x12345678;  // weak bits read as noise, the same on every run
  std::size_t skip_bits = 0;
  for (std::size_t at = 0; at < length; ++at) {
    const std::size_t block = at / 256;
    const std::size_t position = start + block * block_bytes + side * 256 + at % 256;
    if (position >= file.size()) break;
    const std::uint8_t byte = file[position];
    if (version_3 && (reversed(byte) & 0xF0) == 0xF0) {
      switch (reversed(byte)) {
        case 0xF2:  // a new bit rate: its value follows
          ++at;
          continue;
        case 0xF3:  // some bits of the next byte are skipped
          if (at + 1 < length) {
            const std::size_t next = start + ((at + 1) / 256) * block_bytes + side * 256 + (at + 1) % 256;
            skip_bits = next < file.size() ? file[next] % 8 : 0;
          }
          ++at;
          continue;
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

}  // namespace

Claim identify_hfe(const Bytes& file, std::string& reason) {
  const bool version_1 = file.size() >= 8 && std::memcmp(file.data(), "HXCPICFE", 8) == 0;
  const bool version_3 = file.size() >= 8 && std::memcmp(file.data(), "HXCHFEV3", 8) == 0;
  if (!version_1 && !version_3) return Claim::not_mine;
  if (file.size() < hfe_header_bytes) {
    reason = "an HFE image cut short in its header";
    return Claim::damaged;
  }
  if (file[0x0B] != mfm_encoding) {
    reason = "an HFE image of another encoding than MFM";
    return Claim::damaged;
  }
  return Claim::mine;
}

std::unique_ptr<FloppyUnit> open_hfe(Bytes file, const ImageReaders&, std::string& reason, std::string& note) {
  const bool version_3 = std::memcmp(file.data(), "HXCHFEV3", 8) == 0;
  const int tracks = file[0x09];
  const int sides = file[0x0A];
  const int bit_rate_kbps = get_u16le(file.data() + 0x0C);
  const double cell_ns = bit_rate_kbps > 0 ? 1e6 / (2.0 * bit_rate_kbps) : 2000;
  const std::size_t list_at = std::size_t{get_u16le(file.data() + 0x12)} * block_bytes;
  FluxFloppy floppy;
  for (int cylinder = 0; cylinder < tracks && cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
    if (!fits(list_at + cylinder * 4, 4, file.size())) break;
    const std::size_t start = std::size_t{get_u16le(file.data() + list_at + cylinder * 4)} * block_bytes;
    const std::size_t length = get_u16le(file.data() + list_at + cylinder * 4 + 2) / 2;  // each side's half
    for (int head = 0; head < sides && head < 2; ++head) {
      floppy.add_cells(cylinder, head, cells_of_side(file, start, length, head, version_3), cell_ns);
    }
  }
  if (!floppy.any_track()) {
    reason = "an HFE image with no track that can be read";
    return nullptr;
  }
  note = floppy.summary().describe();
  return floppy.take();
}

}  // namespace images::flux
