#include "windows/wide_text.h"

#include <windows.h>

// After windows.h, whose types it takes.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace windows {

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

namespace {

bool starts_with(const std::wstring& text, const wchar_t* start) { return text.rfind(start, 0) == 0; }

// The path's own separators, and no separator at its end (but a drive's root's).
std::wstring with_backslashes(const std::string& path) {
  std::wstring text = wide(path);
  for (wchar_t& c : text) c = c == L'/' ? L'\\' : c;
  while (text.size() > 1 && text.back() == L'\\' && !(text.size() == 3 && text[1] == L':')) text.pop_back();
  return text;
}

}  // namespace

std::wstring windows_path(const std::string& path) {
  std::wstring text = with_backslashes(path);
  // Verbatim already, a device's (\\.\COM5), or relative to another drive's folder (C:memo.d88): as it is.
  if (text.empty() || starts_with(text, L"\\\\?\\") || starts_with(text, L"\\\\.\\") ||
      (text.size() >= 2 && text[1] == L':' && (text.size() == 2 || text[2] != L'\\'))) {
    return text;
  }
  // Only a verbatim path (\\?\) names a file whatever its name: Windows takes NUL.img or LPT1.img for a device
  // otherwise, and drops a name's last dots and blanks in some places and not in others. The path is made whole
  // here, its "." and ".." resolved, and the last dots and blanks of each name dropped everywhere, as Windows would.
  std::wstring root;
  std::wstring rest;
  if (starts_with(text, L"\\\\")) {  // \\server\share\...
    const std::size_t server_end = text.find(L'\\', 2);
    const std::size_t share_end = server_end == std::wstring::npos ? server_end : text.find(L'\\', server_end + 1);
    root = L"\\\\?\\UNC\\" + text.substr(2, share_end == std::wstring::npos ? std::wstring::npos : share_end - 2);
    rest = share_end == std::wstring::npos ? L"" : text.substr(share_end + 1);
  } else if (text.size() >= 3 && text[1] == L':') {  // C:\...
    root = L"\\\\?\\" + text.substr(0, 2);
    rest = text.substr(3);
  } else {
    wchar_t current[32768];
    const DWORD length = GetCurrentDirectoryW(32768, current);
    if (length == 0 || length >= 32768) return text;
    const std::wstring folder = windows_path(utf8_of(current, static_cast<int>(length)));
    if (text[0] == L'\\') {  // \\memo.d88, on the current folder's drive (\\?\C:)
      if (starts_with(folder, L"\\\\?\\UNC\\")) return text;
      root = folder.substr(0, 6);
      rest = text.substr(1);
    } else {
      root = folder;
      rest = text;
    }
  }
  std::vector<std::wstring> names;
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find(L'\\', at), rest.size());
    std::wstring name = rest.substr(at, end - at);
    at = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    if (!name.empty()) names.push_back(name);
  }
  std::wstring whole = root;
  // A drive's root keeps its separator: \\?\C: alone is the drive, not its root folder.
  if (names.empty() && root.size() == 6) whole += L'\\';
  for (const std::wstring& name : names) whole += (whole.back() == L'\\' ? L"" : L"\\") + name;
  return whole;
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

std::vector<std::string> command_line_arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  for (int i = 0; i < count; ++i) utf8.push_back(utf8_of(arguments[i]));
  LocalFree(arguments);
  return utf8;
}

}  // namespace windows
