#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_floppy.h"
#include "images/floppy_unit.h"
#include "platform/folders.h"
#include "platform/serial_link.h"

namespace boards {

// How a floppy on a flux board is read, and where what was read is kept.
struct BoardSettings {
  BoardOptions options;
  std::string capture;                 // BASE of BASE.scp and BASE.imd; empty: rupo-YYYYMMDD-HHMMSS
  std::function<void()> capture_lost;  // called when what was read could not all be kept
  // Each line of the read's summary, as said on standard error, for a screen that is redrawn over it.
  std::function<void(const std::string&)> summary_line;
};

// What only the host knows of a read on a board: the lines its boards are on, and standard error, where the read
// shows how far it is.
class LinesAndTerminal {
 public:
  virtual ~LinesAndTerminal() = default;

  // The boards plugged in (USB ID 1209:4d69), as the devices their lines open by, the first one first.
  virtual std::vector<std::string> plugged_in_boards() = 0;
  virtual std::unique_ptr<platform::SerialLink> open_line(const std::string& device, std::string& reason) = 0;
  // A board named on this system, for the messages: gw:/dev/ttyACM0, gw:COM5.
  virtual std::string board_example() const = 0;

  // True when standard error is a terminal that takes VT sequences: the read's picture is drawn there.
  virtual bool report_on_terminal() = 0;
  virtual void terminal_size(int& columns, int& rows) = 0;
  // Bytes as they are to standard error.
  virtual void report(const std::string& bytes) = 0;
  // A line of text of the floppy or the user, made safe to show on the terminal.
  virtual std::string shown(const std::string& line) = 0;

  // While held, a stop the user asks for (Ctrl-C) is noted and not obeyed; releasing obeys a stop noted.
  virtual void hold_stops() = 0;
  virtual void release_stops() = 0;
};

// What a read on a board needs of the system the program runs on: the board's line and the terminal, and the
// files the read keeps and finds.
class BoardSystem : public LinesAndTerminal {
 public:
  // True when anything goes by that path (a link is not followed).
  virtual bool exists(const std::string& path) = 0;
  // The bytes of the regular file of that path, when it holds at most most_bytes.
  virtual bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes) = 0;
  // The folder of that path as it is, never made: nullptr with the error number when it is not there.
  virtual std::unique_ptr<platform::Folder> open_folder(const std::string& path, int& error) = 0;
  // Where the name of the file starts in a path, after its folder's separator; 0 when it has no folder.
  virtual std::size_t name_start(const std::string& path) const = 0;
  virtual std::string sha256(const std::vector<std::uint8_t>& bytes) = 0;
  // The local time now, as strftime writes it with that format.
  virtual std::string local_time(const char* format) = 0;
};

// True when the name given for a disk names a flux board: "gw" or "gw:DEVICE", when no file of that name exists
// (a file is read as a file, so that a glob over a folder of images can never reach a device).
bool names_a_board(const std::string& name, BoardSystem& system);

// Connects to the board that name names (gw: the first one plugged in); the floppy in its drive is read when its
// first sector is asked for. The floppy keeps the system for its read.
std::unique_ptr<images::FloppyUnit> open_board(const std::string& name, const BoardSettings& settings,
                                               std::unique_ptr<BoardSystem> system, std::string& reason);

// What the board that name names, and its drive, say of themselves, for a problem report; false, with the reason
// in said, when the board cannot be spoken to.
bool describe_board(const std::string& name, const BoardSettings& settings, BoardSystem& system, std::string& said);

}  // namespace boards
