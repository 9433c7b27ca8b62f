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
std::unique_ptr<images::DiskHost> host_paths();

}  // namespace posix
