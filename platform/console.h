#pragma once
#include <cstddef>

namespace platform {

enum class LineRead { line, end_of_input };

// The program's console: Shift_JIS bytes out (every line feed leaves as
// CR LF, nothing is buffered), keys and answer lines in.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(const char* bytes, std::size_t length) = 0;
  // Text that came from the floppy or from the keyboard (document names,
  // file names): the same bytes where the output is a file or a pipe, but
  // on a screen shown as text only, never obeyed as a control.
  virtual void write_name(const char* bytes, std::size_t length) = 0;
  // One key, without echo; its value is not needed by anyone.
  virtual void read_key() = 0;
  // One answer line: carriage returns dropped, the line feed not kept, a
  // line longer than capacity - 1 cut to fit; always zero-terminated.
  // end_of_input once the input has ended (end of a redirected input, or
  // 1Ah) with nothing read for this line.
  virtual LineRead read_line(char* line, std::size_t capacity) = 0;
};

}  // namespace platform
