#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/disk_host.h"
#include "images/floppy_unit.h"

namespace windows {

// Reads the whole file, at most most_bytes of it; "-" is standard input.
bool read_whole_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                     std::string& reason);

// The SHA-256 of the bytes, in lowercase hex (Windows' own CNG).
std::string sha256_of(const std::uint8_t* bytes, std::size_t length);

// The Windows host's answers to what a disk's name is, through the wide API: a COM port as a serial line, a
// folder's files without its links and sub-folders. No drive reads these disks here.
class HostPaths final : public images::DiskHost {
 public:
  Kind kind_of(const std::string& path) override;
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& reason) override {
    return read_whole_file(path, most_bytes, bytes, reason);
  }
  bool regular_file(const std::string& path, std::uint64_t& size) override;
  std::vector<images::FolderFile> folder_files(const std::string& folder) override;
  std::string folder_of(const std::string& path) override;
  std::string name_of(const std::string& path) override;
  std::string sha256(const std::uint8_t* bytes, std::size_t length) override { return sha256_of(bytes, length); }
  std::unique_ptr<images::FloppyUnit> open_drive(const std::string&, std::string& reason) override {
    reason = "not a drive this program reads";
    return nullptr;
  }
  std::unique_ptr<images::FloppyUnit> own_drive(int) override { return nullptr; }
  const char* serial_line_noun() const override { return "a serial port"; }
};

}  // namespace windows
