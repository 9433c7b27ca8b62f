#pragma once
#include <string>

#include "encoding/file_text.h"
#include "platform/files.h"

namespace batch {

using Encoding = encoding::FileEncoding;
using Newline = encoding::LineEnd;

// One exported document, gathered whole in memory: the system's Shift_JIS
// lines in the chosen encoding and line ends. It is written out at once,
// as a new file, when it is complete.
class ExportFile final : public platform::TextWriter {
 public:
  // A document is at most a floppy of text: room for most of them at once.
  ExportFile(Encoding encoding, Newline newline) : text_(encoding, newline) { content_.reserve(64 * 1024); }

  void write_string(const char* text) override { text_.convert(text, content_); }
  void flush() override {}
  bool failed() const override { return false; }
  // Ends the document: a lead byte still waiting for its trail is converted alone.
  bool close() override {
    text_.finish(content_);
    return true;
  }

  // Gives back the room reserved beyond the document: a disk's documents are held together while they are written.
  void give_back_spare_room() { content_.shrink_to_fit(); }

  const std::string& content() const { return content_; }
  long lines() const { return text_.lines(); }
  long replaced() const { return text_.replaced(); }  // bytes that became U+FFFD

 private:
  encoding::FileText text_;
  std::string content_;
};

// NAME.TXT, NAME~2.TXT, ...: the name for the n-th try, the number before the extension.
std::string numbered_name(const std::string& name, int try_number);

// The file name of document n in an export, in the system's encoding: the
// dialogue's default name, with every control byte made "_", and the
// document's number in front of a name that would be hidden or empty
// (".TXT" becomes "09.TXT").
std::string export_name(const char* slot, int document);

}  // namespace batch
