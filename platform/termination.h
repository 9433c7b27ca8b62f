#pragma once
#include <cstdlib>

namespace platform {

// The only way the program ends: every open file is written out and closed,
// standard output flushed, the terminal restored, and the low 8 bits of the
// status become the exit code.
class Termination {
 public:
  virtual ~Termination() = default;
  [[noreturn]] void end_program(int status) {
    finish(status);
    std::abort();  // finish never returns; a platform that did would be broken
  }

 protected:
  virtual void finish(int status) = 0;
};

// The system error report on the standard error stream:
// the message, ": ", the system's text for the error number, a line feed.
class ErrorReport {
 public:
  virtual ~ErrorReport() = default;
  virtual void report_system_error(const char* message, int error_number) = 0;
  // A line of its own on the standard error stream: the message and a line feed.
  virtual void report_note(const char* message) = 0;
};

}  // namespace platform
