#include "windows/host_folders.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <vector>

#include "windows/host_cleanup.h"
#include "windows/wide_text.h"

namespace windows {
namespace {

bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A hidden file of the folder, written whole before it takes its name; removed unless placed, an interrupt that
// ends the program meanwhile too.
class HostPendingFile final : public platform::PendingFile {
 public:
  HostPendingFile(HANDLE file, std::wstring path)
      : file_(file), path_(std::move(path)), interrupt_ticket_(at_interrupt(drop_at_interrupt, this)) {}
  ~HostPendingFile() override {
    forget_at_interrupt(interrupt_ticket_);
    close();
    if (!placed_) DeleteFileW(path_.c_str());
  }
  bool write(const char* bytes, std::size_t length, int& error) override {
    while (error_ == 0 && length > 0) {
      DWORD written = 0;
      const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
      if (!WriteFile(file_, bytes, chunk, &written, nullptr)) {
        error_ = errno_of_last_error();
        break;
      }
      bytes += written;
      length -= written;
    }
    error = error_;
    return error_ == 0;
  }
  bool place_new(const std::string& name, int& error) override { return place(name, 0, error); }
  bool place_replacing(const std::string& name, int& error) override {
    return place(name, MOVEFILE_REPLACE_EXISTING, error);
  }

