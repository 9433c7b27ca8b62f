/*
 * Converts between CP932 and UTF-8 through prebuilt tables, and turns CP932 names into EUC-JP by
 * arithmetic. Decoding comes in two shapes: a single character, or a run that stops at the first
 * byte it cannot take and leaves that byte to the caller. Both look up two-byte characters through
 * pair_in_utf8. The name and line converters report no failure: they put an underscore for what
 * has no counterpart and go on.
 */
#include "encoding/cp932.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "encoding/cp932_tables.h"
#include "encoding/utf8.h"

namespace encoding {
namespace {

// The CP932 bytes of a code point (lead byte high), or 0 when it has none.
unsigned encode(unsigned code_point) {
  if (code_point < 0x80) return code_point;
  // A larger code point would lose its upper bits in the 16-bit shift below and could match a
  // wrong entry.
  if (code_point > 0xFFFF) return 0;
  const std::uint32_t* table = cp932_tables::from_unicode;
  const std::size_t size = sizeof cp932_tables::from_unicode / sizeof *table;
  // Each entry packs the code point in its upper half and the CP932 bytes in its lower half, and
  // the search relies on entries rising by code point. U+3042 is sought as 30420000h, and the
  // entry 304282A0h yields 82A0h.
  const std::uint32_t* found =
      std::lower_bound(table, table + size, code_point << 16,
                       [](std::uint32_t entry, std::uint32_t key) { return (entry & 0xFFFF0000u) < key; });
  if (found == table + size || (*found >> 16) != code_point) return 0;
  return *found & 0xFFFF;
}

// The length and UTF-8 bytes of a two-byte character, as the table holds
// them; nullptr when the bytes are no lead and trail, or no character.
const std::uint8_t* pair_in_utf8(unsigned char lead, unsigned char trail) {
  if (!is_shift_jis_lead(lead) || trail < 0x40 || trail > 0xFC) return nullptr;
  // Leads 81h to 9Fh take rows 0 to 30 and leads E0h to FCh rows 31 to 59, which closes the gap
  // between the two ranges. 82A0h is read from row 1, column 60h.
  const int lead_index = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  const std::uint8_t* encoded = cp932_tables::pair_utf8[lead_index][trail - 0x40];
  return encoded[0] == 0 ? nullptr : encoded;
}

}  // namespace

bool decode_cp932(const unsigned char* bytes, std::size_t length, char* utf8, std::size_t& utf8_length) {
  unsigned code_point = 0;
  if (length == 1) {
    code_point = cp932_tables::single[bytes[0]];
    // A zero in the table means no character, except for byte 0 itself, which is accepted as NUL.
    if (code_point == 0 && bytes[0] != 0) return false;
  } else if (length == 2) {
    const std::uint8_t* encoded = pair_in_utf8(bytes[0], bytes[1]);
    if (encoded == nullptr) return false;
    utf8_length = encoded[0];
    // Three bytes are copied whatever the length, so the terminator has to be written afterwards,
    // at the true length.
    std::memcpy(utf8, encoded + 1, 3);
    utf8[utf8_length] = 0;
    return true;
  } else {
    return false;
  }
  utf8_length = put_utf8(code_point, utf8);
  utf8[utf8_length] = 0;
  return true;
}

std::size_t decode_cp932_characters(const unsigned char* text, std::size_t length, char* utf8,
                                    std::size_t& utf8_length) {
  std::size_t in = 0;
  char* out = utf8;
  while (in < length) {
    const unsigned char byte = text[in];
    if (byte < 0x80) {
      if (byte == '\n') break;
      *out++ = static_cast<char>(byte);
      ++in;
    } else if (is_shift_jis_lead(byte)) {
      if (in + 1 == length) break;
      const std::uint8_t* encoded = pair_in_utf8(byte, text[in + 1]);
      if (encoded == nullptr) break;
      // The copy is always three bytes, but out moves by the true length: the surplus of a shorter
      // character is overwritten by the next one or lies beyond utf8_length.
      std::memcpy(out, encoded + 1, 3);
      out += encoded[0];
      in += 2;
    } else {
      const unsigned code_point = cp932_tables::single[byte];
      if (code_point == 0) break;
      out += put_utf8(code_point, out);
      ++in;
    }
  }
  utf8_length = static_cast<std::size_t>(out - utf8);
  return in;
}

std::string cp932_name_to_utf8(const char* name) {
  std::string result;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const std::size_t length = std::strlen(name);
  for (std::size_t i = 0; i < length;) {
    const std::size_t width = (is_shift_jis_lead(p[i]) && i + 1 < length) ? 2 : 1;
    char utf8[8];
    std::size_t utf8_length = 0;
    if (p[i] < 0x80) {
      result += static_cast<char>(p[i]);
    } else if (decode_cp932(p + i, width, utf8, utf8_length)) {
      result.append(utf8, utf8_length);
    } else {
      result += '_';
      i += 1;  // only the first byte is spent: the next may begin a character
      continue;
    }
    i += width;
  }
  return result;
}

std::string cp932_name_to_euc_jp(const char* name) {
  std::string result;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const std::size_t length = std::strlen(name);
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char first = 0, second = 0;
    if (p[i] < 0x80) {
      result += static_cast<char>(p[i]);
    } else if (p[i] >= 0xA1 && p[i] <= 0xDF) {
      result += '\x8E';
      result += static_cast<char>(p[i]);
    } else if (i + 1 < length && shift_jis_to_euc_jp(p[i], p[i + 1], first, second)) {
      result += static_cast<char>(first);
      result += static_cast<char>(second);
      // Passes the lead; the loop's own step then passes the trail.
      ++i;
    } else {
      result += '_';  // only the first byte is spent: the next may begin a character
    }
  }
  return result;
}

void utf8_line_to_cp932(const char* utf8, char* line, std::size_t capacity) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  const std::size_t size = std::strlen(utf8);
  std::size_t out = 0;
  for (std::size_t i = 0; i < size;) {
    std::size_t length = 0;
    const unsigned code_point = take_utf8(p + i, size - i, length);
    const unsigned bytes = length == 0 ? 0 : encode(code_point);
    char piece[2];
    std::size_t piece_length = 1;
    // encode returns 0 both for U+0000 and for a character without a CP932 form, so the code point
    // tells them apart. A length of 0 marks a byte that starts no valid UTF-8.
    if (length == 0 || (bytes == 0 && code_point != 0)) {
      piece[0] = '_';
    } else if (bytes > 0xFF) {
      piece[0] = static_cast<char>(bytes >> 8);
      piece[1] = static_cast<char>(bytes & 0xFF);
      piece_length = 2;
    } else {
      piece[0] = static_cast<char>(bytes);
    }
    // Checked before the copy so that no pair is split: with a capacity of 4 and two bytes
    // written, another pair would need 4 of the 3 usable bytes and is left off. The capacity must
    // be at least 1, or the subtraction wraps.
    if (out + piece_length > capacity - 1) break;
    std::memcpy(line + out, piece, piece_length);
    out += piece_length;
    // An invalid byte is passed alone, so that the next may begin a character.
    i += length == 0 ? 1 : length;
  }
  line[out] = 0;
}

}  // namespace encoding
