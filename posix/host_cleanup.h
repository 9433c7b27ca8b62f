#pragma once

namespace platform {

// What must not outlive the program even when a signal ends it: temporary
// files that have not yet been given their names, private folders, and a
// flux board's drive left turning. A
// signal handler can reach only static state; this is its one owner, and
// the handler of the terminal guard runs it.
class SignalCleanup {
 public:
  // Registers the entry name of the folder open as directory (a descriptor
  // kept open meanwhile) for removal; folder for an empty folder. Returns a
  // ticket for forget(), or -1 when the table is full.
  static int remove_at_signal(int directory, const char* name, bool folder = false);
  // Registers a flux board's serial line, to be reset (which stops its drive) at a signal.
  static int reset_line_at_signal(int descriptor);
  static void forget(int ticket);
  // Removes what is registered; safe inside a signal handler.
  static void run();
};

}  // namespace platform
