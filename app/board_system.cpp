/*
 * Joins two sources into the one BoardSystem that a read on a board works against. Calls about
 * lines, the terminal and stops go unchanged to the LinesAndTerminal object; calls about files,
 * folders, checksums and the time go to the services in BoardFiles. The factory at the end returns
 * the object as the interface, so callers never see the class.
 */
#include "app/board_system.h"

#include <ctime>
#include <utility>

namespace app {
namespace {

class HostBoardSystem final : public boards::BoardSystem {
 public:
  HostBoardSystem(const BoardFiles& files, std::unique_ptr<boards::LinesAndTerminal> lines)
      : files_(files), lines_(std::move(lines)) {}

  std::vector<std::string> plugged_in_boards() override { return lines_->plugged_in_boards(); }
  std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) override {
    return lines_->open_line(device, reason);
  }
  std::string board_example() const override { return lines_->board_example(); }
  bool report_on_terminal() override { return lines_->report_on_terminal(); }
  void terminal_size(int& columns, int& rows) override { lines_->terminal_size(columns, rows); }
  void report(const std::string& bytes) override { lines_->report(bytes); }
  std::string shown(const std::string& line) override { return lines_->shown(line); }
  void hold_stops() override { lines_->hold_stops(); }
  void release_stops() override { lines_->release_stops(); }

  // A link is not followed: a capture is never written through one.
  bool exists(const std::string& path) override { return files_.disks.names_anything(path); }
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) override {
    // The interface reports only success or failure, so the reason that the shared reader gives
    // ends here.
    std::string why;
    return files_.read_file(path, most_bytes, bytes, why);
  }
  std::unique_ptr<platform::Folder> open_folder(const std::string& path, int& error) override {
    return files_.folders.open_existing(path, error);
  }
  std::size_t name_start(const std::string& path) const override { return files_.disks.name_start(path); }
  std::string sha256(const std::vector<std::uint8_t>& bytes) override {
    return files_.disks.sha256(bytes.data(), bytes.size());
  }
  std::string local_time(const char* format) override {
    std::tm local{};
    files_.local_calendar(std::time(nullptr), local);
    // The stamp and its terminating zero must fit in these 64 bytes, so a format may give up to 63
    // characters; %Y%m%d on 5 March 2024 gives 20240305.
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, format, &local);
    return stamp;
  }

 private:
  // A copy, but its disks and folders are references: the objects behind them must outlive this
  // one, while lines_ is owned here.
  BoardFiles files_;
  std::unique_ptr<boards::LinesAndTerminal> lines_;
};

}  // namespace

std::unique_ptr<boards::BoardSystem> board_system(const BoardFiles& files,
                                                  std::unique_ptr<boards::LinesAndTerminal> lines) {
  return std::make_unique<HostBoardSystem>(files, std::move(lines));
}

}  // namespace app
