#pragma once
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/memory_text_reader.h"

namespace platform {

// Where the code table comes from: the file of a host path, opened when the conversion first needs it, or the
// bytes a face already read whole, so that the table it summed and checked is the table that converts.
class CodeTableSource {
 public:
  // path: the host's own path of the file, as the user gave it; the messages name the table so.
  CodeTableSource(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}

  const char* name() const { return path_.c_str(); }
  // The file's bytes, read whole: from now on they are the table, and the file is not opened again.
  void hold(std::string bytes) {
    held_ = std::move(bytes);
    holding_ = true;
  }
  // The table for reading, or nullptr with the system error number when the file cannot be opened.
  TextReader* open(int& error) {
    if (!holding_) return files_.open_path_for_reading(path_.c_str(), error);
    held_reader_.attach(held_);
    return &held_reader_;
  }
  // 0 when the table can be read, or the system error number that reading the file would meet.
  int read_error() { return holding_ ? 0 : files_.path_read_error(path_.c_str()); }

 private:
  FileSystem& files_;
  std::string path_;
  std::string held_;
  bool holding_ = false;
  MemoryTextReader held_reader_;
};

}  // namespace platform
