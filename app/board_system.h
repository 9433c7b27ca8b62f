#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_session.h"
#include "images/disk_host.h"
#include "platform/folders.h"

namespace app {

// What a read on a board finds and keeps of the host's files, answered alike on every host over what the program
// already has of it.
struct BoardFiles {
  images::DiskHost& disks;
  platform::Folders& folders;
  // A regular file's bytes, at most most_bytes of them; false with why otherwise. A capture found by its name is
  // only ever a file: a pipe or a device of that name is never read.
  std::function<bool(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                     std::string& why)>
      read_file;
  // The calendar of a time in the system's time zone.
  bool (*local_calendar)(std::time_t time, std::tm& calendar);
};

// A read on a board: the host's own lines and terminal, and its files as the program has them.
std::unique_ptr<boards::BoardSystem> board_system(const BoardFiles& files,
                                                  std::unique_ptr<boards::LinesAndTerminal> lines);

}  // namespace app
