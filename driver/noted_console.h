#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/termination.h"

namespace driver {

// Lines of the error stream that the dialogue's screen wipes as it is drawn again (a board read's summary, which
// the menu clears away): said again once the screen waits for an answer, below what it shows.
class PendingNotes {
 public:
  void add(const std::string& line) { lines_.push_back(line); }
  void say(platform::ErrorReport& errors) {
    for (const std::string& line : lines_) errors.report_note(line.c_str());
    lines_.clear();
  }

 private:
  std::vector<std::string> lines_;
};

// The console, with the notes pending said before each key or answer is read. Its output stays the console's own.
class NotedConsole final : public platform::Console {
 public:
  NotedConsole(platform::Console& console, PendingNotes& notes, platform::ErrorReport& errors)
      : console_(console), notes_(notes), errors_(errors) {}
  void write(const char* bytes, std::size_t length) override { console_.write(bytes, length); }
  void write_name(const char* bytes, std::size_t length) override { console_.write_name(bytes, length); }
  void read_key() override {
    notes_.say(errors_);
    console_.read_key();
  }
  platform::LineRead read_line(char* line, std::size_t capacity) override {
    notes_.say(errors_);
    return console_.read_line(line, capacity);
  }

 private:
  platform::Console& console_;
  PendingNotes& notes_;
  platform::ErrorReport& errors_;
};

}  // namespace driver
