#pragma once
#include <cstddef>
#include <mutex>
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
  // cursor otherwise), written at the end before the modes, where the console takes VT sequences.
  void set_farewell(const char* sequence) { farewell_ = sequence; }
  bool input_is_console() const { return input_console_; }
  bool output_is_console() const { return output_.console; }
  // True when standard output, or standard error, is a console that takes VT sequences.
  bool vt_output() const { return output_.vt; }
  bool vt_error() const { return error_.vt; }

 private:
  // A standard stream that is a console, as it was found.
  struct Screen {
    void* handle = nullptr;
    bool console = false;
    bool vt = false;
    unsigned long mode = 0;
    unsigned short attributes = 0;  // the colours a console without VT sequences is given back
    unsigned long cursor_size = 0;
    bool cursor_visible = true;
    bool drawn = false;  // its attributes and cursor were read, to be put back
  };
  static Screen take(void* handle);
  static void give_back(const Screen& screen);
  Screen output_, error_;
  void* input_;
  unsigned long input_mode_ = 0;
  unsigned output_code_page_, input_code_page_;
  bool input_console_ = false, restored_ = false;
  const char* farewell_ = nullptr;
};

// The PC-9801 console on a console without VT sequences (Windows before 10, or Windows 10's legacy console): the
// renderer's few sequences (a clear, the cursor shown, hidden, saved and restored, three colours) done through the
// console's own calls, and its text written as UTF-16 through the sink.
class LegacyConsoleSink final : public encoding::ConsoleSink {
 public:
  explicit LegacyConsoleSink(HandleSink& text);
  void emit(const char* bytes, std::size_t length) override;

  // What a piece of the renderer's output asks of the console.
  struct Step {
    enum class Kind { text, clear, home, show_cursor, hide_cursor, save_cursor, restore_cursor, colour } kind;
    std::string text;  // of a text step
    int colour = 0;    // of a colour step: 0 the console's own, else 31 red, 36 cyan, 37 white
  };
  // The steps of the bytes, after what was pending from the last ones; a sequence cut by their end is left pending.
  // A sequence the renderer never writes is dropped.
  static std::vector<Step> steps_of(std::string& pending, const char* bytes, std::size_t length);

 private:
  void take(const Step& step);
  HandleSink& text_;
  void* handle_;
  unsigned short attributes_ = 0x07;
  short saved_column_ = 0, saved_row_ = 0;
  std::string pending_;
};

// The dialogue's console: output through the sink, answers read from the console (lines of UTF-16, made the
// system's Shift_JIS) or from a pipe (the bytes as they come).
class HostConsole final : public Console {
 public:
  // Names read off a floppy go to names, when it is given, made inert text of the console's own (UTF-8), past
  // the output's renderer; to the output as the system's bytes otherwise.
  HostConsole(ConsoleGuard& console, encoding::ConsoleSink& output, encoding::ConsoleSink* names)
      : console_(console), output_(output), names_(names) {}
  void write(const char* bytes, std::size_t length) override;
  void write_name(const char* bytes, std::size_t length) override;
  void read_key() override;
  LineRead read_line(char* line, std::size_t capacity) override;

 private:
  bool fill();
  ConsoleGuard& console_;
  encoding::ConsoleSink& output_;
  encoding::ConsoleSink* names_;
  std::string input_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// Ends the program: files closed (one being written dropped), the output flushed, the console as it was.
class HostTermination final : public RunTermination {
 public:
  HostTermination(HostFileSystem& files, ConsoleGuard& console) : files_(files), console_(console) {}

 private:
  void finish(int status) override;
  HostFileSystem& files_;
  ConsoleGuard& console_;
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
// While the lock is held, an interrupt waits to end the program: what is made and registered meanwhile (a file
// being written) is registered before the end can come. Once an interrupt has begun the end, it waits for that.
std::unique_lock<std::recursive_mutex> interrupts_held_off();

}  // namespace platform
