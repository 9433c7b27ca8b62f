/*
 * Carries out a board read's requests on a POSIX host: opening the serial line, looking at and
 * reading files, hashing, stamping the time and reporting on standard error. Requests go to host
 * functions or system calls, and the object itself keeps only the terminal's character set,
 * fetched at the first shown(). The caller of board_system() owns the object.
 */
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
namespace {

class HostBoardSystem final : public boards::BoardSystem {
 public:
  std::vector<std::string> plugged_in_boards() override { return find_flux_boards(); }
  std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) override {
    return open_serial_port(device, reason);
  }
  std::string board_example() const override { return "gw:/dev/ttyACM0"; }

  // A link is not followed: a capture is never written through one.
  bool exists(const std::string& path) override {
    // A link whose target is gone still counts as existing, where stat would fail; a path that
    // cannot be examined counts as absent.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) override {
    std::string reason;
    // A file of more than most_bytes is refused, not cut short; the reason is dropped, so the
    // caller learns only that the read failed.
    return read_whole_file(path, most_bytes, true, bytes, reason);
  }
  std::unique_ptr<platform::Folder> open_folder(const std::string& path, int& error) override {
    return open_existing_folder(path, error);
  }
  std::size_t name_start(const std::string& path) const override {
    const std::size_t slash = path.rfind('/');
    // In "/tmp/a.scp" the last slash is at 4, so the name starts at 5; "a.scp" starts at 0.
    return slash == std::string::npos ? 0 : slash + 1;
  }
  std::string sha256(const std::vector<std::uint8_t>& bytes) override { return sha256_of(bytes.data(), bytes.size()); }
  std::string local_time(const char* format) override {
    // The expanded format must fit in 63 characters and a final zero.
    char stamp[64];
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, format, &local);
    return stamp;
  }

  bool report_on_terminal() override { return is_terminal(standard_error); }
  void terminal_size(int& columns, int& rows) override { posix::terminal_size(standard_error, columns, rows); }
  void report(const std::string& bytes) override { DescriptorSink(standard_error).emit(bytes.data(), bytes.size()); }
  // The terminal's character set is asked once, when the board is named.
  std::string shown(const std::string& line) override {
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

std::unique_ptr<boards::BoardSystem> board_system() { return std::make_unique<HostBoardSystem>(); }

}  // namespace posix
