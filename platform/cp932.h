#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Shift_JIS as the PC-9801 and Windows extend it (NEC's row 13, the IBM
// extension kanji), decoded and encoded with glibc iconv.
class Cp932Decoder {
 public:
  Cp932Decoder();
  ~Cp932Decoder();
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;

  // Decodes one character of one or two bytes into UTF-8 (at most 4 bytes
  // and a terminator); false when the bytes are not a CP932 character.
  bool decode(const unsigned char* bytes, std::size_t length, char* utf8, std::size_t& utf8_length);

 private:
  void* descriptor_;
};

// Converts between encodings; false (and nothing in output) when the input does not convert.
bool convert_encoding(const char* to, const char* from, const std::string& input, std::string& output);

// A CP932 name for a UTF-8 file system: every byte that does not convert becomes "_".
std::string cp932_name_to_utf8(const char* name);
// A UTF-8 line for the system: every character with no CP932 form becomes "_";
// the result is cut to whole characters within capacity - 1 bytes.
void utf8_line_to_cp932(const char* utf8, char* line, std::size_t capacity);

inline bool is_cp932_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace platform
