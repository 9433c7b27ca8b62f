#include "tools/encoding.h"

#include "platform/cp932.h"

namespace tools {

bool utf8_to_shift_jis(const std::string& utf8, std::string& shift_jis) {
  return platform::convert_encoding("SHIFT_JIS", "UTF-8", utf8, shift_jis);
}

bool utf8_to_cp932(const std::string& utf8, std::string& cp932) {
  return platform::convert_encoding("CP932", "UTF-8", utf8, cp932);
}

bool cp932_to_utf8(const std::string& cp932, std::string& utf8) {
  return platform::convert_encoding("UTF-8", "CP932", cp932, utf8);
}

}  // namespace tools
