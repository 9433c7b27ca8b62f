#pragma once
#include <memory>
#include <optional>
#include <string>

#include "encoding/file_text.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace encoding {

// A text the system writes, converted to the file's encoding and line ends as it comes, into a pending file that
// takes the target's place when the text is closed whole; until then, and for good when it is dropped, the target
// keeps what it held. A host keeps beside it what the pending file needs (its folder).
class PendingTextWriter : public platform::TextWriter {
 public:
  bool in_use() const { return file_ != nullptr; }
  void write_string(const char* text) override;
  void flush() override {}  // every line is already in the system's hands
  bool failed() const override { return failed_; }
  bool close() override;
  // Drops what was written.
  void discard();

 protected:
  void start(std::unique_ptr<platform::PendingFile> file, std::string name, FileEncoding encoding, LineEnd line_end);
  // Lets go of what the host kept for the file, once it is placed or dropped.
  virtual void release() {}

 private:
  void put(const char* bytes, std::size_t length);
  std::unique_ptr<platform::PendingFile> file_;
  std::string name_;
  bool failed_ = false;
  std::optional<FileText> text_;
  std::string converted_;
};

}  // namespace encoding
