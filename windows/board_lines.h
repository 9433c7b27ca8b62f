#pragma once
#include <memory>

#include "boards/board_session.h"

namespace windows {

// What only the Windows host has for a read on a board: the board's line a COM port, the picture on standard
// error when it is a console that takes VT sequences, Ctrl-C held by the console's handler.
std::unique_ptr<boards::LinesAndTerminal> board_lines();

}  // namespace windows
