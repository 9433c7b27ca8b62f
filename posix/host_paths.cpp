#include "posix/host_paths.h"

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

#include "posix/libdsk_unit.h"

namespace posix {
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

std::string sha256_of(const std::uint8_t* bytes, std::size_t length) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, length, bytes);
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) text.append({hex[byte >> 4], hex[byte & 15]});
  return text;
}

namespace {

// The POSIX host's answers to what a disk's name is: stat(2)'s kinds, a terminal as a serial line, a block device
// as a drive on the PC's own floppy controller (through LibDsk), /dev/stdin for "-".
class HostPaths final : public images::DiskHost {
 public:
  Kind kind_of(const std::string& path) override {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return Kind::missing;
    if (S_ISBLK(info.st_mode)) return Kind::drive;
    if (S_ISCHR(info.st_mode) && is_a_terminal(path)) return Kind::serial_line;
    return S_ISDIR(info.st_mode) ? Kind::folder : Kind::file;
  }
  bool names_anything(const std::string& path) override {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& reason) override {
    return read_whole_file(path == "-" ? "/dev/stdin" : path, most_bytes, false, bytes, reason);
  }
  bool regular_file(const std::string& path, std::uint64_t& size) override {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
  }
  std::vector<images::FolderFile> folder_files(const std::string& folder) override {
    namespace fs = std::filesystem;
    std::vector<images::FolderFile> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string file_path = entry.path().string();
      files.push_back({entry.path().filename().string(),
                       [file_path](std::size_t most_bytes, std::vector<std::uint8_t>& bytes, std::string& why) {
                         return read_whole_file(file_path, most_bytes, true, bytes, why);
                       }});
    }
    return files;
  }
  std::string folder_of(const std::string& path) override {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
  }
  std::string name_of(const std::string& path) override { return std::filesystem::path(path).filename().string(); }
  std::size_t name_start(const std::string& path) const override {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
  }
  std::string sha256(const std::uint8_t* bytes, std::size_t length) override { return sha256_of(bytes, length); }
  std::unique_ptr<images::FloppyUnit> open_drive(const std::string& path, std::string& reason) override {
    return open_floppy_drive(path, reason);
  }
  // /dev/fd0 to /dev/fd3.
  std::unique_ptr<images::FloppyUnit> own_drive(int unit) override {
    const std::string path = "/dev/fd" + std::to_string(unit);
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return nullptr;
    std::string reason;
    return LibDskUnit::open_drive(path, reason);
  }
  const char* serial_line_noun() const override { return "a serial device"; }
};

}  // namespace

std::unique_ptr<images::DiskHost> host_paths() { return std::make_unique<HostPaths>(); }

}  // namespace posix
