#pragma once
#include <cstddef>
#include <string>

#include "encoding/shift_jis.h"

namespace encoding {

// Shift_JIS as the PC-9801 and Windows extend it (NEC's row 13, the IBM
// extension kanji), decoded and encoded as glibc's iconv does, from tables
// made from it at build time.

// Decodes one character of one or two bytes into UTF-8 (at most 3 bytes and
// a terminator); false when the bytes are not one CP932 character.
bool decode_cp932(const unsigned char* bytes, std::size_t length, char* utf8, std::size_t& utf8_length);

// Decodes the whole characters at the start of CP932 text into UTF-8 (at
// most three bytes for each byte read, and up to two more written past the
// end as room); stops before a line feed, a byte that begins no character,
// and a lead byte whose trail is not in the text. Returns the bytes read.
std::size_t decode_cp932_characters(const unsigned char* text, std::size_t length, char* utf8,
                                    std::size_t& utf8_length);

// Decodes CP932 byte by byte, across calls, so that a character may be split
// between two writes. Each character reaches the callback as
//   character(utf8, utf8_length, bytes, byte_count)
// and each byte that begins no character with utf8 == nullptr (and a count
// of 1): the next byte may then begin a character of its own.
class Cp932Stream {
 public:
  template <typename Character>
  void take(unsigned char byte, Character&& character) {
    if (pending_lead_ >= 0) {
      const unsigned char pair[2] = {static_cast<unsigned char>(pending_lead_), byte};
      pending_lead_ = -1;
      char utf8[8];
      std::size_t utf8_length = 0;
      if (decode_cp932(pair, 2, utf8, utf8_length)) {
        character(static_cast<const char*>(utf8), utf8_length, static_cast<const unsigned char*>(pair), std::size_t{2});
        return;
      }
      character(static_cast<const char*>(nullptr), std::size_t{0}, static_cast<const unsigned char*>(pair),
                std::size_t{1});
    }
    if (is_shift_jis_lead(byte)) {
      pending_lead_ = byte;
      return;
    }
    char utf8[8];
    std::size_t utf8_length = 0;
    const bool decoded = decode_cp932(&byte, 1, utf8, utf8_length);
    character(decoded ? static_cast<const char*>(utf8) : nullptr, decoded ? utf8_length : 0,
              static_cast<const unsigned char*>(&byte), std::size_t{1});
  }

  // True while a lead byte waits for its trail.
  bool waiting() const { return pending_lead_ >= 0; }

  // The end of the text: a lead byte still waiting begins no character.
  template <typename Character>
  void finish(Character&& character) {
    if (pending_lead_ < 0) return;
    const unsigned char lead = static_cast<unsigned char>(pending_lead_);
    pending_lead_ = -1;
    character(static_cast<const char*>(nullptr), std::size_t{0}, static_cast<const unsigned char*>(&lead),
              std::size_t{1});
  }

 private:
  int pending_lead_ = -1;
};

// True for UTF-8 that encodes a C1 control (U+0080 to U+009F): no character to show.
inline bool is_c1_control(const char* utf8, std::size_t length) {
  return length == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 && static_cast<unsigned char>(utf8[1]) < 0xA0;
}

// A CP932 name for a UTF-8 file system: every byte that does not convert becomes "_".
std::string cp932_name_to_utf8(const char* name);
// The same name in EUC-JP: half-width katakana as 8Eh and the byte, what
// EUC-JP cannot hold as "_".
std::string cp932_name_to_euc_jp(const char* name);
// A UTF-8 line for the system: every character with no CP932 form becomes "_";
// the result is cut to whole characters within capacity - 1 bytes.
void utf8_line_to_cp932(const char* utf8, char* line, std::size_t capacity);

}  // namespace encoding
