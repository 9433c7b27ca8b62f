/*
 * Turns text between the system's CP932 and the host's codeset, for the screen, for file names and
 * for paths. The two inert functions replace control characters with visible forms, so that shown
 * text cannot drive the terminal; the other conversions leave decoded controls as they are. CP932
 * is decoded through one Cp932Stream per call, so no state lasts between calls. Host bytes are
 * scanned directly, and EUC-JP paths go through Shift_JIS to reach the same decoder.
 */
#include "encoding/terminal_text.h"

#include <cstdio>

#include "encoding/cp932.h"
#include "encoding/utf8.h"

namespace encoding {
namespace {

constexpr char replacement_character[] = "\xEF\xBF\xBD";

bool is_c0_or_delete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
// The same values include Shift_JIS lead bytes, so for a codeset that is decoded,
// inert_system_text tests this only once a byte has failed to form a character.
bool is_c1(unsigned char byte) { return byte >= 0x80 && byte <= 0x9F; }

// A C0 control or DEL: its control picture on UTF-8, ^X elsewhere.
void append_control(std::string& out, unsigned char byte, TerminalCodeset codeset) {
  if (codeset == TerminalCodeset::utf8) {
    append_utf8(out, byte == 0x7F ? 0x2421 : 0x2400 + byte);
    return;
  }
  out += '^';
  // Adding 40h gives the caret letter: 1Bh becomes "^[". DEL would leave the ASCII range that way,
  // so it is "^?".
  out += byte == 0x7F ? '?' : static_cast<char>(byte + 0x40);
}

// Shows the byte as hex in plain ASCII: 9Bh becomes "<9B>", four characters and a terminator.
void append_c1(std::string& out, unsigned char byte) {
  char shown[8];
  std::snprintf(shown, sizeof shown, "<%02X>", byte);
  out += shown;
}

// Decodes the whole text; the callback is Cp932Stream's.
template <typename Character>
void decode_text(const char* bytes, std::size_t length, Character&& character) {
  Cp932Stream stream;
  for (std::size_t i = 0; i < length; ++i) stream.take(static_cast<unsigned char>(bytes[i]), character);
  // Without this, a lead byte at the very end of the text would vanish instead of reaching the
  // callback as an undecodable byte.
  stream.finish(character);
}

}  // namespace

std::string inert_system_text(const char* bytes, std::size_t length, TerminalCodeset codeset) {
  std::string out;
  // With an unknown codeset nothing is decoded, so a two-byte character is treated as two separate
  // bytes: 83h 41h comes out as "<83>A".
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
  decode_text(bytes, length,
              [&](const char* utf8, std::size_t utf8_length, const unsigned char* raw, std::size_t raw_length) {
                const unsigned char first = raw[0];
                // Tested before the decoded form is used, because a control byte may decode as a
                // valid character and would then be appended raw. A control after a stray lead
                // also arrives here, as a call of its own.
                if (raw_length == 1 && is_c0_or_delete(first)) {
                  append_control(out, first, codeset);
                } else if (utf8 == nullptr || is_c1_control(utf8, utf8_length)) {
                  if (codeset == TerminalCodeset::utf8) {
                    out += replacement_character;
                  } else if (is_c1(first)) {
                    append_c1(out, first);
                  } else if (codeset == TerminalCodeset::euc_jp) {
                    out += '?';  // a stray byte would join the next into a character
                  } else {
                    out += static_cast<char>(first);
                  }
                } else if (codeset == TerminalCodeset::utf8) {
                  out.append(utf8, utf8_length);
                } else if (codeset == TerminalCodeset::euc_jp) {
                  // The raw bytes have no terminator, and the converter takes a C string, hence
                  // the copy.
                  const std::string name(reinterpret_cast<const char*>(raw), raw_length);
                  out += cp932_name_to_euc_jp(name.c_str());
                } else {
                  out.append(reinterpret_cast<const char*>(raw), raw_length);  // a Shift_JIS terminal takes the bytes
                }
              });
  return out;
}

// Unlike inert_system_text, takes bytes already in the host's codeset. Outside UTF-8 it judges
// each byte alone; in UTF-8 it goes character by character.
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
      // EUC-JP's single shifts 8Eh and 8Fh begin characters of its own.
      const bool euc_single_shift = codeset == TerminalCodeset::euc_jp && (byte == 0x8E || byte == 0x8F);
      if (is_c1(byte) && !euc_single_shift) {
        append_c1(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    take_utf8(p + i, bytes.size() - i, length);
    // In UTF-8 a C1 control is two bytes, C2h and 80h to 9Fh. The length test comes first, so p[i
    // + 1] is read only when it lies inside the text.
    const bool c1_character = length == 2 && byte == 0xC2 && p[i + 1] < 0xA0;
    if (length == 0 || c1_character) {
      out += replacement_character;
      // A malformed byte must still advance by one, or the loop would never end; a C1 character is
      // skipped whole and leaves a single replacement.
      i += length == 0 ? 1 : length;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

std::string host_file_name(const char* system_name, TerminalCodeset file_system) {
  if (file_system == TerminalCodeset::utf8) return cp932_name_to_utf8(system_name);
  if (file_system == TerminalCodeset::euc_jp) return cp932_name_to_euc_jp(system_name);
  return system_name;
}

std::string cp932_text_to_utf8(const char* bytes, std::size_t length) {
  std::string out;
  decode_text(bytes, length, [&](const char* utf8, std::size_t utf8_length, const unsigned char*, std::size_t) {
    if (utf8 == nullptr) {
      out += replacement_character;
    } else {
      out.append(utf8, utf8_length);
    }
  });
  return out;
}

// Keeps well-formed sequences, controls included, and replaces each other byte by itself, so one
// bad byte grows to three.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = 0;
    take_utf8(p + i, bytes.size() - i, length);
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

std::string host_path_to_utf8(const std::string& bytes, TerminalCodeset file_system) {
  if (file_system == TerminalCodeset::shift_jis) return cp932_text_to_utf8(bytes.data(), bytes.size());
  // Only EUC-JP needs the conversion below; UTF-8 and unknown codesets return unchanged, without a
  // validity check.
  if (file_system != TerminalCodeset::euc_jp) return bytes;
  // EUC-JP to the system's Shift_JIS, which decodes: a JIS X 0208 pair, a half-width katakana after 8Eh.
  std::string shift_jis;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    // Past the end the second byte counts as 0, which fits neither range below, so a last byte
    // never pairs.
    const auto second = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    if (first == 0x8E && second >= 0xA1 && second <= 0xDF) {
      shift_jis += static_cast<char>(second);
      ++i;
    } else if (first >= 0xA1 && first <= 0xFE && second >= 0xA1 && second <= 0xFE) {
      const unsigned row = first - 0x80;
      const unsigned cell = second - 0x80;
      // The inverse of shift_jis_to_euc_jp: two rows share one lead. A4h A2h gives row 24h and
      // cell 22h, so lead 82h and, the row being even, trail A0h. Rows above 5Eh jump to leads
      // from E0h.
      const unsigned lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
      // In odd rows, cells from 60h on move one further so that no trail is 7Fh: 5Fh gives 7Eh,
      // 60h gives 80h.
      const unsigned trail = (row & 1) != 0 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
      shift_jis += static_cast<char>(lead);
      shift_jis += static_cast<char>(trail);
      ++i;
    } else {
      // Not EUC-JP: a byte of 80h or above that Shift_JIS would take for a lead is kept from pairing with the next.
      shift_jis += first >= 0x80 ? '\x80' : static_cast<char>(first);
    }
  }
  return cp932_text_to_utf8(shift_jis.data(), shift_jis.size());
}

}  // namespace encoding
