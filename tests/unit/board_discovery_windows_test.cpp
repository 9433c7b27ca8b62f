// A flux board plugged in, as the Windows host finds and names it: by the hardware IDs of the ports present, and
// by its COM port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/host_paths.h"
#include "windows/serial_port.h"

namespace {

struct HardwareIdsCase {
  const char* what;
  std::wstring ids;  // as the registry holds them: each ended by a zero, one more at the end
  bool board;
};

TEST(FluxBoards, AreKnownByTheirHardwareIds) {
  using namespace std::string_literals;
  const HardwareIdsCase cases[] = {
      {"with its revision", L"USB\\VID_1209&PID_4D69&REV_0100\0USB\\VID_1209&PID_4D69\0\0"s, true},
      {"in small letters", L"usb\\vid_1209&pid_4d69\0\0"s, true},
      {"named second", L"USB\\Class_02\0USB\\VID_1209&PID_4D69\0\0"s, true},
      {"another product of the vendor", L"USB\\VID_1209&PID_4D690\0\0"s, false},
      {"an Arduino", L"USB\\VID_2341&PID_0043&REV_0001\0\0"s, false},
      {"a port of the machine", L"ACPI\\PNP0501\0*PNP0501\0\0"s, false},
      {"nothing", L"\0"s, false},
      {"a list cut short", L"USB\\VID_1209&PID_4D6"s, false},
  };
  for (const HardwareIdsCase& c : cases) EXPECT_EQ(windows::names_a_flux_board(c.ids), c.board) << c.what;
}

TEST(FluxBoards, AreOrderedByTheirPortsNumbers) {
  std::vector<std::string> ports = {"COM10", "COM3", "COM2", "COM21"};
  windows::sort_ports(ports);
  EXPECT_EQ(ports, (std::vector<std::string>{"COM2", "COM3", "COM10", "COM21"}));
}

TEST(ComPorts, AreOpenedByTheirDevicePaths) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"COM5", L"\\\\.\\COM5"},
      {"com12", L"\\\\.\\com12"},
      {"\\\\.\\COM3", L"\\\\.\\COM3"},
      {"COM", L""},
      {"COM5x", L""},
      {"COM0", L""},
      {"C:\\disk.scp", L""},
      {"\\\\.\\A:", L""},
      {"\\\\.\\PhysicalDrive0", L""},
      {"COM99999999999", L""},
  };
  for (const auto& [device, path] : cases) EXPECT_EQ(windows::serial_port_path(device), path) << device;
}

TEST(BoardCaptures, AreNamedAfterEitherSeparator) {
  const std::unique_ptr<images::DiskHost> paths = windows::host_paths();
  const std::pair<const char*, std::size_t> cases[] = {
      {"floppy", 0}, {"box\\floppy", 4}, {"box/floppy", 4}, {"C:\\box/in\\floppy", 10}};
  for (const auto& [path, start] : cases) EXPECT_EQ(paths->name_start(path), start) << path;
}

}  // namespace
