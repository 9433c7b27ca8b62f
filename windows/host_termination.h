#pragma once
#include "platform/termination.h"
#include "windows/host_files.h"
#include "windows/host_terminal.h"

namespace windows {

// Ends the program: files closed (one being written dropped), the output flushed, the console as it was.
class HostTermination final : public platform::RunTermination {
 public:
  HostTermination(HostFileSystem& files, ConsoleGuard& console) : files_(files), console_(console) {}

 private:
  void finish(int status) override;
  HostFileSystem& files_;
  ConsoleGuard& console_;
};

// The report of a system error on standard error.
class HostErrorReport final : public platform::ErrorReport {
 public:
  void report_system_error(const char* message, int error_number) override;
  void report_note(const char* message) override;
};

}  // namespace windows
