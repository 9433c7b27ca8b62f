#pragma once

namespace encoding {

// True for the first byte of a two-byte Shift_JIS (and CP932) character.
inline bool is_shift_jis_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace encoding
