#pragma once
#include <string>

#include "encoding/cp932.h"

namespace encoding {

enum class FileEncoding { shift_jis, utf8 };
enum class LineEnd { crlf, lf };

// The system's Shift_JIS text, line by line, in the encoding and with the
// line ends chosen for a file. A character may be split between two calls.
class FileText {
 public:
  FileText(FileEncoding encoding, LineEnd line_end) : encoding_(encoding), line_end_(line_end) {}

  // Appends the text, converted, to out.
  void convert(const char* text, std::string& out);
  // The end of the text: a lead byte still waiting for its trail is converted alone.
  void finish(std::string& out);

  long lines() const { return lines_; }
  long replaced() const { return replaced_; }  // bytes that became U+FFFD

 private:
  void put_line_end(std::string& out);
  // A decoded character, or U+FFFD (counted) for a byte that begins none.
  void put_character(const char* utf8, std::size_t length, std::string& out);

  FileEncoding encoding_;
  LineEnd line_end_;
  Cp932Stream text_;
  long lines_ = 0;
  long replaced_ = 0;
};

}  // namespace encoding
