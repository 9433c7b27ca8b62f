/*
 * Gives the board code its Windows surroundings through one object: serial ports to find and open,
 * and a terminal to report on. Console questions and reports both go to standard error, so what is
 * asked about is what is drawn on. Ports and stops are passed on to the functions that handle
 * them.
 */
#include "windows/board_lines.h"

#include <windows.h>

#include "encoding/terminal_text.h"
#include "windows/host_cleanup.h"
#include "windows/host_console.h"
#include "windows/serial_port.h"

namespace windows {
namespace {

class HostBoardLines final : public boards::LinesAndTerminal {
 public:
  // The picture is drawn on a console that takes VT sequences only.
  bool report_on_terminal() override {
    DWORD mode = 0;
    // GetConsoleMode fails when standard error is a file or a pipe, which then counts as no
    // terminal.
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
  void terminal_size(int& columns, int& rows) override {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    // Without a console the caller's columns and rows are left as they were.
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &screen)) return;
    // The window's edges are inclusive: 0 to 119 is 120 columns.
    columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
  }
  void report(const std::string& bytes) override { error_.emit(bytes.data(), bytes.size()); }
  std::string shown(const std::string& line) override {
    return encoding::inert_host_text(line, encoding::TerminalCodeset::utf8);
  }
  void hold_stops() override { hold_interrupts(); }
  void release_stops() override { release_interrupts(); }

  // The board's line: a COM port that SetupAPI lists.
  std::vector<std::string> plugged_in_boards() override { return find_flux_boards(); }
  std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) override {
    return open_serial_port(device, reason);
  }
  std::string board_example() const override { return "gw:COM5"; }

 private:
  HandleSink error_{StandardStream::error};
};

}  // namespace

std::unique_ptr<boards::LinesAndTerminal> board_lines() { return std::make_unique<HostBoardLines>(); }

}  // namespace windows
