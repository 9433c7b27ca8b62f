/*
 * Answers what a board read asks of its Windows host: lines, folders and file bytes come from
 * shared helpers, while the picture and the stops go to the console. Reports pass through one
 * standard error sink that the object owns and that keeps state between calls. The stops are flags
 * of the whole process, so separate objects share them.
 */
#include "windows/board_system.h"

#include <windows.h>

#include <ctime>

#include "encoding/terminal_text.h"
#include "windows/host_cleanup.h"
#include "windows/host_console.h"
#include "windows/host_folders.h"
#include "windows/host_paths.h"
#include "windows/serial_port.h"
#include "windows/wide_text.h"

namespace windows {
namespace {

class HostBoardSystem final : public boards::BoardSystem {
 public:
  std::vector<std::string> plugged_in_boards() override { return find_flux_boards(); }
  std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) override {
    return open_serial_port(device, reason);
  }
  std::string board_example() const override { return "gw:COM5"; }

  bool exists(const std::string& path) override {
    // True for a folder as well as a file; a path whose attributes can't be read counts as absent.
    return GetFileAttributesW(windows_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) override {
    std::string reason;
    return read_whole_file(path, most_bytes, bytes, reason);
  }
  std::unique_ptr<platform::Folder> open_folder(const std::string& path, int& error) override {
    return open_existing_folder(path, error);
  }
  // Either separator ends a folder's name on Windows.
  std::size_t name_start(const std::string& path) const override {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
  }
  std::string sha256(const std::vector<std::uint8_t>& bytes) override { return sha256_of(bytes.data(), bytes.size()); }
  std::string local_time(const char* format) override {
    char stamp[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Windows' localtime_s takes the result first and the time second, the reverse of the C
    // standard's order. The format must expand to at most 63 characters to fit the stamp with its
    // terminator.
    localtime_s(&local, &now);
    std::strftime(stamp, sizeof stamp, format, &local);
    return stamp;
  }

  // The picture is drawn on a console that takes VT sequences only.
  bool report_on_terminal() override {
    DWORD mode = 0;
    // GetConsoleMode fails on a file or a pipe, so redirected output gives false.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
  void terminal_size(int& columns, int& rows) override {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    // Without a console the caller's columns and rows stay as they were.
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) return;
    // The window's edges are inclusive: Left 0 and Right 79 make 80 columns.
    columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
  }
  void report(const std::string& bytes) override { error_.emit(bytes.data(), bytes.size()); }
  std::string shown(const std::string& line) override {
    return encoding::inert_host_text(line, encoding::TerminalCodeset::utf8);
  }
  void hold_stops() override { hold_interrupts(); }
  // May not return: an interrupt noted while held ends the program here, so what must be kept has
  // to be saved first.
  void release_stops() override { release_interrupts(); }

 private:
  HandleSink error_{StandardStream::error};
};

}  // namespace

std::unique_ptr<boards::BoardSystem> board_system() { return std::make_unique<HostBoardSystem>(); }

}  // namespace windows
