#include "posix/host_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "posix/serial_port.h"

namespace platform {
namespace {

struct Removal {
  volatile sig_atomic_t in_use = 0;
  int directory = -1;
  bool folder = false;
  bool serial_line = false;
  char name[1024] = {};
};

// A few files are pending at once: the dialogue's, the export's, a LibDsk read's copy and its folder.
Removal removals[16];

}  // namespace

int SignalCleanup::remove_at_signal(int directory, const char* name, bool folder) {
  if (std::strlen(name) >= sizeof removals[0].name) return -1;
  for (int ticket = 0; ticket < static_cast<int>(sizeof removals / sizeof removals[0]); ++ticket) {
    Removal& removal = removals[ticket];
    if (removal.in_use) continue;
    removal.directory = directory;
    removal.folder = folder;
    removal.serial_line = false;
    std::strcpy(removal.name, name);
    removal.in_use = 1;
    return ticket;
  }
  return -1;
}

int SignalCleanup::reset_line_at_signal(int descriptor) {
  const int ticket = remove_at_signal(descriptor, "");
  if (ticket >= 0) removals[ticket].serial_line = true;
  return ticket;
}

void SignalCleanup::forget(int ticket) {
  if (ticket >= 0) removals[ticket].in_use = 0;
}

void SignalCleanup::run() {
  for (Removal& removal : removals) {
    if (!removal.in_use) continue;
    if (removal.serial_line) {
      reset_board_line(removal.directory);
      removal.in_use = 0;
      continue;
    }
    unlinkat(removal.directory, removal.name, removal.folder ? AT_REMOVEDIR : 0);
    removal.in_use = 0;
  }
}

}  // namespace platform
