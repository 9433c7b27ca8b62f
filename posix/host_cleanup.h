#pragma once

namespace posix {

// What must not outlive the program even when a signal ends it: temporary
// files that have not yet been given their names, private folders, and a
// flux board's drive left turning. A signal handler can reach only static
// state; this is its one owner, and the handler of the terminal guard runs
// it. Each entry carries its own action, which must be safe in a signal
// handler.
class SignalCleanup {
 public:
  using Action = void (*)(int descriptor, const char* name);
  // Registers the action on that descriptor and name (at most 1023 bytes).
  // Returns a ticket for forget(), or -1 when the table is full.
  static int at_signal(Action action, int descriptor, const char* name);
  // Registers the entry name of the folder open as directory (a descriptor
  // kept open meanwhile) for removal; folder for an empty folder.
  static int remove_at_signal(int directory, const char* name, bool folder = false);
  static void forget(int ticket);
  // Runs what is registered; safe inside a signal handler.
  static void run();
};

}  // namespace posix
