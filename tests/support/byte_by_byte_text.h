#pragma once
#include <string>

#include "encoding/cp932.h"

namespace testing_support {

struct DecodedText {
  std::string utf8;
  long replaced = 0;  // bytes that became U+FFFD
  long lines = 0;
};

// What a file's UTF-8 text must be: the text decoded a byte at a time by the
// stream decoder, which knows nothing of lines, each line feed made the line end chosen.
inline DecodedText decode_byte_by_byte(const std::string& text, bool crlf) {
  DecodedText result;
  encoding::Cp932Stream stream;
  const auto character = [&result](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    if (utf8 == nullptr) {
      result.utf8 += "\xEF\xBF\xBD";
      ++result.replaced;
    } else {
      result.utf8.append(utf8, length);
    }
  };
  for (const char byte : text) {
    if (byte == '\n') {
      stream.finish(character);
      result.utf8 += crlf ? "\r\n" : "\n";
      ++result.lines;
    } else {
      stream.take(static_cast<unsigned char>(byte), character);
    }
  }
  stream.finish(character);
  return result;
}

}  // namespace testing_support
