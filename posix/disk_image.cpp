#include "posix/disk_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <tuple>
#include <filesystem>
#include <map>
#include <vector>

#include "images/flux/flux_images.h"
#include "images/image_formats.h"
#include "posix/libdsk_image.h"
#include "posix/libdsk_unit.h"

namespace platform {
namespace {

constexpr const char* too_large = "too large for a floppy image";

// Reads the whole file, at most most_bytes of it. Whatever kind it is, a pipe or a process substitution
// (<(zcat disk.imd.gz)) is read like a regular file, unless only a regular file is wanted: a member of a
// KryoFlux set that is a FIFO or a link to a terminal would wait for its writer or read the keyboard.
bool read_whole_file(const std::string& path, std::size_t most_bytes, bool regular_only,
                     std::vector<std::uint8_t>& bytes, std::string& reason) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (regular_only ? O_NONBLOCK : 0));
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    close(descriptor);
    return false;
  }
  struct stat info;
  const bool known = fstat(descriptor, &info) == 0;
  const auto refuse = [&](std::string why) {
    reason = std::move(why);
    std::fclose(file);
    return false;
  };
  if (known && S_ISDIR(info.st_mode)) return refuse(std::strerror(EISDIR));
  if (regular_only && !(known && S_ISREG(info.st_mode))) return refuse("not a regular file");
  if (known && S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > most_bytes) {
    return refuse(too_large);
  }
  // Held once: a flux image is tens of megabytes, and doubling growth would hold it nearly twice.
  if (known && S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
  std::uint8_t chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > most_bytes) break;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return false;
  }
  if (bytes.size() > most_bytes) {
    reason = too_large;
    return false;
  }
  return true;
}

// A KryoFlux stream file's name, NAMEcc.h.raw: its set's prefix, cylinder and head.
bool kryoflux_name(const std::string& file_name, std::string& prefix, int& cylinder, int& head) {
  const std::size_t length = file_name.size();
  if (length < 8 || file_name.compare(length - 4, 4, ".raw") != 0) return false;
  const char* tail = file_name.c_str() + length - 8;  // "cc.h.raw"
  if (!std::isdigit(static_cast<unsigned char>(tail[0])) || !std::isdigit(static_cast<unsigned char>(tail[1])) ||
      tail[2] != '.' || (tail[3] != '0' && tail[3] != '1')) {
    return false;
  }
  prefix = file_name.substr(0, length - 8);
  cylinder = (tail[0] - '0') * 10 + (tail[1] - '0');
  head = tail[3] - '0';
  return true;
}

// The stream files of a KryoFlux set: those of the folder named, or the named file's and its siblings.
std::unique_ptr<images::FloppyUnit> open_kryoflux_set(const std::string& path, bool is_folder, std::string& reason,
                                                      std::string& note) {
  namespace fs = std::filesystem;
  std::string wanted_prefix;
  int cylinder = 0;
  int head = 0;
  const fs::path folder = is_folder ? fs::path(path) : fs::path(path).parent_path();
  if (!is_folder) kryoflux_name(fs::path(path).filename().string(), wanted_prefix, cylinder, head);
  struct Found {
    std::string prefix, name, path;
    int cylinder, head;
  };
  std::vector<Found> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
    std::string prefix;
    if (!kryoflux_name(entry.path().filename().string(), prefix, cylinder, head)) continue;
    if (!is_folder && prefix != wanted_prefix) continue;
    found.push_back({prefix, entry.path().filename().string(), entry.path().string(), cylinder, head});
  }
  if (found.empty()) {
    reason = is_folder ? std::strerror(EISDIR) : "a KryoFlux stream whose set cannot be found";
    return nullptr;
  }
  // In the order of the tracks, whatever order the folder lists them in; of a folder of several sets, the first
  // by name, and the others said.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.prefix, a.cylinder, a.head) < std::tie(b.prefix, b.cylinder, b.head);
  });
  std::vector<images::flux::KryoFluxMember> members;
  std::string other_sets;
  for (const Found& file : found) {
    if (file.prefix != found.front().prefix) {
      if (other_sets.find("\"" + file.prefix + "\"") == std::string::npos && other_sets.size() < 200) {
        other_sets += (other_sets.empty() ? "" : ", ") + ("\"" + file.prefix + "\"");
      }
      continue;
    }
    const std::string member_path = file.path;
    members.push_back({file.cylinder, file.head, file.name,
                       [member_path](std::size_t most_bytes, std::vector<std::uint8_t>& bytes, std::string& why) {
                         return read_whole_file(member_path, most_bytes, true, bytes, why);
                       }});
  }
  auto unit = images::flux::open_kryoflux(members, reason, note);
  if (unit && !other_sets.empty()) {
    note += "; the folder holds other sets too (" + other_sets + "): name one of their files to read one";
  }
  return unit;
}

bool is_a_terminal(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool terminal = isatty(descriptor) != 0;
  close(descriptor);
  return terminal;
}

std::unique_ptr<images::FloppyUnit> open_floppy_drive(const std::string& path, std::string& reason) {
  auto drive = LibDskUnit::open_drive(path, reason);
  if (!drive) {
    reason += " (only a drive on the PC's own floppy controller, /dev/fd0 to /dev/fd3, can read these disks;"
              " USB floppy drives cannot)";
  }
  return drive;
}

}  // namespace

std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, const BoardSettings& board, std::string& reason,
                                              std::string& note) {
  if (names_a_board(path)) return open_board(path, board, reason);
  struct stat info;
  const bool found = stat(path.c_str(), &info) == 0;
  if (found && S_ISBLK(info.st_mode)) return open_floppy_drive(path, reason);
  // Read as a file, a terminal would wait for its end forever.
  if (found && S_ISCHR(info.st_mode) && is_a_terminal(path)) {
    reason = "a serial device: a flux board on it is named gw:" + path;
    return nullptr;
  }
  if (found && S_ISDIR(info.st_mode)) return open_kryoflux_set(path, true, reason, note);
  std::string prefix;
  int cylinder = 0;
  int head = 0;
  if (found && kryoflux_name(std::filesystem::path(path).filename().string(), prefix, cylinder, head)) {
    return open_kryoflux_set(path, false, reason, note);
  }

  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, images::largest_image, false, bytes, reason)) return nullptr;
  if (images::flux::looks_like_kryoflux_stream(bytes)) {
    reason = "a KryoFlux stream file: name the folder of its set, or one of its files named NAMEcc.h.raw";
    return nullptr;
  }

  LibDskChildReader libdsk;
  return images::open_image(std::move(bytes), images::ImageReaders{libdsk}, reason, note);
}

std::unique_ptr<images::FloppyUnit> open_host_drive(int unit) {
  const std::string path = "/dev/fd" + std::to_string(unit);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return nullptr;
  std::string reason;
  return LibDskUnit::open_drive(path, reason);
}

}  // namespace platform
