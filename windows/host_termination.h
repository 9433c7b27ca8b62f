#pragma once
#include <string>

#include "platform/termination.h"

namespace windows {

// The parting line, on standard error after what the C streams hold; and the end of the process, with that exit
// code.
void say_last(const std::string& line);
void exit_program(int code);

// The report of a system error on standard error.
class HostErrorReport final : public platform::ErrorReport {
 public:
  void report_system_error(const char* message, int error_number) override;
  void report_note(const char* message) override;
};

}  // namespace windows
