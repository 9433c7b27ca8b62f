#pragma once
#include <cstdio>
#include <string>

#include "platform/termination.h"

namespace encoding {

// Ends the run on a host: files closed (one being written dropped), standard output flushed, the parting line
// said, the terminal as it was; then the host's own exit. The host gives its files (their close_all), how it says
// the line and how it exits.
template <class Files>
class HostTermination final : public platform::RunTermination {
 public:
  using Saying = void (*)(const std::string& line);
  using Exit = void (*)(int code);
  HostTermination(Files& files, platform::RestorableTerminal& terminal, Saying say, Exit exit)
      : files_(files), terminal_(terminal), say_(say), exit_(exit) {}

 private:
  void finish(int status) override {
    status = final_status(status);
    files_.close_all();
    std::fflush(stdout);
    say_(parting_line(status));
    terminal_.restore();
    exit_(status & 0xFF);
  }
  Files& files_;
  platform::RestorableTerminal& terminal_;
  Saying say_;
  Exit exit_;
};

}  // namespace encoding
