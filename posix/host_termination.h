#pragma once
#include <string>

#include "encoding/terminal_text.h"
#include "platform/termination.h"

namespace posix {

// The parting line, on standard error as it is; and the end of the process, with that exit code.
void say_last(const std::string& line);
void exit_program(int code);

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
