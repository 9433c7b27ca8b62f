/*
 * Opens the program's text files by wide path and answers whether a name is taken or a file can be
 * read. A read brings in the whole file at once; a write goes to a pending file in the target's
 * own folder, which the writer holds until the text is placed. Where an open fails, the caller
 * gets nullptr, with the reason in error.
 */
#include "windows/host_files.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "encoding/terminal_text.h"
#include "windows/host_folders.h"
#include "windows/wide_text.h"

namespace windows {

std::string HostFileSystem::host_path(const char* name) const {
  return encoding::cp932_text_to_utf8(name, std::strlen(name));
}

platform::TextReader* HostFileSystem::open_path_for_reading(const char* utf8_path, int& error) {
  HostTextReader* reader = free_reader(error);
  if (reader == nullptr) return nullptr;
  std::string bytes;
  const std::wstring path = windows_path(utf8_path);
  // A code table is a few kilobytes: one of a megabyte is no table.
  if (!read_file_bytes(path, 1 << 20, bytes, error)) return nullptr;
  // Attached only once the bytes are in hand: a failed read leaves the reader as free_reader gave
  // it.
  reader->attach(std::move(bytes));
  return reader;
}

platform::TextWriter* HostFileSystem::create_for_writing(const char* name, int& error) {
  HostTextWriter* writer = free_writer(error);
  if (writer == nullptr) return nullptr;
  const std::string path = host_path(name);
  // Searched in UTF-8, where a backslash byte is always a backslash; in Shift_JIS it can be the
  // second half of a character. The folder keeps its separator: "C:\a.txt" opens "C:\", not "C:",
  // the drive's current folder.
  const std::size_t slash = path.find_last_of("/\\");
  std::unique_ptr<platform::Folder> folder =
      open_existing_folder(slash == std::string::npos ? "." : path.substr(0, slash + 1), error);
  if (!folder) return nullptr;
  std::unique_ptr<platform::PendingFile> pending = folder->create_pending(error);
  if (!pending) return nullptr;
  writer->attach(std::move(folder), std::move(pending), slash == std::string::npos ? path : path.substr(slash + 1),
                 text_encoding(), text_line_end());
  return writer;
}

// A folder or link of that name counts too; a path whose attributes cannot be read counts as free.
bool HostFileSystem::would_replace(const char* name) {
  return GetFileAttributesW(windows_path(host_path(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int HostFileSystem::path_read_error(const char* utf8_path) {
  std::string bytes;
  int error = 0;
  return read_file_bytes(windows_path(utf8_path), 1 << 20, bytes, error) ? 0 : error;
}

std::string utc_date_now() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return text;
}

bool local_calendar(std::time_t time, std::tm& calendar) { return localtime_s(&calendar, &time) == 0; }

}  // namespace windows
