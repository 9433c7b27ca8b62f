#pragma once
#include <string>

#include "encoding/terminal_text.h"
#include "platform/termination.h"
#include "posix/host_files.h"
#include "posix/host_terminal.h"

namespace posix {

// Ends the run: files closed (one being written dropped), standard output flushed, the terminal as it was.
class HostTermination final : public platform::RunTermination {
 public:
  HostTermination(HostFileSystem& files, TerminalGuard& terminal) : files_(files), terminal_(terminal) {}

 private:
  void finish(int status) override;
  HostFileSystem& files_;
  TerminalGuard& terminal_;
};

// Writes out and closes standard output; false with the error number when
// what was written to it did not all arrive (a full disk, a closed pipe).
bool standard_output_written(int& error);

// The report on standard error, with text-mode line ends like every console text.
// On a terminal the message is shown inert: it may name a file the user gave.
class HostErrorReport final : public platform::ErrorReport {
 public:
  explicit HostErrorReport(const encoding::TerminalCodeset* terminal = nullptr) : terminal_(terminal) {}
  void report_system_error(const char* message, int error_number) override;
  void report_note(const char* message) override;

 private:
  void emit_message(const char* message);

  const encoding::TerminalCodeset* terminal_;
};

}  // namespace posix
