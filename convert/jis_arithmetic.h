#pragma once
#include <cstdint>

#include "encoding/shift_jis.h"

namespace convert {

// JIS X 0208 (row byte high, cell byte low) to Shift_JIS (lead byte high,
// trail byte low). Keys outside rows and cells 21h-7Eh go through the same
// arithmetic and never yield a zero byte.
inline std::uint16_t to_shift_jis(std::uint16_t key) {
  const unsigned row = key >> 8;
  const unsigned cell = key & 0xFF;
  const unsigned lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
  unsigned trail = (row & 1) ? cell + 0x1F : cell + 0x7D;
  if (trail >= 0x7F) ++trail;
  return static_cast<std::uint16_t>(((lead & 0xFF) << 8) | (trail & 0xFF));
}

using encoding::is_shift_jis_lead;

}  // namespace convert
