#pragma once
// Test fake: a console with scripted answer lines that records every byte written.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {

class FakeConsole final : public Console {
 public:
  explicit FakeConsole(std::deque<std::string> lines = {}) : lines_(std::move(lines)) {}
  void add_line(const std::string& line) { lines_.push_back(line); }

  void write(const char* bytes, std::size_t length) override { output.append(bytes, length); }
  void write_name(const char* bytes, std::size_t length) override {
    output.append(bytes, length);
    names.emplace_back(bytes, length);
  }
  void read_key() override { ++keys_read; }
  LineRead read_line(char* line, std::size_t capacity) override {
    ++lines_read;
    if (before_each_line) before_each_line(lines_read);
    if (lines_.empty()) {
      line[0] = 0;
      return LineRead::end_of_input;
    }
    const std::string next = lines_.front().substr(0, capacity - 1);
    lines_.pop_front();
    next.copy(line, next.size());
    line[next.size()] = 0;
    return LineRead::line;
  }

  // Called before the n-th line is read, to change the machine under the program's feet.
  std::function<void(int)> before_each_line;
  std::string output;
  std::vector<std::string> names;  // what went out as names, in order
  int keys_read = 0;
  int lines_read = 0;

 private:
  std::deque<std::string> lines_;
};

}  // namespace platform
