#include "posix/disk_image.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "images/image_formats.h"
#include "posix/board_system.h"
#include "posix/libdsk_unit.h"

namespace platform {
namespace {

constexpr const char* too_large = "too large for a floppy image";
// How long a pipe named as a disk may take to give its first bytes.
constexpr int pipe_wait_seconds = 5;

// Whether the pipe has bytes (or its writer's end) within the wait; a FIFO that no program opened has neither.
bool first_bytes_come(int descriptor) {
  pollfd ready = {descriptor, POLLIN, 0};
  for (;;) {
    const int polled = poll(&ready, 1, pipe_wait_seconds * 1000);
    if (polled < 0 && errno == EINTR) continue;
    return polled > 0;
  }
}

// The files of a set of several (a KryoFlux set): those of the folder named, or the named file's and its
// siblings. Only regular files are read: a FIFO would wait for its writer, a link to a terminal read the keyboard.
std::unique_ptr<images::FloppyUnit> open_file_set(const std::string& path, bool is_folder,
                                                  const images::ImageReaders& readers, std::string& reason,
                                                  std::string& note) {
  namespace fs = std::filesystem;
  const fs::path folder = is_folder ? fs::path(path) : fs::path(path).parent_path();
  std::vector<images::FolderFile> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
    const std::string file_path = entry.path().string();
    files.push_back({entry.path().filename().string(),
                     [file_path](std::size_t most_bytes, std::vector<std::uint8_t>& bytes, std::string& why) {
                       return read_whole_file(file_path, most_bytes, true, bytes, why);
                     }});
  }
  return images::open_file_set(files, is_folder ? "" : fs::path(path).filename().string(), readers, reason, note);
}

bool is_a_terminal(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a carrier on a serial line, and O_NOCTTY keeps the
  // terminal from becoming the one that controls this process.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool terminal = isatty(descriptor) != 0;
  close(descriptor);
  return terminal;
}

std::unique_ptr<images::FloppyUnit> open_floppy_drive(const std::string& path, std::string& reason) {
  auto drive = LibDskUnit::open_drive(path, reason);
  if (!drive) {
    reason +=
        " (only a drive on the PC's own floppy controller, /dev/fd0 to /dev/fd3, can read these disks;"
        " USB floppy drives cannot)";
  }
  return drive;
}

}  // namespace

bool read_whole_file(const std::string& path, std::size_t most_bytes, bool regular_only,
                     std::vector<std::uint8_t>& bytes, std::string& reason) {
  // Only a regular file is wanted: anything else is not opened at all, for an open is seen by a FIFO's writer,
  // which would take it for its reader, write into it and be gone.
  if (regular_only) {
    struct stat named;
    if (stat(path.c_str(), &named) != 0) {
      reason = std::strerror(errno);
      return false;
    }
    if (!S_ISREG(named.st_mode)) {
      reason = S_ISDIR(named.st_mode) ? std::strerror(EISDIR) : "not a regular file";
      return false;
    }
  }
  // Never blocked in the open: a FIFO that nobody writes to would hold the whole box there.
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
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
  // A pipe named on the command line (a FIFO, <(zcat disk.imd.gz)) has its first bytes within a bounded wait, or is
  // no disk; standard input is the user's own pipe, read as it comes.
  if (known && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) && path != "/dev/stdin" &&
      !first_bytes_come(descriptor)) {
    return refuse("a pipe that nothing was written into for " + std::to_string(pipe_wait_seconds) +
                  " seconds (a FIFO that no program writes to)");
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(std::strerror(errno));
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

bool read_image_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  // "-" is standard input, as for any tool of the shell: a pipe of an image (zcat disk.d88.gz | rupotxt ... -).
  return read_whole_file(path == "-" ? "/dev/stdin" : path, images::largest_image, false, bytes, reason);
}

void HostDiskOpener::open_ahead(const std::string& name) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<unsigned long long>(info.st_size) > images::ReadAhead::most_bytes ||
      images::names_a_set_member(std::filesystem::path(name).filename().string()))
    return;
  ahead_.expect(name);
}

std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, const boards::BoardSettings& board,
                                              std::string& reason, std::string& note, bool rebuild,
                                              images::ReadAhead* ahead) {
  const images::ImageReaders readers{nullptr, rebuild};
  auto boards_here = std::make_unique<HostBoardSystem>();
  if (boards::names_a_board(path, *boards_here)) return boards::open_board(path, board, std::move(boards_here), reason);
  struct stat info;
  const bool found = stat(path.c_str(), &info) == 0;
  if (found && S_ISBLK(info.st_mode)) return open_floppy_drive(path, reason);
  // Read as a file, a terminal would wait for its end forever.
  if (found && S_ISCHR(info.st_mode) && is_a_terminal(path)) {
    reason = "a serial device: a flux board on it is named gw:" + path;
    return nullptr;
  }
  if (found && S_ISDIR(info.st_mode)) return open_file_set(path, true, readers, reason, note);
  if (found && images::names_a_set_member(std::filesystem::path(path).filename().string())) {
    return open_file_set(path, false, readers, reason, note);
  }

  std::vector<std::uint8_t> bytes;
  std::string sha256;
  if (ahead == nullptr || !ahead->take(path, bytes, sha256)) {
    if (!read_image_file(path, bytes, reason)) return nullptr;
    sha256 = sha256_of(bytes.data(), bytes.size());
  }
  return images::open_sourced_image(std::move(bytes), path, std::move(sha256), readers, reason, note);
}

std::string sha256_of(const std::uint8_t* bytes, std::size_t length) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, length, bytes);
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  // The high half of the byte comes first: A5h gives 'a' (10), then '5'.
  for (const std::uint8_t byte : digest) text.append({hex[byte >> 4], hex[byte & 15]});
  return text;
}

std::unique_ptr<images::FloppyUnit> open_host_drive(int unit) {
  const std::string path = "/dev/fd" + std::to_string(unit);
  struct stat info;
  // A missing node, or one that is not a block device, gives nullptr before LibDsk is tried; the
  // reason of a failed open is dropped, as the caller gets only the pointer.
  if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return nullptr;
  std::string reason;
  return LibDskUnit::open_drive(path, reason);
}

}  // namespace platform
