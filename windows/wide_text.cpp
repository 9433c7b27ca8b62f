/*
 * Converts text between the program's UTF-8 and Windows' UTF-16, and Windows' errors to errno
 * values. Both conversions call the API twice, first for the length and then to fill a string of
 * that size. Paths go through wide before their separators are put right.
 */
#include "windows/wide_text.h"

#include <windows.h>

#include <cerrno>

namespace platform {

std::wstring wide(const std::string& utf8) {
  // The API rejects a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

std::string utf8_of(const wchar_t* text, int length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
  // With a negative length the API counts the ending zero too: "AB" comes back as 3 bytes and is
  // cut to 2.
  if (length < 0 && !utf8.empty() && utf8.back() == '\0') utf8.pop_back();
  return utf8;
}

std::wstring windows_path(const std::string& path) {
  std::wstring text = wide(path);
  // "a/b/" becomes "a\b", while "C:/" keeps its separator as "C:\".
  for (wchar_t& c : text) c = c == L'/' ? L'\\' : c;
  while (text.size() > 1 && text.back() == L'\\' && !(text.size() == 3 && text[1] == L':')) text.pop_back();
  return text;
}

int errno_of_last_error() {
  // Call this straight after the failure, since a later API call may overwrite the thread's last
  // error.
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EIO;
  }
}

}  // namespace platform
