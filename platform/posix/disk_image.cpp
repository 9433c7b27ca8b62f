/*
 * Turns a path or a drive number into a floppy unit. A block device goes to
 * LibDskUnit::open_drive; anything else is read whole into memory and handed, with a LibDsk
 * reader, to images::open_image. open_disk passes the cause of a failure back through reason,
 * while open_host_drive drops it.
 */
#include "platform/posix/disk_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "images/image_formats.h"
#include "platform/posix/libdsk_image.h"
#include "platform/posix/libdsk_unit.h"

namespace platform {
namespace {

// Reads the whole file, whatever kind it is: a pipe or a process
// substitution (<(zcat disk.imd.gz)) is read like a regular file.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  // A pipe has no useful st_size, so only a regular file is refused here before reading; the check
  // in the loop covers the rest.
  if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > images::largest_image) {
    reason = "too large for a floppy image";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::uint8_t chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Going past the limit once is enough to refuse the file, so a pipe that never ends does not
    // fill the memory.
    if (bytes.size() > images::largest_image) break;
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may set errno itself.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return false;
  }
  if (bytes.size() > images::largest_image) {
    reason = "too large for a floppy image";
    return false;
  }
  return true;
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

std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, std::string& reason, std::string& note) {
  struct stat info;
  // A failed stat falls through: read_whole_file asks again and puts the error in reason.
  if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return open_floppy_drive(path, reason);

  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, bytes, reason)) return nullptr;

  LibDskChildReader libdsk;
  return images::open_image(std::move(bytes), images::ImageReaders{libdsk}, reason, note);
}

// A missing /dev/fdN, or one that is no block device, gives null without trying the drive.
std::unique_ptr<images::FloppyUnit> open_host_drive(int unit) {
  const std::string path = "/dev/fd" + std::to_string(unit);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return nullptr;
  std::string reason;
  return LibDskUnit::open_drive(path, reason);
}

}  // namespace platform
