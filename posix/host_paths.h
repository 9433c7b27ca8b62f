#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/disk_host.h"
#include "images/floppy_unit.h"

namespace posix {

// Reads the whole file, at most most_bytes of it. Whatever kind it is, a pipe or a process substitution
// (<(zcat disk.imd.gz)) is read like a regular file, unless only a regular file is wanted: a member of a
// KryoFlux set that is a FIFO or a link to a terminal would wait for its writer or read the keyboard. A pipe
// named by a path that gives no byte within a few seconds is refused (a FIFO no program writes to); standard
// input is waited for.
bool read_whole_file(const std::string& path, std::size_t most_bytes, bool regular_only,
                     std::vector<std::uint8_t>& bytes, std::string& reason);

// The SHA-256 of the bytes, in lowercase hex.
std::string sha256_of(const std::uint8_t* bytes, std::size_t length);

// The POSIX host's answers to what a disk's name is: stat(2)'s kinds, a terminal as a serial line, a block device
// as a drive on the PC's own floppy controller (through LibDsk), /dev/stdin for "-".
class HostPaths final : public images::DiskHost {
 public:
  Kind kind_of(const std::string& path) override;
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& reason) override {
    return read_whole_file(path == "-" ? "/dev/stdin" : path, most_bytes, false, bytes, reason);
  }
  bool regular_file(const std::string& path, std::uint64_t& size) override;
  std::vector<images::FolderFile> folder_files(const std::string& folder) override;
  std::string folder_of(const std::string& path) override;
  std::string name_of(const std::string& path) override;
  std::string sha256(const std::uint8_t* bytes, std::size_t length) override { return sha256_of(bytes, length); }
  std::unique_ptr<images::FloppyUnit> open_drive(const std::string& path, std::string& reason) override;
  // /dev/fd0 to /dev/fd3.
  std::unique_ptr<images::FloppyUnit> own_drive(int unit) override;
  const char* serial_line_noun() const override { return "a serial device"; }
};

}  // namespace posix
