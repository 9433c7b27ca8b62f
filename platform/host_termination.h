#pragma once
#include "platform/host_files.h"
#include "platform/host_terminal.h"
#include "platform/termination.h"

namespace platform {

class HostTermination final : public Termination {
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
class HostErrorReport final : public ErrorReport {
 public:
  void report_system_error(const char* message, int error_number) override;
};

}  // namespace platform
