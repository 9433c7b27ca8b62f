#pragma once
#include <memory>

#include "boards/board_session.h"

namespace windows {

// A read on a board as the Windows host does it: the board's line a COM port, the files through the wide API,
// the picture on standard error when it is a console that takes VT sequences, Ctrl-C held by the console's
// handler.
std::unique_ptr<boards::BoardSystem> board_system();

}  // namespace windows
