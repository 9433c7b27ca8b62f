#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_link.h"

namespace posix {

// Sets the line's rate, any number of baud (termios has constants for a few). Safe in a signal handler.
void set_line_rate(int descriptor, unsigned rate);

// A USB serial device (CDC-ACM) in raw mode, for a flux board.
class SerialPort final : public platform::SerialLink {
 public:
  // Opens the device: it must be a serial character device (a terminal);
  // nullptr and the reason otherwise.
  static std::unique_ptr<SerialPort> open(const std::string& device, std::string& reason);
  ~SerialPort() override;

  bool send(const std::uint8_t* bytes, std::size_t length) override;
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  void drop_in_flight() override;
  void set_rate(unsigned baud) override { set_line_rate(descriptor_, baud); }
  bool stop_requested() const override;
  std::int64_t milliseconds() override;

 private:
  explicit SerialPort(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
  int cleanup_ticket_ = -1;
};

// The flux boards plugged in (USB ID 1209:4d69), as their device files,
// found through the kernel's view of its terminals (/sys/class/tty).
std::vector<std::string> find_flux_boards(const std::string& sysfs_tty = "/sys/class/tty",
                                          const std::string& devices = "/dev");

}  // namespace posix
