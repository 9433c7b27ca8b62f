#pragma once
#include <cstddef>
#include <string>

namespace encoding {

// Writes a code point of the Basic Multilingual Plane as UTF-8 (1 to 3 bytes); returns their number.
inline std::size_t put_utf8(unsigned code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (code_point >> 12));
  out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 3;
}

inline void append_utf8(std::string& out, unsigned code_point) {
  char bytes[4];
  out.append(bytes, put_utf8(code_point, bytes));
}

// The code point of the well-formed UTF-8 character at p (at most left bytes) and its length in bytes;
// length 0 when the bytes there are not one (overlong forms and surrogates included).
inline unsigned take_utf8(const unsigned char* p, std::size_t left, std::size_t& length) {
  length = 0;
  const unsigned char lead = p[0];
  std::size_t size;
  unsigned code_point;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (left < size) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (p[i] & 0x3F);
  }
  const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[size] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return 0;
  length = size;
  return code_point;
}

}  // namespace encoding
