/*
 * Makes text fit to show or store. The two inert functions replace control characters with visible
 * marks, so that text from a disk or the host cannot steer the terminal; the other two only
 * produce well-formed UTF-8 and let ASCII controls through. CP932 input goes through decode_cp932,
 * which hands each character to a callback, and UTF-8 input is stepped through with
 * utf8_character_at. Bytes that do not decode become U+FFFD wherever the output is UTF-8.
 */
#include "platform/terminal_text.h"

#include <cstdio>

#include "platform/cp932.h"

namespace platform {
namespace {

constexpr char replacement_character[] = "\xEF\xBF\xBD";

// Encodes up to three bytes, so code_point must not exceed 0xFFFF; the highest one passed here is
// 0x2421, which gives E2 90 A1.
void append_code_point(std::string& out, unsigned code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_c0_or_delete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
bool is_c1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

// A C0 control or DEL: its control picture on UTF-8, ^X elsewhere.
void append_control(std::string& out, unsigned char byte, TerminalCodeset codeset) {
  if (codeset == TerminalCodeset::utf8) {
    append_code_point(out, byte == 0x7F ? 0x2421 : 0x2400 + byte);
    return;
  }
  // ESC (0x1B) plus 0x40 is '[', shown as ^[. DEL would leave ASCII by that sum, so it gets '?'.
  out += '^';
  out += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
}

void append_c1(std::string& out, unsigned char byte) {
  char shown[8];
  std::snprintf(shown, sizeof shown, "<%02X>", byte);
  out += shown;
}

// The length of a well-formed UTF-8 character at p (at most left bytes), or 0.
std::size_t utf8_character_at(const unsigned char* p, std::size_t left) {
  // The lead byte is read before left is checked, so left must be at least 1.
  const unsigned char lead = p[0];
  std::size_t length;
  unsigned code_point;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only begin an overlong form of an ASCII character.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (p[i] & 0x3F);
  }
  // Indexed by length: E0 80 80 has the right shape but decodes to 0, below the 0x800 that three
  // bytes need, and is refused. Surrogates are refused too.
  const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Decodes CP932 character by character; each character goes to the callback as UTF-8, or as nullptr when it
// does not decode (then one byte is spent, so that the next may begin a character of its own).
template <typename Character>
void decode_cp932(const char* bytes, std::size_t length, Character&& character) {
  Cp932Decoder decoder;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < length;) {
    if (p[i] < 0x80) {
      const char ascii[2] = {static_cast<char>(p[i]), 0};
      character(p[i], ascii, std::size_t{1});
      ++i;
      continue;
    }
    // A lead byte at the very end has no second byte to read, so it is tried alone.
    const std::size_t width = (is_cp932_lead(p[i]) && i + 1 < length) ? 2 : 1;
    char utf8[8];
    std::size_t utf8_length = 0;
    // A decoded C1 control is no character to show either.
    if (decoder.decode(p + i, width, utf8, utf8_length) &&
        !(utf8_length == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
          static_cast<unsigned char>(utf8[1]) < 0xA0)) {
      character(p[i], static_cast<const char*>(utf8), utf8_length);
      i += width;
    } else {
      character(p[i], static_cast<const char*>(nullptr), std::size_t{0});
      // Only the first byte is given up: if a lead byte and a line feed do not decode together,
      // the line feed is still seen as a control in the next round.
      i += 1;
    }
  }
}

}  // namespace

// Line feeds and tabs count as controls as well: 0x0A comes out as U+240A or ^J, so line breaks
// have to be added outside this text.
std::string inert_system_text(const char* bytes, std::size_t length, TerminalCodeset codeset) {
  std::string out;
  if (codeset == TerminalCodeset::other) {
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (is_c0_or_delete(byte)) {
        append_control(out, byte, codeset);
      } else if (is_c1(byte)) {
        append_c1(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
    }
    return out;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t at = 0;
  decode_cp932(bytes, length, [&](unsigned char first, const char* utf8, std::size_t utf8_length) {
    // The callback is not told how many bytes were consumed, so the width is worked out again; at
    // must keep step with the decoder's index, because the Shift_JIS branch copies the source
    // bytes from there.
    const std::size_t width = utf8 == nullptr ? 1 : (first < 0x80 || !is_cp932_lead(first) ? 1 : 2);
    // Tested first, because the decoder hands over ASCII controls as ordinary decoded characters.
    if (first < 0x80 && is_c0_or_delete(first)) {
      append_control(out, first, codeset);
    } else if (utf8 == nullptr) {
      if (codeset == TerminalCodeset::utf8) {
        out += replacement_character;
      } else if (is_c1(first)) {
        append_c1(out, first);
      } else {
        out += static_cast<char>(first);
      }
    } else if (codeset == TerminalCodeset::utf8) {
      out.append(utf8, utf8_length);
    } else {
      out.append(reinterpret_cast<const char*>(p + at), width);  // a Shift_JIS terminal takes the bytes
    }
    at += width;
  });
  return out;
}

std::string inert_host_text(const std::string& bytes, TerminalCodeset codeset) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char byte = p[i];
    if (is_c0_or_delete(byte)) {
      append_control(out, byte, codeset);
      ++i;
      continue;
    }
    if (codeset != TerminalCodeset::utf8) {
      if (is_c1(byte)) {
        append_c1(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8_character_at(p + i, bytes.size() - i);
    // U+0080 to U+009F are well-formed UTF-8 (C2 80 to C2 9F) but still controls, so the pair
    // becomes one replacement character.
    const bool c1_character = length == 2 && byte == 0xC2 && p[i + 1] < 0xA0;
    if (length == 0 || c1_character) {
      out += replacement_character;
      // A malformed byte is replaced alone: a cut-off E3 81 at the end gives two replacement
      // characters.
      i += length == 0 ? 1 : length;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

// ASCII controls stay as they are, so line feeds survive; a decoded C1 control arrives as nullptr
// and is replaced.
std::string cp932_text_to_utf8(const char* bytes, std::size_t length) {
  std::string out;
  decode_cp932(bytes, length, [&](unsigned char, const char* utf8, std::size_t utf8_length) {
    if (utf8 == nullptr) {
      out += replacement_character;
    } else {
      out.append(utf8, utf8_length);
    }
  });
  return out;
}

// Repairs only the encoding: well-formed characters, controls included, are copied unchanged.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = utf8_character_at(p + i, bytes.size() - i);
    if (length == 0) {
      out += replacement_character;
      ++i;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace platform
