/*
 * Turns the name of a disk into an open floppy unit, and supplies the whole-file reading and
 * hashing that this needs. open_disk sorts the name in a fixed order: board, bare serial port,
 * folder, member of a file set, and last a single image. A single image comes from the read-ahead
 * when that has it, and is otherwise read and hashed on the spot. open_ahead applies similar tests
 * beforehand, so that only a plain image file is queued.
 */
#include "windows/disk_image.h"

#include <windows.h>

// After windows.h, whose types it takes.
#include <bcrypt.h>

#include <cerrno>
#include <cstring>

#include "images/image_formats.h"
#include "windows/board_system.h"
#include "windows/host_folders.h"
#include "windows/serial_port.h"
#include "windows/wide_text.h"

namespace platform {
namespace {

constexpr const char* too_large = "too large for a floppy image";

// The files of a KryoFlux set: those of the folder named, or the named file's and its siblings.
std::unique_ptr<images::FloppyUnit> open_file_set(const std::string& path, bool is_folder,
                                                  const images::ImageReaders& readers, std::string& reason,
                                                  std::string& note) {
  const std::wstring named = windows_path(path);
  const std::size_t slash = named.find_last_of(L"\\");
  // For "set\a.raw" the folder is "set"; a bare "a.raw" has no separator and is looked for in the
  // current folder, ".".
  const std::wstring folder = is_folder ? named : slash == std::wstring::npos ? L"." : named.substr(0, slash);
  std::vector<images::FolderFile> files;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // Links and other reparse points are passed over along with subfolders.
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
      const std::wstring file_path = folder + L"\\" + found.cFileName;
      files.push_back({utf8_of(found.cFileName),
                       [file_path](std::size_t most_bytes, std::vector<std::uint8_t>& bytes, std::string& why) {
                         std::string held;
                         int error = 0;
                         if (!read_file_bytes(file_path, most_bytes, held, error)) {
                           why = error == EFBIG ? too_large : std::strerror(error);
                           return false;
                         }
                         bytes.assign(held.begin(), held.end());
                         return true;
                       }});
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // With no separator slash is npos, and npos + 1 wraps to 0, so the whole name is taken. A folder
  // passes an empty name, since no one file was picked.
  const std::string file_name = is_folder ? "" : utf8_of(named.substr(slash + 1).c_str());
  return images::open_file_set(files, file_name, readers, reason, note);
}

}  // namespace

// bytes is replaced only on success; a failure leaves it untouched and sets the reason.
bool read_whole_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                     std::string& reason) {
  std::string held;
  if (path == "-") {
    // Standard input, a pipe of an image: read to its end.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char chunk[65536];
    DWORD got = 0;
    // A pipe whose writer has closed makes ReadFile fail, so a failed read is the usual end of the
    // input here, as a count of 0 is for a redirected file.
    while (ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      held.append(chunk, got);
      // Checked after each chunk, so an endless pipe can overrun the limit by no more than 65536
      // bytes before it is refused. Input of exactly most_bytes is accepted.
      if (held.size() > most_bytes) {
        reason = too_large;
        return false;
      }
    }
  } else {
    int error = 0;
    if (!read_file_bytes(windows_path(path), most_bytes, held, error)) {
      reason = error == EFBIG ? too_large : std::strerror(error);
      return false;
    }
  }
  bytes.assign(held.begin(), held.end());
  return true;
}

std::string sha256_of(const std::uint8_t* bytes, std::size_t length) {
  std::uint8_t digest[32] = {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return "";
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    // In pieces a ULONG can count: an image is at most 64 MB, but the hash takes any length.
    for (std::size_t at = 0; at < length; at += 1u << 30) {
      // 2.5 GiB, for example, is hashed as pieces of 1, 1 and 0.5 GiB. An empty input skips the
      // loop and goes straight to the finish.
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
    // High half first, so that the text reads as the byte is written: 0xA7 gives "a", then "7".
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

bool read_image_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  return read_whole_file(path, images::largest_image, bytes, reason);
}

// Only queues a file, and reports nothing: a name that is passed over here gets its error, if any,
// when open_disk opens it.
void HostDiskOpener::open_ahead(const std::string& name) {
  // Standard input can be read only once and a serial port has no end, so neither may be touched
  // early.
  if (name == "-" || !serial_port_path(name).empty()) return;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(windows_path(name).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return;
  // The size comes in two 32-bit halves: high 1 and low 0 mean 4294967296 bytes. The high half is
  // widened before the shift, which would otherwise lose it.
  const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const std::size_t slash = name.find_last_of("/\\");
  // A set member is opened through its whole folder, so reading that one file ahead would be of no
  // use to open_disk.
  if (size > images::ReadAhead::most_bytes ||
      images::names_a_set_member(slash == std::string::npos ? name : name.substr(slash + 1)))
    return;
  // Queued under the name exactly as given, the same string that open later hands to open_disk for
  // the take.
  ahead_.expect(name);
}

std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, const boards::BoardSettings& board,
                                              std::string& reason, std::string& note, bool rebuild,
                                              images::ReadAhead* ahead) {
  const images::ImageReaders readers{nullptr, rebuild};
  auto boards_here = std::make_unique<HostBoardSystem>();
  if (boards::names_a_board(path, *boards_here)) return boards::open_board(path, board, std::move(boards_here), reason);
  // Read as a file, a COM port would wait for its end forever.
  if (!serial_port_path(path).empty()) {
    // For COM5 the message offers gw:COM5.
    reason = "a serial port: a flux board on it is named gw:" + path;
    return nullptr;
  }
  // "-" is given the value of a missing file, so a real file or folder of that name isn't
  // consulted and both tests below fail.
  const DWORD attributes = path == "-" ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(windows_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return open_file_set(path, true, readers, reason, note);
  const std::size_t slash = path.find_last_of("/\\");
  // A path that doesn't exist falls through to the plain read, which fails and supplies the
  // reason.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      images::names_a_set_member(slash == std::string::npos ? path : path.substr(slash + 1)))
    return open_file_set(path, false, readers, reason, note);
  std::vector<std::uint8_t> bytes;
  std::string sha256;
  // A successful take fills both the bytes and their hash; otherwise both are made here, so the
  // hash passed on belongs to these bytes either way.
  if (ahead == nullptr || !ahead->take(path, bytes, sha256)) {
    if (!read_image_file(path, bytes, reason)) return nullptr;
    sha256 = sha256_of(bytes.data(), bytes.size());
  }
  return images::open_sourced_image(std::move(bytes), path, std::move(sha256), readers, reason, note);
}

}  // namespace platform
