#pragma once
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "encoding/file_text.h"
#include "encoding/host_text_files.h"
#include "encoding/pending_text_writer.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/memory_text_reader.h"

namespace windows {

// A text file read whole at its opening, then line by line as the system asks.
using HostTextReader = platform::MemoryTextReader;

// A pending file's text, its folder kept until the text is placed.
class HostTextWriter final : public encoding::PendingTextWriter {
 public:
  ~HostTextWriter() override { discard(); }
  void attach(std::unique_ptr<platform::Folder> folder, std::unique_ptr<platform::PendingFile> file, std::string name,
              encoding::FileEncoding encoding, encoding::LineEnd line_end) {
    folder_ = std::move(folder);
    start(std::move(file), std::move(name), encoding, line_end);
  }

 private:
  void release() override { folder_.reset(); }
  std::unique_ptr<platform::Folder> folder_;
};

// The host file system through the wide API. The system names its files in Shift_JIS: they are made UTF-8, then
// wide, so that a Japanese name is the same name on Windows.
class HostFileSystem final : public encoding::HostTextFiles<HostTextReader, HostTextWriter> {
 public:
  platform::TextReader* open_path_for_reading(const char* utf8_path, int& error) override;
  platform::TextWriter* create_for_writing(const char* name, int& error) override;
  bool would_replace(const char* name) override;
  int path_read_error(const char* utf8_path) override;

 private:
  // The path of a system's name: UTF-8, in the current folder unless it names another.
  std::string host_path(const char* name) const;
};

// The date and time now in UTC, as a record of files written says it: "2026-12-20T20:30:00Z".
std::string utc_date_now();
// The calendar of that time in the system's time zone: a board's capture is named by it.
bool local_calendar(std::time_t time, std::tm& calendar);

}  // namespace windows
