#pragma once
#include <memory>

#include "boards/board_session.h"

namespace posix {

// What only the POSIX host has for a read on a board: the board's line a USB serial device (/dev/ttyACM0), the
// picture on standard error when it is a terminal, Ctrl-C held by the terminal's guard.
std::unique_ptr<boards::LinesAndTerminal> board_lines();

}  // namespace posix
