#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_session.h"
#include "windows/host_console.h"

namespace windows {

// A read on a board as the Windows host does it: the board's line a COM port, the files through the wide API,
// the picture on standard error when it is a console that takes VT sequences, Ctrl-C held by the console's
// handler.
class HostBoardSystem final : public boards::BoardSystem {
 public:
  std::vector<std::string> plugged_in_boards() override;
  std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) override;
  std::string board_example() const override { return "gw:COM5"; }
  bool exists(const std::string& path) override;
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) override;
  std::unique_ptr<platform::Folder> open_folder(const std::string& path, int& error) override;
  std::size_t name_start(const std::string& path) const override;
  std::string sha256(const std::vector<std::uint8_t>& bytes) override;
  std::string local_time(const char* format) override;
  bool report_on_terminal() override;
  void terminal_size(int& columns, int& rows) override;
  void report(const std::string& bytes) override;
  std::string shown(const std::string& line) override;
  void hold_stops() override;
  void release_stops() override;

 private:
  HandleSink error_{StandardStream::error};
};

}  // namespace windows
