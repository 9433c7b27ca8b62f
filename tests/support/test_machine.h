#pragma once
// The whole system on fakes of every platform service.
#include <memory>
#include <string>

#include "driver/program.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_disk_bios.h"
#include "tests/fakes/fake_files.h"
#include "tools/floppy_builder.h"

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

// A directory entry (index 0 to 7 of its sector): name bytes and start position.
inline void put_entry(std::vector<std::uint8_t>& sector, int index, const std::string& name, int start) {
  fixture::write_directory_entry(sector.data(), index, name, static_cast<std::uint16_t>(start));
}

}  // namespace testing_support