 private:
  void close() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    if (!FlushFileBuffers(file_) && error_ == 0) error_ = errno_of_last_error();
    if (!CloseHandle(file_) && error_ == 0) error_ = errno_of_last_error();
    file_ = INVALID_HANDLE_VALUE;
  }
  bool place(const std::string& name, DWORD flags, int& error) {
    close();
    if (error_ != 0) {
      error = error_;
      return false;
    }
    const std::size_t slash = path_.find_last_of(L'\\');
    const std::wstring target = path_.substr(0, slash + 1) + wide(name);
    // Without MOVEFILE_REPLACE_EXISTING, a name that is taken stays what it is: the rename fails.
    const std::lock_guard<std::mutex> placing(placing_);
    if (!MoveFileExW(path_.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) {
      error = errno_of_last_error();
      return false;
    }
    placed_ = true;
    return true;
  }
  // On the console handler's thread, while the program goes on: a file placed is the user's, one not placed yet
  // goes (still open, it goes when the program's end closes it).
  static void drop_at_interrupt(void* subject) {
    auto* file = static_cast<HostPendingFile*>(subject);
    const std::lock_guard<std::mutex> placing(file->placing_);
    if (!file->placed_) DeleteFileW(file->path_.c_str());
  }
  HANDLE file_;
  std::wstring path_;
  int error_ = 0;
  bool placed_ = false;
  std::mutex placing_;  // the rename, and an interrupt's drop, one at a time
  int interrupt_ticket_;
};

// A mutex named after the folder: let go when it is released, or when the run that holds it ends.
class HostFolderLock final : public platform::FolderLock {
 public:
  explicit HostFolderLock(HANDLE mutex) : mutex_(mutex) {}
  ~HostFolderLock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

// The name of a folder's lock: its final path (case, links and short names resolved, so that every way of naming
// the folder is one), upper-cased, hashed, since a mutex's name holds no backslash and is short.
bool lock_name_of(const std::wstring& folder_path, std::wstring& name, int& error) {
  const HANDLE folder = CreateFileW(folder_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    error = errno_of_last_error();
    return false;
  }
  std::wstring final_path(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(folder, final_path.data(), static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= final_path.size()) {
    error = errno_of_last_error();
    CloseHandle(folder);
    return false;
  }
  CloseHandle(folder);
  final_path.resize(length);
  CharUpperBuffW(final_path.data(), length);
  std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (const wchar_t unit : final_path) {
    hash ^= static_cast<std::uint16_t>(unit);
    hash *= 0x100000001b3ull;
  }
  wchar_t hex[17];
  std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  name = std::wstring(L"Local\\rupotxt-folder-") + hex;
  return true;
}

class HostFolder final : public platform::Folder {
 public:
  explicit HostFolder(std::wstring path, bool made_now = false) : path_(std::move(path)), made_now_(made_now) {}
  std::unique_ptr<platform::PendingFile> create_pending(int& error) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      wchar_t name[40];
      std::swprintf(name, 40, L".rupotxt-%08lx%04x", static_cast<unsigned long>(GetTickCount64()),
                    static_cast<unsigned>((GetCurrentProcessId() + attempt * 7919) & 0xFFFF));
      const std::wstring path = in(name);
      // Made and registered for an interrupt's end as one step: never a file that the end does not know of.
      // Shared for deletion only: an interrupt removes it while it is open.
      const std::unique_lock<std::recursive_mutex> no_end_meanwhile = interrupts_held_off();
      const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return std::make_unique<HostPendingFile>(file, path);
      if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    error = errno_of_last_error();
    return nullptr;
  }
  Opened open_folder(const std::string& name, std::unique_ptr<platform::Folder>& folder, int& error) override {
    const std::wstring path = in(wide(name));
    const bool made = CreateDirectoryW(path.c_str(), nullptr) != 0;
    if (!made && GetLastError() != ERROR_ALREADY_EXISTS) {
      error = errno_of_last_error();
      return Opened::failed;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || is_link(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return Opened::taken;
    folder = std::make_unique<HostFolder>(path, made);
    return Opened::opened;
  }
  bool made_now() const override { return made_now_; }
  bool has(const std::string& name) override {
    return GetFileAttributesW(in(wide(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool holds(const std::string& name, const std::string& bytes) override {
    std::string held;
    int error = 0;
    return read_file_bytes(in(wide(name)), bytes.size(), held, error) && held == bytes;
  }
  bool read(const std::string& name, std::size_t most_bytes, std::string& bytes) override {
    int error = 0;
    return read_file_bytes(in(wide(name)), most_bytes, bytes, error);
  }
  // A folder's handle takes no LockFileEx, and a file of the folder to lock would stay in it: the runs of this
  // machine take their turns at a mutex of the folder's name instead.
  std::unique_ptr<platform::FolderLock> lock(int& error) override {
    std::wstring name;
    if (!lock_name_of(path_, name, error)) return nullptr;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
      error = errno_of_last_error();
      return nullptr;
    }
    // Abandoned: the run that held it ended without letting go, and its turn is over.
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      error = errno_of_last_error();
      CloseHandle(mutex);
      return nullptr;
    }
    return std::make_unique<HostFolderLock>(mutex);
  }
  bool rename_new(const std::string& name, const std::string& new_name, int& error) override {
    // Without MOVEFILE_REPLACE_EXISTING a name that is taken stays what it is; a link is moved, not followed.
    if (MoveFileExW(in(wide(name)).c_str(), in(wide(new_name)).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    error = errno_of_last_error();
    return false;
  }
  bool remove(const std::string& name, int& error) override {
    if (DeleteFileW(in(wide(name)).c_str())) return true;
    error = errno_of_last_error();
    return false;
  }
  void remove_leftovers() override {
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(in(L".rupotxt-*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : names) {
      // A pending file is open until it is placed: one that opens shared with nobody has no run writing it.
      const HANDLE file = CreateFileW(in(name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }

 private:
  std::wstring in(const std::wstring& name) const { return path_ + L"\\" + name; }
  std::wstring path_;
  bool made_now_;
};

}  // namespace

bool read_file_bytes(const std::wstring& path, std::size_t most_bytes, std::string& bytes, int& error) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (is_link(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
    error = EISDIR;
    return false;
  }
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = errno_of_last_error();
    return false;
  }
  bytes.clear();
  char chunk[65536];
  DWORD got = 0;
  bool fits = true;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    if (bytes.size() + got > most_bytes) {
      fits = false;
      break;
    }
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  if (!fits) error = EFBIG;
  return fits;
}

std::unique_ptr<platform::Folder> open_existing_folder(const std::string& path, int& error) {
  const std::wstring folder = windows_path(path.empty() ? "." : path);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = errno_of_last_error();
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = ENOTDIR;
    return nullptr;
  }
  return std::make_unique<HostFolder>(folder);
}

std::unique_ptr<platform::Folder> open_or_make_folder(const std::string& path, int& error) {
  const std::wstring folder = windows_path(path);
  // Each parent made in turn, from the first that is missing.
  for (std::size_t at = folder.find(L'\\', 1); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
    const std::wstring parent = folder.substr(0, at);
    if (parent.size() == 2 && parent[1] == L':') continue;
    CreateDirectoryW(parent.c_str(), nullptr);
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    error = errno_of_last_error();
    return nullptr;
  }
  return open_existing_folder(path, error);
}

bool wildcard_matches(const std::wstring& pattern, const std::wstring& name) {
  // The last star's place and the name's place it stood for: a mismatch later takes one more character into it.
  std::size_t at = 0, in_name = 0, star = std::wstring::npos, star_name = 0;
  while (in_name < name.size()) {
    if (at < pattern.size() && pattern[at] == L'*') {
      star = at++;
      star_name = in_name;
    } else if (at < pattern.size() &&
               (pattern[at] == L'?' || std::towupper(pattern[at]) == std::towupper(name[in_name]))) {
      ++at;
      ++in_name;
    } else if (star != std::wstring::npos) {
      at = star + 1;
      in_name = ++star_name;
    } else {
      return false;
    }
  }
  while (at < pattern.size() && pattern[at] == L'*') ++at;
  return at == pattern.size();
}

std::vector<std::string> files_matching(const std::string& pattern) {
  const std::size_t separator = pattern.find_last_of("/\\:");
  const std::string folder = separator == std::string::npos ? "" : pattern.substr(0, separator + 1);
  const std::wstring last = wide(pattern.substr(folder.size()));
  // Every name of the folder, matched here: Windows' own search also matches the short 8.3 names (*.d88 would
  // find disk.d88x by its DISK~1.D88).
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(windows_path(folder + "*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L".." || !wildcard_matches(last, name)) continue;
    names.push_back(utf8_of(name.c_str()));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = folder + name;
  return names;
}

}  // namespace windows
