#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "encoding/console_sink.h"
#include "platform/console.h"
#include "windows/host_terminal.h"

namespace windows {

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
std::unique_ptr<platform::Console> host_console(ConsoleGuard& console, encoding::ConsoleSink& output,
                                                encoding::ConsoleSink* names);

}  // namespace windows
