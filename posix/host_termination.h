#pragma once
#include <string>

#include "encoding/terminal_text.h"
#include "platform/termination.h"
#include "posix/host_files.h"
#include "posix/host_terminal.h"

namespace platform {

class HostTermination final : public Termination {
 public:
  HostTermination(HostFileSystem& files, TerminalGuard& terminal) : files_(files), terminal_(terminal) {}
  // A line for standard error when the program ends with that status, after all it wrote.
  void say_at_end(int status, std::string line) {
    parting_status_ = status;
    parting_line_ = std::move(line);
  }
  // A failure the system does not see (a board's capture not kept): the run ends with that status where it
  // would have ended with 0.
  void fail_at_end(int status) { failure_status_ = status; }

 private:
  void finish(int status) override;
  HostFileSystem& files_;
  TerminalGuard& terminal_;
  int parting_status_ = -1;
  int failure_status_ = 0;
  std::string parting_line_;
};

// Writes out and closes standard output; false with the error number when
// what was written to it did not all arrive (a full disk, a closed pipe).
bool standard_output_written(int& error);

// The report on standard error, with text-mode line ends like every console text.
// On a terminal the message is shown inert: it may name a file the user gave.
class HostErrorReport final : public ErrorReport {
 public:
  explicit HostErrorReport(const encoding::TerminalCodeset* terminal = nullptr) : terminal_(terminal) {}
  void report_system_error(const char* message, int error_number) override;
  void report_note(const char* message) override;

 private:
  void emit_message(const char* message);

  const encoding::TerminalCodeset* terminal_;
};

}  // namespace platform
