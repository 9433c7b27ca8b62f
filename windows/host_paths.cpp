#include "windows/host_paths.h"

#include <windows.h>

// After windows.h, whose types it takes.
#include <bcrypt.h>

#include <cerrno>
#include <cstring>

#include "windows/host_folders.h"
#include "windows/serial_port.h"
#include "windows/wide_text.h"

namespace windows {
namespace {

constexpr const char* too_large = "too large for a floppy image";

// A file's bytes by its wide path, with the words the readers give.
bool read_by_path(const std::wstring& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                  std::string& reason) {
  std::string held;
  int error = 0;
  if (!read_file_bytes(path, most_bytes, held, error)) {
    reason = error == EFBIG ? too_large : std::strerror(error);
    return false;
  }
  bytes.assign(held.begin(), held.end());
  return true;
}

}  // namespace

bool read_whole_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                     std::string& reason) {
  std::string held;
  if (path == "-") {
    // Standard input, a pipe of an image: read to its end.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      held.append(chunk, got);
      if (held.size() > most_bytes) {
        reason = too_large;
        return false;
      }
    }
    bytes.assign(held.begin(), held.end());
    return true;
  }
  return read_by_path(windows_path(path), most_bytes, bytes, reason);
}

std::string sha256_of(const std::uint8_t* bytes, std::size_t length) {
  std::uint8_t digest[32] = {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return "";
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    // In pieces a ULONG can count: an image is at most 64 MB, but the hash takes any length.
    for (std::size_t at = 0; at < length; at += 1u << 30) {
      const std::size_t piece = length - at < (1u << 30) ? length - at : (1u << 30);
      BCryptHashData(hash, const_cast<PUCHAR>(bytes + at), static_cast<ULONG>(piece), 0);
    }
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  std::string hex;
  for (const std::uint8_t byte : digest) {
    const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

namespace {

// The Windows host's answers to what a disk's name is, through the wide API: a COM port as a serial line, a
// folder's files without its links and sub-folders. No drive reads these disks here.
class HostPaths final : public images::DiskHost {
 public:
  Kind kind_of(const std::string& path) override {
    if (!serial_port_path(path).empty()) return Kind::serial_line;
    const DWORD attributes = GetFileAttributesW(windows_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Kind::missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::folder : Kind::file;
  }
  // A link's own attributes: GetFileAttributesW does not follow it.
  bool names_anything(const std::string& path) override {
    return GetFileAttributesW(windows_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& reason) override {
    return read_whole_file(path, most_bytes, bytes, reason);
  }
  bool regular_file(const std::string& path, std::uint64_t& size) override {
    if (path == "-" || !serial_port_path(path).empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(windows_path(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
      return false;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
  }
  std::vector<images::FolderFile> folder_files(const std::string& folder) override {
    const std::wstring named = windows_path(folder);
    std::vector<images::FolderFile> files;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((named + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
      const std::wstring file_path = named + L"\\" + found.cFileName;
      files.push_back({utf8_of(found.cFileName),
                       [file_path](std::size_t most_bytes, std::vector<std::uint8_t>& bytes, std::string& why) {
                         return read_by_path(file_path, most_bytes, bytes, why);
                       }});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
  }
  // Split where Windows splits the path: its own, whole form.
  std::string folder_of(const std::string& path) override {
    const std::wstring named = windows_path(path);
    const std::size_t slash = named.find_last_of(L"\\");
    return slash == std::wstring::npos ? "." : utf8_of(named.substr(0, slash).c_str());
  }
  std::string name_of(const std::string& path) override {
    const std::wstring named = windows_path(path);
    return utf8_of(named.substr(named.find_last_of(L"\\") + 1).c_str());
  }
  // Either separator ends a folder's name on Windows.
  std::size_t name_start(const std::string& path) const override {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
  }
  std::string sha256(const std::uint8_t* bytes, std::size_t length) override { return sha256_of(bytes, length); }
  std::unique_ptr<images::FloppyUnit> open_drive(const std::string&, std::string& reason) override {
    reason = "not a drive this program reads";
    return nullptr;
  }
  std::unique_ptr<images::FloppyUnit> own_drive(int) override { return nullptr; }
  const char* serial_line_noun() const override { return "a serial port"; }
};

}  // namespace

std::unique_ptr<images::DiskHost> host_paths() { return std::make_unique<HostPaths>(); }

}  // namespace windows
