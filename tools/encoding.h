#pragma once
#include <string>

namespace tools {

// UTF-8 to Shift_JIS with glibc iconv; false when a character has no Shift_JIS form.
bool utf8_to_shift_jis(const std::string& utf8, std::string& shift_jis);
// UTF-8 to CP932 (Shift_JIS as Windows and the PC-9801 extend it: 5Ch and 7Eh stay ASCII).
bool utf8_to_cp932(const std::string& utf8, std::string& cp932);
// CP932 (Shift_JIS with NEC's and IBM's extensions) to UTF-8; false on an undecodable byte.
bool cp932_to_utf8(const std::string& cp932, std::string& utf8);

}  // namespace tools
