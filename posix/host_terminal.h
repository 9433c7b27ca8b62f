#pragma once
#include "platform/termination.h"

namespace posix {

inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// True when the descriptor is a terminal.
bool is_terminal(int descriptor);
// The terminal's size in characters; false when the descriptor is no terminal or does not say.
bool terminal_size(int descriptor, int& columns, int& rows);

// For a thread of the program's own besides the main one: the signals that end or stop the program reach the
// main thread alone, whose handlers put the terminal back and remove the files not yet placed.
void keep_signals_off_this_thread();

// The terminal modes of standard input as the program found them, put back
// on every way out: termination, and the signals that end the program.
class TerminalGuard final : public platform::RestorableTerminal {
 public:
  // Saves the modes (when standard input is a terminal) and installs the signal handlers.
  TerminalGuard();
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  bool input_is_terminal() const;
  // Lets the terminal's line editing take a UTF-8 character as one
  // (BackSpace removes all of it) until the modes are restored.
  void use_utf8_line_editing();
  // Bytes written to the descriptor (standard output or error, a terminal)
  // when the program ends or is killed: what the terminal needs to be itself
  // again (cursor shown, attributes reset). The text must outlive the guard.
  void set_farewell(const char* bytes, int descriptor);
  // One key without echo, typed before the call or during it; the rest of
  // that key's bytes (an arrow's sequence) are discarded with what follows.
  int read_raw_key();
  void restore() override;

  // While held, a signal that would end the program (Ctrl-C) is only noted,
  // so that the work under way can stop its device and keep what it has;
  // releasing then ends the program by that signal. A second one ends it at once.
  static void hold_stop_signals();
  static bool stop_signal_held();
  static void release_stop_signals();
};

}  // namespace posix
