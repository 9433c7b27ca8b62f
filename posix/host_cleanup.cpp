#include "posix/host_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace posix {
namespace {

struct Entry {
  volatile sig_atomic_t in_use = 0;
  SignalCleanup::Action action = nullptr;
  int descriptor = -1;
  char name[1024] = {};
};

// A few are registered at once: the dialogue's pending file, the export's, a LibDsk read's copy and its folder,
// a board's line.
Entry entries[16];

void remove_file(int directory, const char* name) { unlinkat(directory, name, 0); }
void remove_folder(int directory, const char* name) { unlinkat(directory, name, AT_REMOVEDIR); }

}  // namespace

int SignalCleanup::at_signal(Action action, int descriptor, const char* name) {
  if (std::strlen(name) >= sizeof entries[0].name) return -1;
  for (int ticket = 0; ticket < static_cast<int>(sizeof entries / sizeof entries[0]); ++ticket) {
    Entry& entry = entries[ticket];
    if (entry.in_use) continue;
    entry.action = action;
    entry.descriptor = descriptor;
    std::strcpy(entry.name, name);
    entry.in_use = 1;
    return ticket;
  }
  return -1;
}

int SignalCleanup::remove_at_signal(int directory, const char* name, bool folder) {
  return at_signal(folder ? remove_folder : remove_file, directory, name);
}

void SignalCleanup::forget(int ticket) {
  if (ticket >= 0) entries[ticket].in_use = 0;
}

void SignalCleanup::run() {
  for (Entry& entry : entries) {
    if (!entry.in_use) continue;
    entry.action(entry.descriptor, entry.name);
    entry.in_use = 0;
  }
}

}  // namespace posix
