#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_session.h"
#include "images/disk_opener.h"
#include "images/floppy_unit.h"
#include "images/read_ahead.h"
#include "platform/thread_lane.h"
#include "posix/host_terminal.h"

namespace platform {

// Opens what a command-line argument names as a floppy: a disk image in a
// format the program knows, a drive, or a flux board. On failure: nullptr
// and the reason. A note is something the user should know about a disk
// that did open. Without rebuild, a sector of a flux file that no read gave with a good CRC is damage, never
// rebuilt from its copies (a board's read has its own word in the board's options).
// An image read ahead is taken from ahead.
std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, const boards::BoardSettings& board,
                                              std::string& reason, std::string& note, bool rebuild = true,
                                              images::ReadAhead* ahead = nullptr);

// Reads the whole file, at most most_bytes of it. Whatever kind it is, a pipe or a process substitution
// (<(zcat disk.imd.gz)) is read like a regular file, unless only a regular file is wanted: a member of a
// KryoFlux set that is a FIFO or a link to a terminal would wait for its writer or read the keyboard. A pipe
// named by a path that gives no byte within a few seconds is refused (a FIFO no program writes to); standard
// input is waited for.
bool read_whole_file(const std::string& path, std::size_t most_bytes, bool regular_only,
                     std::vector<std::uint8_t>& bytes, std::string& reason);

// An image file of the command line, read whole.
bool read_image_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason);

// The SHA-256 of the bytes, in lowercase hex.
std::string sha256_of(const std::uint8_t* bytes, std::size_t length);

// The host's own floppy drive /dev/fdN, when there is one; nullptr otherwise.
std::unique_ptr<images::FloppyUnit> open_host_drive(int unit);

class HostDiskOpener final : public images::DiskOpener {
 public:
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return open_disk(name, board, reason, note, rebuild, &ahead_);
  }
  // An image file, not a board, drive, folder or member of a set, is read ahead.
  void open_ahead(const std::string& name) override;
  boards::BoardSettings board;
  bool rebuild = true;

 private:
  ThreadLane lane_{keep_signals_off_this_thread};
  images::ReadAhead ahead_{lane_, read_image_file, sha256_of};
};

}  // namespace platform
