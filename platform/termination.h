#pragma once
#include <cstdlib>
#include <string>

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

// The end of a run as a host makes it, with what is kept for the end: a line to say after all the run wrote, and a
// failure the system does not see.
class RunTermination : public Termination {
 public:
  // A line for standard error when the run ends with that status.
  void say_at_end(int status, std::string line) {
    parting_status_ = status;
    parting_line_ = std::move(line);
  }
  // A failure the system does not see (a board's capture not kept): the run ends with that status where it
  // would have ended with 0.
  void fail_at_end(int status) { failure_status_ = status; }

 protected:
  // The status the run ends with, for the status it was ended with.
  int final_status(int status) const { return status == 0 ? failure_status_ : status; }
  // What is said at the end of a run of that status: "" for nothing.
  std::string parting_line(int status) const { return status == parting_status_ ? parting_line_ : std::string(); }

 private:
  int parting_status_ = -1;
  int failure_status_ = 0;
  std::string parting_line_;
};

// A terminal (or console) that the program changed, put back as it was at the end.
class RestorableTerminal {
 public:
  virtual ~RestorableTerminal() = default;
  virtual void restore() = 0;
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
