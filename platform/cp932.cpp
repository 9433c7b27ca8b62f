/*
 * Moves text between CP932 and UTF-8 with iconv. The name and line converters walk their input
 * piece by piece, so one that does not convert costs a single "_" and the rest survives;
 * convert_encoding hands over its whole input in one call and fails as a whole. Cp932Decoder keeps
 * one descriptor open over many calls.
 */
#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

iconv_t as_iconv(void* descriptor) { return static_cast<iconv_t>(descriptor); }
// iconv_open reports failure as -1 cast to a pointer, so a test against nullptr would miss it.
bool failed_to_open(iconv_t descriptor) { return descriptor == reinterpret_cast<iconv_t>(-1); }

// The length of the UTF-8 character that starts with this byte (1 for a stray byte).
std::size_t utf8_length_of(unsigned char lead) {
  // Bytes 80h to C1h and F5h up begin no UTF-8 character and count as one byte. E3h gives 3, so E3
  // 81 82 is taken as one piece.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

Cp932Decoder::Cp932Decoder() : descriptor_(iconv_open("UTF-8", "CP932")) {}

Cp932Decoder::~Cp932Decoder() {
  if (!failed_to_open(as_iconv(descriptor_))) iconv_close(as_iconv(descriptor_));
}

bool Cp932Decoder::decode(const unsigned char* bytes, std::size_t length, char* utf8, std::size_t& utf8_length) {
  const iconv_t descriptor = as_iconv(descriptor_);
  if (failed_to_open(descriptor)) return false;
  // With null arguments iconv returns to its initial state, so a character that failed before
  // cannot affect this one.
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
  std::size_t in_left = length;
  char* out = utf8;
  // Four bytes is the longest UTF-8 character; the terminator goes after them, so utf8 needs room
  // for five.
  std::size_t out_left = 4;
  if (iconv(descriptor, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) return false;
  utf8_length = 4 - out_left;
  utf8[utf8_length] = 0;
  return utf8_length > 0;
}

bool convert_encoding(const char* to, const char* from, const std::string& input, std::string& output) {
  iconv_t descriptor = iconv_open(to, from);
  if (failed_to_open(descriptor)) return false;
  // Half-width katakana grow from one byte to three, which fits in four for each input byte. The
  // 16 keep the buffer from being empty for an empty input.
  std::vector<char> buffer(input.size() * 4 + 16);
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* out = buffer.data();
  std::size_t out_left = buffer.size();
  const std::size_t result = iconv(descriptor, &in, &in_left, &out, &out_left);
  iconv_close(descriptor);
  if (result == static_cast<std::size_t>(-1)) return false;
  output.assign(buffer.data(), buffer.size() - out_left);
  return true;
}

std::string cp932_name_to_utf8(const char* name) {
  Cp932Decoder decoder;
  std::string result;
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  const std::size_t length = std::strlen(name);
  for (std::size_t i = 0; i < length;) {
    // The pair is taken together because a second byte can look like ASCII: in 83 5C the 5Ch is no
    // backslash. A lead byte at the very end has width 1, does not decode and becomes "_".
    const std::size_t width = (is_cp932_lead(p[i]) && i + 1 < length) ? 2 : 1;
    char utf8[8];
    std::size_t utf8_length = 0;
    if (p[i] < 0x80) {
      result += static_cast<char>(p[i]);
    } else if (decoder.decode(p + i, width, utf8, utf8_length)) {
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

void utf8_line_to_cp932(const char* utf8, char* line, std::size_t capacity) {
  // The line is valid and empty if the converter cannot be opened. The capacity must be at least
  // 1, or capacity - 1 wraps around.
  line[0] = 0;
  iconv_t descriptor = iconv_open("CP932", "UTF-8");
  if (failed_to_open(descriptor)) return;
  const std::string input(utf8);
  std::string output;
  for (std::size_t i = 0; i < input.size();) {
    const std::size_t width = utf8_length_of(static_cast<unsigned char>(input[i]));
    char converted[8];
    char* in = const_cast<char*>(input.data() + i);
    // A sequence cut off by the end of the input is incomplete for iconv and gives "_"; adding the
    // full width then ends the loop.
    std::size_t in_left = width <= input.size() - i ? width : input.size() - i;
    char* out = converted;
    std::size_t out_left = sizeof converted;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(descriptor, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
    const std::string piece = ok ? std::string(converted, sizeof converted - out_left) : std::string("_");
    // With capacity 4, a first two-byte character fits in the 3 usable bytes; a second would make
    // 4, so the loop stops and no half character is left.
    if (output.size() + piece.size() > capacity - 1) break;
    output += piece;
    i += width;
  }
  iconv_close(descriptor);
  std::memcpy(line, output.data(), output.size());
  line[output.size()] = 0;
}

}  // namespace platform
