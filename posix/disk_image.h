#pragma once
#include <memory>
#include <string>

#include "images/disk_opener.h"
#include "images/floppy_unit.h"
#include "posix/board_disk.h"

namespace platform {

// Opens what a command-line argument names as a floppy: a disk image in a
// format the program knows, a drive, or a flux board. On failure: nullptr
// and the reason. A note is something the user should know about a disk
// that did open.
std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, const BoardSettings& board, std::string& reason,
                                              std::string& note);

// The host's own floppy drive /dev/fdN, when there is one; nullptr otherwise.
std::unique_ptr<images::FloppyUnit> open_host_drive(int unit);

class HostDiskOpener final : public images::DiskOpener {
 public:
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return open_disk(name, board, reason, note);
  }
  BoardSettings board;
};

}  // namespace platform
