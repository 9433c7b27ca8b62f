#pragma once
// The whole system on fakes of every platform service.
#include <memory>
#include <string>

#include "driver/program.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_disk_bios.h"
#include "platform/fake/fake_files.h"

namespace testing_support {

struct TestMachine {
  platform::FakeDiskBios bios;
  platform::FakeConsole console;
  platform::FakeClock clock;
  platform::FakeFileSystem files;
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  platform::Platform platform{bios, console, clock, files, errors, termination};
  std::unique_ptr<driver::Program> program = std::make_unique<driver::Program>(platform);

  // Runs the program until it ends; returns its exit status.
  int run() {
    try {
      program->run();
    } catch (const platform::ProgramEnded& ended) {
      return ended.status;
    }
  }
  // An empty code table, so that conversions need no file.
  void give_empty_code_table() { files.add_file("MOJITAB.FIL", {{"", true, 0}}); }
};

// A directory entry: name bytes and start position.
inline void put_entry(std::vector<std::uint8_t>& sector, int index, const std::string& name, int start) {
  std::uint8_t* entry = sector.data() + index * 32;
  for (int i = 0; i < 8; ++i) entry[i] = i < static_cast<int>(name.size()) ? name[i] : 0;
  entry[0x12] = static_cast<std::uint8_t>(start >> 8);
  entry[0x13] = static_cast<std::uint8_t>(start & 0xFF);
}

}  // namespace testing_support
