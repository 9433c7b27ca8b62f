// A board's reset is a line rate that termios has no constant for: it is
// set through termios2, whose header cannot be included with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "posix/serial_port.h"

namespace posix {

void set_line_rate(int descriptor, unsigned rate) {
  struct termios2 modes;
  if (ioctl(descriptor, TCGETS2, &modes) != 0) return;
  modes.c_cflag &= ~static_cast<unsigned>(CBAUD);
  modes.c_cflag |= BOTHER;
  modes.c_ispeed = rate;
  modes.c_ospeed = rate;
  ioctl(descriptor, TCSETS2, &modes);
}

}  // namespace posix
