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
std::unique_ptr<images::DiskHost> host_paths();

}  // namespace windows
