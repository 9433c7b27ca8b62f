// A flux board's serial line in the browser: a port of Web Serial that the page was given (the user chose it),
// or nothing where the host has none (node). The page's script holds the ports; here they are numbers.
#include <chrono>
#include <string>

#include "posix/serial_port.h"

extern "C" {
// How many ports the page holds for boards.
int rupotxt_web_serial_ports(void);
// Opens port number index: its handle, or -1 (the reason in the page's words is asked for apart).
int rupotxt_web_serial_open(int index);
int rupotxt_web_serial_send(int handle, const std::uint8_t* bytes, std::size_t length);
// Bytes received (more than 0), 0 when none came within the wait, -1 when the port is gone, -2 at a stop.
int rupotxt_web_serial_receive(int handle, std::uint8_t* buffer, std::size_t capacity, int timeout_ms);
// The line at that rate (a Greaseweazle takes 10000 as a reset of its protocol).
void rupotxt_web_serial_set_rate(int handle, unsigned baud);
// What came and was not taken, dropped.
void rupotxt_web_serial_drop(int handle);
void rupotxt_web_serial_close(int handle);
int rupotxt_web_stop_requested(void);
}

namespace posix {
namespace {

constexpr const char* port_prefix = "serial";

}  // namespace

std::unique_ptr<SerialPort> SerialPort::open(const std::string& device, std::string& reason) {
  const std::string digits = device.rfind(port_prefix, 0) == 0 ? device.substr(std::string(port_prefix).size()) : "";
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    reason = "not a port of this page: a board is named gw, or gw:serial0 for the first port chosen";
    return nullptr;
  }
  const int handle = rupotxt_web_serial_open(std::stoi(digits));
  if (handle < 0) {
    reason = "the port cannot be opened (it may be open in another tab or program)";
    return nullptr;
  }
  return std::unique_ptr<SerialPort>(new SerialPort(handle));
}

SerialPort::~SerialPort() { rupotxt_web_serial_close(descriptor_); }

bool SerialPort::send(const std::uint8_t* bytes, std::size_t length) {
  return rupotxt_web_serial_send(descriptor_, bytes, length) != 0;
}

platform::SerialLink::Received SerialPort::receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) {
  const int got = rupotxt_web_serial_receive(descriptor_, buffer, capacity, timeout_ms);
  if (got > 0) return {Outcome::bytes, static_cast<std::size_t>(got)};
  if (got == 0) return {Outcome::timed_out, 0};
  if (got == -2) return {Outcome::interrupted, 0};
  return {Outcome::gone, 0};
}

void SerialPort::drop_in_flight() { rupotxt_web_serial_drop(descriptor_); }

bool SerialPort::stop_requested() const { return rupotxt_web_stop_requested() != 0; }

std::int64_t SerialPort::milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<std::string> find_flux_boards(const std::string&, const std::string&) {
  std::vector<std::string> ports;
  for (int index = 0; index < rupotxt_web_serial_ports(); ++index) ports.push_back(port_prefix + std::to_string(index));
  return ports;
}

void set_line_rate(int descriptor, unsigned rate) { rupotxt_web_serial_set_rate(descriptor, rate); }

}  // namespace posix
