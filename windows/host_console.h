#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "encoding/console_sink.h"
#include "encoding/terminal_text.h"
#include "platform/console.h"
#include "platform/termination.h"
#include "windows/host_files.h"

namespace platform {

// A standard stream as it is: a console is written UTF-16 through the wide API, so that Japanese shows whatever
// the console's code page; a file or a pipe gets the program's bytes exactly.
enum class StandardStream { output, error };
class HandleSink final : public encoding::ConsoleSink {
 public:
  explicit HandleSink(StandardStream which);
  void emit(const char* bytes, std::size_t length) override;
  bool is_console() const { return console_; }
  // Why a write failed (0: none did), as an error number.
  int first_error() const { return error_; }

 private:
  void* handle_;
  bool console_;
  int error_ = 0;
  std::string pending_;  // the start of a UTF-8 character cut by the end of a write
};

// The console as the program finds it, and as it leaves it: VT sequences (Windows 10 and later) and UTF-8 on
// while the program runs, the modes and code pages it had put back at the end.
class ConsoleGuard {
 public:
  ConsoleGuard();
  ~ConsoleGuard() { restore(); }
  void restore();
  // What puts the console's screen back as it was (the PC-9801 console's renderer leaves its attributes and its
  // cursor otherwise), written at the end before the modes.
  void set_farewell(const char* sequence) { farewell_ = sequence; }
  bool input_is_console() const { return input_console_; }
  bool output_is_console() const { return output_console_; }
  bool vt_output() const { return vt_; }

 private:
  void* output_;
  void* input_;
  unsigned long output_mode_ = 0, input_mode_ = 0;
  unsigned output_code_page_, input_code_page_;
  bool output_console_ = false, input_console_ = false, vt_ = false, restored_ = false;
  const char* farewell_ = nullptr;
};

// The dialogue's console: output through the sink, answers read from the console (lines of UTF-16, made the
// system's Shift_JIS) or from a pipe (the bytes as they come).
class HostConsole final : public Console {
 public:
  HostConsole(ConsoleGuard& console, encoding::ConsoleSink& output, bool inert_names)
      : console_(console), output_(output), inert_names_(inert_names) {}
  void write(const char* bytes, std::size_t length) override;
  void write_name(const char* bytes, std::size_t length) override;
  void read_key() override;
  LineRead read_line(char* line, std::size_t capacity) override;

 private:
  bool fill();
  ConsoleGuard& console_;
  encoding::ConsoleSink& output_;
  bool inert_names_;
  std::string input_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// Ends the program: files closed (one being written dropped), the output flushed, the console as it was.
class HostTermination final : public Termination {
 public:
  HostTermination(HostFileSystem& files, ConsoleGuard& console) : files_(files), console_(console) {}
  void say_at_end(int status, std::string line) {
    parting_status_ = status;
    parting_line_ = std::move(line);
  }
  void fail_at_end(int status) { failure_status_ = status; }

 private:
  void finish(int status) override;
  HostFileSystem& files_;
  ConsoleGuard& console_;
  int parting_status_ = -1;
  int failure_status_ = 0;
  std::string parting_line_;
};

// The report of a system error on standard error.
class HostErrorReport final : public ErrorReport {
 public:
  void report_system_error(const char* message, int error_number) override;
};

// The command line as Windows has it, in UTF-16, made UTF-8: every argument, the program's name first.
std::vector<std::string> command_line_arguments();

// Ctrl-C and the console's close: the program ends with the status a shell gives an interrupt (130), after the
// termination has closed its files and put the console back. Installed once, for the termination given.
void end_at_interrupt(Termination& termination);

// While held, Ctrl-C and Ctrl-Break are only noted, so that the work under way can stop its device and keep what
// it has; releasing then ends the program as the interrupt would have. A second one ends it at once, and so does
// the console's close, which Windows does not wait for.
void hold_interrupts();
bool interrupt_held();
void release_interrupts();
// What must be done before an interrupt ends the program (a board's line reset, which stops its drive); a ticket
// for forget_at_interrupt, or -1 when too many are registered.
int at_interrupt(void (*action)(void*), void* subject);
void forget_at_interrupt(int ticket);

}  // namespace platform
