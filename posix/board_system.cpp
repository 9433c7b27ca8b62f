#include "posix/board_system.h"

#include <sys/stat.h>

#include <ctime>

#include "encoding/terminal_text.h"
#include "posix/host_console.h"
#include "posix/host_folders.h"
#include "posix/host_locale.h"
#include "posix/host_paths.h"
#include "posix/host_terminal.h"
#include "posix/serial_port.h"

namespace posix {

std::vector<std::string> HostBoardSystem::plugged_in_boards() { return find_flux_boards(); }

std::unique_ptr<platform::SerialLink> HostBoardSystem::open_line(const std::string& device, std::string& reason) {
  return SerialPort::open(device, reason);
}

bool HostBoardSystem::exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool HostBoardSystem::read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) {
  std::string reason;
  return read_whole_file(path, most_bytes, true, bytes, reason);
}

std::unique_ptr<platform::Folder> HostBoardSystem::open_folder(const std::string& path, int& error) {
  return open_existing_folder(path, error);
}

std::size_t HostBoardSystem::name_start(const std::string& path) const {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string HostBoardSystem::sha256(const std::vector<std::uint8_t>& bytes) {
  return sha256_of(bytes.data(), bytes.size());
}

std::string HostBoardSystem::local_time(const char* format) {
  char stamp[64];
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, format, &local);
  return stamp;
}

bool HostBoardSystem::report_on_terminal() { return is_terminal(standard_error); }

void HostBoardSystem::terminal_size(int& columns, int& rows) { posix::terminal_size(standard_error, columns, rows); }

void HostBoardSystem::report(const std::string& bytes) {
  DescriptorSink(standard_error).emit(bytes.data(), bytes.size());
}

std::string HostBoardSystem::shown(const std::string& line) {
  if (!codeset_known_) codeset_ = host_codeset();
  codeset_known_ = true;
  return encoding::inert_host_text(line, codeset_);
}

void HostBoardSystem::hold_stops() { TerminalGuard::hold_stop_signals(); }

void HostBoardSystem::release_stops() { TerminalGuard::release_stop_signals(); }

}  // namespace posix
