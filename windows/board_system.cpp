#include "windows/board_system.h"

#include <windows.h>

#include <ctime>

#include "encoding/terminal_text.h"
#include "windows/host_cleanup.h"
#include "windows/host_folders.h"
#include "windows/host_paths.h"
#include "windows/serial_port.h"
#include "windows/wide_text.h"

namespace windows {

std::vector<std::string> HostBoardSystem::plugged_in_boards() { return find_flux_boards(); }

std::unique_ptr<platform::SerialLink> HostBoardSystem::open_line(const std::string& device, std::string& reason) {
  return SerialPort::open(device, reason);
}

bool HostBoardSystem::exists(const std::string& path) {
  return GetFileAttributesW(windows_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HostBoardSystem::read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) {
  std::string held;
  int error = 0;
  if (!read_file_bytes(windows_path(path), most_bytes, held, error)) return false;
  bytes.assign(held.begin(), held.end());
  return true;
}

std::unique_ptr<platform::Folder> HostBoardSystem::open_folder(const std::string& path, int& error) {
  return open_existing_folder(path, error);
}

std::size_t HostBoardSystem::name_start(const std::string& path) const {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string HostBoardSystem::sha256(const std::vector<std::uint8_t>& bytes) {
  return sha256_of(bytes.data(), bytes.size());
}

std::string HostBoardSystem::local_time(const char* format) {
  char stamp[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  std::strftime(stamp, sizeof stamp, format, &local);
  return stamp;
}

bool HostBoardSystem::report_on_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void HostBoardSystem::terminal_size(int& columns, int& rows) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) return;
  columns = screen.srWindow.Right - screen.srWindow.Left + 1;
  rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
}

void HostBoardSystem::report(const std::string& bytes) { error_.emit(bytes.data(), bytes.size()); }

std::string HostBoardSystem::shown(const std::string& line) {
  return encoding::inert_host_text(line, encoding::TerminalCodeset::utf8);
}

void HostBoardSystem::hold_stops() { hold_interrupts(); }

void HostBoardSystem::release_stops() { release_interrupts(); }

}  // namespace windows
