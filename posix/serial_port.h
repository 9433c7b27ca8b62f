#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_link.h"

namespace posix {

// Sets the line's rate, any number of baud (termios has constants for a few). Safe in a signal handler.
void set_line_rate(int descriptor, unsigned rate);

// A USB serial device (CDC-ACM) in raw mode, for a flux board: it must be a serial character device (a terminal);
// nullptr and the reason otherwise.
std::unique_ptr<platform::SerialLink> open_serial_port(const std::string& device, std::string& reason);

// The flux boards plugged in (USB ID 1209:4d69), as their device files,
// found through the kernel's view of its terminals (/sys/class/tty).
std::vector<std::string> find_flux_boards(const std::string& sysfs_tty = "/sys/class/tty",
                                          const std::string& devices = "/dev");

}  // namespace posix
