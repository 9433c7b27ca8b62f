#include "posix/host_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace posix {
namespace {

// An entry is claimed, filled, then ready: the export's writing thread registers its files beside the main
// thread, and the handler runs only what is filled.
enum : int { free_entry, filling, ready };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the entries' states");

struct Entry {
  std::atomic<int> state{free_entry};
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
    int expected = free_entry;
    if (!entry.state.compare_exchange_strong(expected, filling)) continue;
    entry.action = action;
    entry.descriptor = descriptor;
    std::strcpy(entry.name, name);
    entry.state.store(ready);
    return ticket;
  }
  return -1;
}

int SignalCleanup::remove_at_signal(int directory, const char* name, bool folder) {
  return at_signal(folder ? remove_folder : remove_file, directory, name);
}

void SignalCleanup::forget(int ticket) {
  if (ticket >= 0) entries[ticket].state.store(free_entry);
}

void SignalCleanup::run() {
  for (Entry& entry : entries) {
    if (entry.state.load() != ready) continue;
    entry.action(entry.descriptor, entry.name);
    entry.state.store(free_entry);
  }
}

}  // namespace posix
