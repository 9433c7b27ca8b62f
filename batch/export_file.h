#pragma once
#include <string>

#include "encoding/cp932.h"
#include "platform/files.h"

namespace batch {

enum class Encoding { shift_jis, utf8 };
enum class Newline { crlf, lf };

// One exported document, gathered whole in memory: the system's Shift_JIS
// lines in the chosen encoding and line ends. It is written out at once,
// as a new file, when it is complete.
class ExportFile final : public platform::TextWriter {
 public:
  // A document is at most a floppy of text: room for most of them at once.
  ExportFile(Encoding encoding, Newline newline) : encoding_(encoding), newline_(newline) { content_.reserve(64 * 1024); }

  void write_string(const char* text) override;
  void flush() override {}
  bool failed() const override { return false; }
  // Ends the document: a lead byte still waiting for its trail is converted alone.
  bool close() override;

  const std::string& content() const { return content_; }
  long lines() const { return lines_; }
  long replaced() const { return replaced_; }  // bytes that became U+FFFD

 private:
  void put_line_end();
  // A decoded character, or U+FFFD (counted) for a byte that begins none.
  void put_character(const char* utf8, std::size_t length);

  Encoding encoding_;
  Newline newline_;
  encoding::Cp932Stream text_;
  std::string content_;
  long lines_ = 0;
  long replaced_ = 0;
};

// NAME.TXT, NAME~2.TXT, ...: the name for the n-th try, the number before the extension.
std::string numbered_name(const std::string& name, int try_number);

// The file name of document n in an export, in the system's encoding: the
// dialogue's default name, with every control byte made "_", and the
// document's number in front of a name that would be hidden or empty
// (".TXT" becomes "09.TXT").
std::string export_name(const char* slot, int document);

}  // namespace batch
