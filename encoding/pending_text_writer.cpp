/*
 * Converts text into a pending file and asks for it to take the target's place only if no write
 * has failed. A round runs from start through write_string to close or discard.
 */
#include "encoding/pending_text_writer.h"

namespace encoding {

void PendingTextWriter::start(std::unique_ptr<platform::PendingFile> file, std::string name, FileEncoding encoding,
                              LineEnd line_end) {
  file_ = std::move(file);
  name_ = std::move(name);
  failed_ = false;
  text_.emplace(encoding, line_end);
}

void PendingTextWriter::put(const char* bytes, std::size_t length) {
  int error = 0;
  // The first failure sticks: later text is not written, and close does not place the file.
  if (!failed_ && !file_->write(bytes, length, error)) failed_ = true;
}

void PendingTextWriter::write_string(const char* text) {
  converted_.clear();
  text_->convert(text, converted_);
  put(converted_.data(), converted_.size());
}

bool PendingTextWriter::close() {
  if (file_ == nullptr) return true;
  converted_.clear();
  text_->finish(converted_);
  if (!converted_.empty()) put(converted_.data(), converted_.size());
  int error = 0;
  const bool placed = !failed_ && file_->place_replacing(name_, error);
  discard();
  return placed;
}

void PendingTextWriter::discard() {
  // The file goes before release(), which lets go of what the host keeps for it.
  file_.reset();
  release();
}

}  // namespace encoding
