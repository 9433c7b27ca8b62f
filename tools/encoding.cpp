/*
 * Converts whole strings between UTF-8 and the Shift_JIS family through one iconv helper; the
 * public functions only name the two encodings, and a failed conversion leaves the output string
 * as it was.
 */
#include "tools/encoding.h"

#include <iconv.h>

#include <vector>

namespace tools {
namespace {

// Converts between encodings with glibc iconv; false (and nothing in output) when the input does not convert.
bool convert_encoding(const char* to, const char* from, const std::string& input, std::string& output) {
  iconv_t descriptor = iconv_open(to, from);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
  // Four bytes for each input byte cover the worst growth here, a half-width kana of one CP932
  // byte that becomes three in UTF-8, so a single iconv call is enough.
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

}  // namespace

bool utf8_to_shift_jis(const std::string& utf8, std::string& shift_jis) {
  return convert_encoding("SHIFT_JIS", "UTF-8", utf8, shift_jis);
}

bool utf8_to_cp932(const std::string& utf8, std::string& cp932) {
  return convert_encoding("CP932", "UTF-8", utf8, cp932);
}

bool cp932_to_utf8(const std::string& cp932, std::string& utf8) {
  return convert_encoding("UTF-8", "CP932", cp932, utf8);
}

}  // namespace tools
