#pragma once
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "encoding/file_text.h"
#include "encoding/host_text_files.h"
#include "encoding/pending_text_writer.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace posix {

class HostTextReader final : public platform::TextReader {
 public:
  void attach(std::FILE* file);
  bool in_use() const { return file_ != nullptr; }
  void read_line(char* line, int size) override;
  bool at_end() const override { return at_end_; }
  bool has_error() const override { return has_error_; }
  int error_number() const override { return error_number_; }
  void close() override;

 private:
  std::FILE* file_ = nullptr;
  bool at_end_ = false;
  bool has_error_ = false;
  int error_number_ = 0;
};

// A pending file's text, beside the target's folder, held open by its descriptor until the text is placed.
class HostTextWriter final : public encoding::PendingTextWriter {
 public:
  ~HostTextWriter() override { discard(); }
  // The text goes out in that encoding and with those line ends.
  void attach(int folder, std::unique_ptr<platform::PendingFile> file, std::string name,
              encoding::FileEncoding encoding, encoding::LineEnd line_end) {
    folder_ = folder;
    start(std::move(file), std::move(name), encoding, line_end);
  }

 private:
  void release() override;
  int folder_ = -1;
};

// Names that the system gives in its own encoding, made into host names.
class FileNameTranslation {
 public:
  virtual ~FileNameTranslation() = default;
  // Writes the host name into host_name (capacity bytes, zero-terminated).
  virtual void to_host(const char* name, char* host_name, std::size_t capacity) = 0;
};

// The host file system, with a fixed pool of open files that termination closes.
class HostFileSystem final : public encoding::HostTextFiles<HostTextReader, HostTextWriter> {
 public:
  explicit HostFileSystem(FileNameTranslation* names = nullptr) : names_(names) {}
  platform::TextReader* open_path_for_reading(const char* host_path, int& error) override;
  platform::TextWriter* create_for_writing(const char* name, int& error) override;
  bool would_replace(const char* name) override;
  // 0 when the file of that path can be read, or the system error number that an open would meet.
  int path_read_error(const char* host_path) override;

 private:
  const char* host_name(const char* name);

  FileNameTranslation* names_;
  char host_name_[1024] = {};
};

// The date and time now in UTC, as a record of files written says it: "2026-12-20T20:30:00Z".
std::string utc_date_now();
// The calendar of that time in the system's time zone: a board's capture is named by it.
bool local_calendar(std::time_t time, std::tm& calendar);

}  // namespace posix
