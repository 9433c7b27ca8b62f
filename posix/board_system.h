#pragma once
#include <memory>

#include "boards/board_session.h"

namespace posix {

// A read on a board as the POSIX host does it: the board's line a USB serial device (/dev/ttyACM0), the files by
// their paths, the picture on standard error when it is a terminal, Ctrl-C held by the terminal's guard.
std::unique_ptr<boards::BoardSystem> board_system();

}  // namespace posix
