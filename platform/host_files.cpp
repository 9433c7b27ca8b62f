/*
 * Reads and writes text files through stdio in binary mode and does the line-end and 1Ah handling
 * itself. HostFileSystem lends readers and writers from two fixed pools; a slot is free while its
 * file pointer is null, so close is what gives it back, and callers do not delete what they
 * receive. End and error flags stay set until the slot is attached to another file.
 */
#include "platform/host_files.h"

#include <cerrno>
#include <cstring>

#include "platform/text_mode.h"

namespace platform {

void HostTextReader::attach(std::FILE* file) {
  file_ = file;
  at_end_ = false;
  has_error_ = false;
  error_number_ = 0;
}

void HostTextReader::read_line(char* line, int size) {
  int length = 0;
  while (length < size - 1 && !at_end_ && !has_error_) {
    // Cleared so that the number kept below comes from this read and not from an earlier call.
    errno = 0;
    const int byte = std::getc(file_);
    if (byte == EOF) {
      if (std::ferror(file_)) {
        has_error_ = true;
        error_number_ = errno;
      } else {
        at_end_ = true;
      }
      break;
    }
    // A dropped carriage return takes no room: "ab", CR, LF fits a size of 4 as "ab" and the line
    // feed.
    if (byte == '\r') continue;
    if (byte == 0x1A) {  // the end of a text file
      // Later calls stop at this flag and return an empty string. It can be set while the line
      // still holds text, as after a last line with no line feed.
      at_end_ = true;
      break;
    }
    line[length++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  line[length] = 0;
}

void HostTextReader::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void HostTextWriter::attach(std::FILE* file) {
  file_ = file;
  failed_ = false;
}

void HostTextWriter::note(bool ok) {
  if (!ok) failed_ = true;
}

void HostTextWriter::write_string(const char* text) {
  split_at_line_feeds(
      text, std::strlen(text),
      [this](const char* bytes, std::size_t length) { note(std::fwrite(bytes, 1, length, file_) == length); },
      [this] { note(std::fwrite("\r\n", 1, 2, file_) == 2); });
}

void HostTextWriter::flush() { note(std::fflush(file_) == 0); }

bool HostTextWriter::close() {
  if (file_ == nullptr) return true;
  const bool closed = std::fclose(file_) == 0;
  // The stream is gone even when fclose fails, so the slot is freed either way.
  file_ = nullptr;
  return closed && !failed_;
}

// The result may point into host_name_, which the next call overwrites, so it has to be used at
// once. A redirected path is already a host name and skips translation.
const char* HostFileSystem::host_name(const char* name) {
  if (!redirected_name_.empty() && redirected_name_ == name) return redirected_path_.c_str();
  if (names_ == nullptr) return name;
  names_->to_host(name, host_name_, sizeof host_name_);
  return host_name_;
}

TextReader* HostFileSystem::open_for_reading(const char* name, int& error) {
  for (HostTextReader& reader : readers_) {
    if (reader.in_use()) continue;
    std::FILE* file = std::fopen(host_name(name), "rb");
    if (file == nullptr) {
      error = errno;
      return nullptr;
    }
    reader.attach(file);
    return &reader;
  }
  // All four readers are in use; writers are counted separately.
  error = EMFILE;
  return nullptr;
}

TextWriter* HostFileSystem::create_for_writing(const char* name, int& error) {
  for (HostTextWriter& writer : writers_) {
    if (writer.in_use()) continue;
    std::FILE* file = std::fopen(host_name(name), "wb");
    if (file == nullptr) {
      error = errno;
      return nullptr;
    }
    writer.attach(file);
    return &writer;
  }
  error = EMFILE;
  return nullptr;
}

void HostFileSystem::close_all() {
  for (HostTextReader& reader : readers_) reader.close();
  for (HostTextWriter& writer : writers_) writer.close();
}

}  // namespace platform
