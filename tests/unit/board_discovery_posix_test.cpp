// A flux board plugged in, as the POSIX host finds it: by the USB IDs the kernel shows of its terminals; and a
// board's name and capture among the host's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "boards/board_session.h"
#include "posix/serial_port.h"
#include "tests/support/host_disks.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FluxBoards, AreFoundByTheirUsbIds) {
  testing_support::TempDir sysfs;
  auto add = [&](const std::string& tty, const std::string& vendor, const std::string& product) {
    const std::filesystem::path usb = sysfs.path() / "devices" / tty;
    std::filesystem::create_directories(usb / "interface");
    std::ofstream(usb / "idVendor") << vendor << "\n";
    std::ofstream(usb / "idProduct") << product << "\n";
    std::filesystem::create_directories(sysfs.path() / "class" / tty);
    std::filesystem::create_directory_symlink(usb / "interface", sysfs.path() / "class" / tty / "device");
  };
  add("ttyACM10", "1209", "4d69");
  add("ttyACM2", "1209", "4d69");
  add("ttyACM0", "2341", "0043");  // an Arduino
  add("ttyUSB0", "1209", "4d69");  // not a CDC-ACM device name
  EXPECT_EQ(posix::find_flux_boards((sysfs.path() / "class").string(), "/dev"),
            (std::vector<std::string>{"/dev/ttyACM2", "/dev/ttyACM10"}));
  EXPECT_TRUE(posix::find_flux_boards((sysfs.path() / "none").string(), "/dev").empty());
}

// Whatever stands under a name, a link that points nowhere too, keeps the name from a board: a capture is never
// written through a link.
TEST(BoardNames, AreBoardsOnlyWhereNothingHasTheName) {
  testing_support::TempDir dir;
  dir.write("gw:file", "an image");
  std::filesystem::create_directory(dir.path() / "gw:folder");
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "gw:dangling");
  std::filesystem::create_directory_symlink(dir.path() / "gw:folder", dir.path() / "gw:to-folder");
  const testing_support::InDirectory in(dir.path());
  struct Case {
    const char* name;
    bool board;
  };
  const Case cases[] = {{"gw:file", false},   {"gw:folder", false}, {"gw:dangling", false}, {"gw:to-folder", false},
                        {"gw:missing", true}, {"gw", true},         {"gwfile", false}};
  testing_support::HostDisks disks;
  const std::unique_ptr<boards::BoardSystem> system = disks.boards();
  for (const Case& c : cases) EXPECT_EQ(boards::names_a_board(c.name, *system), c.board) << c.name;
}

// A backslash is a character of a name here, not a separator as on Windows.
TEST(BoardCaptures, AreNamedAfterTheLastSlash) {
  testing_support::HostDisks disks;
  const std::unique_ptr<boards::BoardSystem> system = disks.boards();
  const std::pair<const char*, std::size_t> cases[] = {
      {"floppy", 0}, {"box/floppy", 4}, {"box\\floppy", 0}, {"/floppy", 1}, {"a/box\\floppy", 2}};
  for (const auto& [path, start] : cases) EXPECT_EQ(system->name_start(path), start) << path;
}

}  // namespace
