#include "convert/text_run.h"

#include "convert/jis_arithmetic.h"

namespace convert {

const char* TextRunConverter::convert_run(const std::uint8_t* pairs, std::int16_t available) {
  loader_.load_code_table();
  char* line = line_.bytes;
  int in = 0;
  int out = 0;
  // A lone last byte of an odd count is never read.
  while (in + 1 < available && out < line_fill_limit) {
    const std::uint8_t b0 = pairs[in];
    const std::uint8_t b1 = pairs[in + 1];
    if (b0 < 0x20 || b1 < 0x20) break;
    if (b0 == 0x25 && b1 == 0x23) break;
    in += 2;
    if (b0 == 0x78 && b1 == 0x25) {
      line[out++] = '\n';
      break;
    }
    if (b1 >= 0x80) {
      const std::uint8_t first = static_cast<std::uint8_t>(b1 - 0x80);
      if (first >= 0x20) {
        line[out++] = static_cast<char>(first);
        line[out++] = static_cast<char>(b0);
      }
      continue;
    }
    const auto key = static_cast<std::uint16_t>((b1 << 8) | (b0 & 0x7F));
    if (const char* text = table_.find_replacement(key)) {
      while (*text != 0) line[out++] = *text++;
    } else {
      const std::uint16_t code = to_shift_jis(key);
      line[out++] = static_cast<char>(code >> 8);
      line[out++] = static_cast<char>(code & 0xFF);
    }
  }
  line[out] = 0;
  line[out + 1] = static_cast<char>(in & 0xFF);
  line[out + 2] = static_cast<char>((in >> 8) & 0xFF);
  return line;
}

int line_length(const char* line) {
  int length = 0;
  while (line[length] != 0) ++length;
  return length;
}

int consumed_count(const char* line) {
  const int length = line_length(line);
  return static_cast<unsigned char>(line[length + 1]) |
         (static_cast<unsigned char>(line[length + 2]) << 8);
}

}  // namespace convert
