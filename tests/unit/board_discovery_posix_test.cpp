// A flux board plugged in, as the POSIX host finds it: by the USB IDs the kernel shows of its terminals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "posix/serial_port.h"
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

}  // namespace
