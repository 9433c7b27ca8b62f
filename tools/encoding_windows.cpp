// The fixtures' encodings on Windows, by Windows' own code page 932: a conversion of its own, as glibc's iconv is
// on Linux, never the program's tables. Windows takes only its own forms of a few characters that iconv takes in
// either form (the wave dash and its kin, the yen sign and the overline at 5Ch and 7Eh): they are given them first.
#include <windows.h>

#include <utility>

#include "tools/encoding.h"

namespace tools {
namespace {

bool to_cp932(const std::string& utf8, std::string& cp932) {
  cp932.clear();
  if (utf8.empty()) return true;
  int wide_length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wide_length);
  // What iconv takes in both Shift_JIS and its CP932, whose Windows form is another character.
  static constexpr std::pair<wchar_t, wchar_t> forms[] = {{0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D},
                                                          {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
                                                          {0x00A5, 0x005C}, {0x203E, 0x007E}};
  for (wchar_t& c : wide) {
    for (const auto& [jis, windows] : forms) c = c == jis ? windows : c;
  }
  BOOL defaulted = FALSE;
  const int length =
      WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, nullptr, 0, nullptr, &defaulted);
  if (length <= 0 || defaulted) return false;
  cp932.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, cp932.data(), length, nullptr, nullptr);
  return true;
}

}  // namespace

bool utf8_to_shift_jis(const std::string& utf8, std::string& shift_jis) { return to_cp932(utf8, shift_jis); }
bool utf8_to_cp932(const std::string& utf8, std::string& cp932) { return to_cp932(utf8, cp932); }

bool cp932_to_utf8(const std::string& cp932, std::string& utf8) {
  utf8.clear();
  if (cp932.empty()) return true;
  const int wide_length =
      MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), static_cast<int>(cp932.size()), nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(932, 0, cp932.data(), static_cast<int>(cp932.size()), wide.data(), wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
  return true;
}

}  // namespace tools
