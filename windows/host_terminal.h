#pragma once
#include "platform/termination.h"

namespace windows {

// The console as the program finds it, and as it leaves it: VT sequences (Windows 10 and later) and UTF-8 on
// while the program runs, the modes and code pages it had put back at the end.
class ConsoleGuard final : public platform::RestorableTerminal {
 public:
  ConsoleGuard();
  ~ConsoleGuard() override { restore(); }
  void restore() override;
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

}  // namespace windows
