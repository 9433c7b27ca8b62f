/*
 * Chooses a reader for a disk by its leading bytes and size, not by its file name. A block device
 * goes straight to LibDsk's floppy driver; anything else is read whole into memory and tested in a
 * fixed order: flux images, known signatures, D88, raw size, then LibDsk's own detection. The D88
 * and raw readers take over the bytes in memory, while LibDsk is given the path. Failures come
 * back as nullptr with a reason for the user.
 */
#include "platform/disk_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "platform/d88_image.h"
#include "platform/libdsk_unit.h"
#include "platform/raw_image.h"

namespace platform {
namespace {

// Far more than any floppy image; a larger file is something else.
constexpr long long largest_image = 64ll * 1024 * 1024;

// Appends to bytes, which must arrive empty because the size limit is tested on its total. A false
// return leaves the reason set.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // On Linux fopen accepts a directory for reading and only the read fails, so it is turned away
  // here.
  if (S_ISDIR(info.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  // Only a regular file has a size worth testing beforehand; a pipe is held to the limit by the
  // loop below.
  if (S_ISREG(info.st_mode) && info.st_size > largest_image) {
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
    if (static_cast<long long>(bytes.size()) > largest_image) break;
  }
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return false;
  }
  if (static_cast<long long>(bytes.size()) > largest_image) {
    reason = "too large for a floppy image";
    return false;
  }
  return true;
}

// The length test comes first, so a file shorter than the signature does not match and memcmp
// stays inside the bytes.
bool starts_with(const std::vector<std::uint8_t>& bytes, const char* signature) {
  const std::size_t length = std::strlen(signature);
  return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}


// The bytes are measured with strlen, so a signature can hold control characters such as 01h but
// no zero byte.
struct Signature {
  const char* bytes;
  const char* libdsk_driver;
};

// Formats that LibDsk reads, by the signature their files begin with.
constexpr Signature libdsk_signatures[] = {
    {"IMD ", "imd"},
    {"TD", "tele"},  // TeleDisk, normal compression
    {"td", "tele"},  // TeleDisk, advanced compression
    {"LBS\x01", "ldbs"},
    {"MV - CPC", "dsk"},
    {"EXTENDED CPC DSK", "edsk"},
    {"CQ\x14", "copyqm"},
    {"ACT Apricot disk image\x1a\x04", "apridisk"},
};

std::unique_ptr<FloppyUnit> open_floppy_drive(const std::string& path, std::string& reason) {
  auto drive = LibDskUnit::open(path, "floppy", reason);
  if (!drive) {
    reason += " (only a drive on the PC's own floppy controller, /dev/fd0 to /dev/fd3, can read these disks;"
              " USB floppy drives cannot)";
  }
  return drive;
}

}  // namespace

std::unique_ptr<FloppyUnit> open_disk(const std::string& path, std::string& reason, std::string& note) {
  struct stat info;
  // When stat fails, control goes on to read_whole_file, which meets the same failure and words
  // the reason.
  if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) return open_floppy_drive(path, reason);

  std::vector<std::uint8_t> bytes;
  if (!read_whole_file(path, bytes, reason)) return nullptr;

  if (starts_with(bytes, "HXCPICFE") || starts_with(bytes, "HXCHFEV3") || starts_with(bytes, "SCP")) {
    // Refused before the raw test further down, which looks at the length alone and could take
    // such a file for sectors.
    reason = "a flux image, which holds no sectors yet; convert it to IMD first (see rupotxt --help)";
    return nullptr;
  }
  // LibDsk leaks what it read of an ImageDisk file whose comment never ends.
  if (starts_with(bytes, "IMD ") && std::memchr(bytes.data(), 0x1A, bytes.size()) == nullptr) {
    reason = "an ImageDisk file cut short in its header";
    return nullptr;
  }
  for (const Signature& signature : libdsk_signatures) {
    // A matching signature settles the format: if the driver then fails, its reason goes to the
    // user and no other reader is tried.
    if (starts_with(bytes, signature.bytes)) return LibDskUnit::open(path, signature.libdsk_driver, reason);
  }
  if (looks_like_d88(bytes.data(), bytes.size())) {
    // The bytes are moved away here, so this branch has to return whether or not an image came
    // back.
    auto image = D88Image::open(std::move(bytes), reason);
    if (image && image->disks_in_file() > 1) {
      note = "holds " + std::to_string(image->disks_in_file()) + " disks; reading the first";
    }
    if (image && image->media_byte_overruled()) {
      if (!note.empty()) note += "; ";
      note += "its media byte does not match its tracks; following the sector headers";
    }
    return image;
  }
  // Zero is a multiple of any track size, hence the separate test for an empty file.
  if (bytes.size() % raw_track_bytes == 0 && !bytes.empty()) return RawImage::open(std::move(bytes), reason);
  // No driver is named, which leaves the format to LibDsk. Its reason for failing is replaced by
  // the general one below.
  if (auto detected = LibDskUnit::open(path, nullptr, reason)) return detected;
  reason = "not a floppy image in a format this program reads";
  return nullptr;
}

// Unit 2 means /dev/fd2. The reason is dropped, so a missing drive and one that does not open look
// the same to the caller.
std::unique_ptr<FloppyUnit> open_host_drive(int unit) {
  const std::string path = "/dev/fd" + std::to_string(unit);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return nullptr;
  std::string reason;
  return LibDskUnit::open(path, "floppy", reason);
}

}  // namespace platform
