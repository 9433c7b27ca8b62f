#pragma once
#include <cstddef>
#include <string>
#include <utility>

#include "platform/files.h"

namespace platform {

// A text file's bytes held whole, read line by line as a host reads a file in text mode: carriage returns are
// dropped and the byte 1Ah ends the file.
class MemoryTextReader final : public TextReader {
 public:
  void attach(std::string bytes) {
    bytes_ = std::move(bytes);
    at_ = 0;
    ended_ = false;
    open_ = true;
  }
  bool in_use() const { return open_; }
  void read_line(char* line, int size) override {
    int length = 0;
    while (length < size - 1 && !ended_) {
      // The end is met as a read meets it: a line ended by its line feed leaves the end for the next read.
      if (at_ >= bytes_.size()) {
        ended_ = true;
        break;
      }
      const char byte = bytes_[at_++];
      if (byte == '\r') continue;
      if (byte == 0x1A) {  // the end of a text file
        ended_ = true;
        break;
      }
      line[length++] = byte;
      if (byte == '\n') break;
    }
    line[length] = 0;
  }
  bool at_end() const override { return ended_; }
  bool has_error() const override { return false; }
  int error_number() const override { return 0; }
  void close() override { open_ = false; }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
  bool ended_ = false;
  bool open_ = false;
};

}  // namespace platform
