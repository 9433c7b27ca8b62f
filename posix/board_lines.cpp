/*
 * Gives the boards code its serial line and its terminal on a POSIX host. Calls pass straight
 * through to the host's functions, with reports and the terminal's size both tied to standard
 * error, so standard output stays free of them. The one state kept between calls is the terminal's
 * character set, and the caller of board_lines() owns the object that holds it.
 */
#include "posix/board_lines.h"

#include "encoding/terminal_text.h"
#include "posix/host_console.h"
#include "posix/host_locale.h"
#include "posix/host_terminal.h"
#include "posix/serial_port.h"

namespace posix {
namespace {

class HostBoardLines final : public boards::LinesAndTerminal {
 public:
  std::vector<std::string> plugged_in_boards() override { return find_flux_boards(); }
  std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) override {
    return open_serial_port(device, reason);
  }
  std::string board_example() const override { return "gw:/dev/ttyACM0"; }

  bool report_on_terminal() override { return is_terminal(standard_error); }
  void terminal_size(int& columns, int& rows) override { posix::terminal_size(standard_error, columns, rows); }
  void report(const std::string& bytes) override { DescriptorSink(standard_error).emit(bytes.data(), bytes.size()); }
  // The terminal's character set is asked once, when the board is named.
  std::string shown(const std::string& line) override {
    // The flag is needed because utf8, the starting value, may also be the host's answer.
    if (!codeset_known_) codeset_ = host_codeset();
    codeset_known_ = true;
    return encoding::inert_host_text(line, codeset_);
  }
  void hold_stops() override { TerminalGuard::hold_stop_signals(); }
  void release_stops() override { TerminalGuard::release_stop_signals(); }

 private:
  encoding::TerminalCodeset codeset_ = encoding::TerminalCodeset::utf8;
  bool codeset_known_ = false;
};

}  // namespace

std::unique_ptr<boards::LinesAndTerminal> board_lines() { return std::make_unique<HostBoardLines>(); }

}  // namespace posix
