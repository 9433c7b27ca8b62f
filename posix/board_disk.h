#pragma once
#include <functional>
#include <memory>
#include <string>

#include "boards/board_floppy.h"
#include "images/floppy_unit.h"

namespace platform {

// How a floppy on a flux board is read, and where what was read is kept.
struct BoardSettings {
  boards::BoardOptions options;
  std::string capture;                 // BASE of BASE.scp and BASE.imd; empty: rupo-YYYYMMDD-HHMMSS
  std::function<void()> capture_lost;  // called when what was read could not all be kept
};

// True when the name given for a disk names a flux board: "gw" or
// "gw:DEVICE", when no file of that name exists (a file is read as a file,
// so that a glob over a folder of images can never reach a device).
bool names_a_board(const std::string& name);

// Connects to the board that name names (gw: the first one plugged in); the
// floppy in its drive is read when its first sector is asked for.
std::unique_ptr<images::FloppyUnit> open_board(const std::string& name, const BoardSettings& settings,
                                               std::string& reason);

// What the board that name names, and its drive, say of themselves, for a problem report; false, with the reason
// in said, when the board cannot be spoken to.
bool describe_board(const std::string& name, const BoardSettings& settings, std::string& said);

}  // namespace platform
