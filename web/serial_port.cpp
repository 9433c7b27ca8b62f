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

// A port of the page's, by its handle.
class WebSerialPort final : public platform::SerialLink {
 public:
  explicit WebSerialPort(int handle) : handle_(handle) {}
  ~WebSerialPort() override { rupotxt_web_serial_close(handle_); }
  WebSerialPort(const WebSerialPort&) = delete;
  WebSerialPort& operator=(const WebSerialPort&) = delete;

  bool send(const std::uint8_t* bytes, std::size_t length) override {
    return rupotxt_web_serial_send(handle_, bytes, length) != 0;
  }
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    const int got = rupotxt_web_serial_receive(handle_, buffer, capacity, timeout_ms);
    if (got > 0) return {Outcome::bytes, static_cast<std::size_t>(got)};
    if (got == 0) return {Outcome::timed_out, 0};
    if (got == -2) return {Outcome::interrupted, 0};
    return {Outcome::gone, 0};
  }
  void drop_in_flight() override { rupotxt_web_serial_drop(handle_); }
  void set_rate(unsigned baud) override { set_line_rate(handle_, baud); }
  bool stop_requested() const override { return rupotxt_web_stop_requested() != 0; }
  std::int64_t milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  int handle_;
};

}  // namespace

void set_line_rate(int descriptor, unsigned rate) { rupotxt_web_serial_set_rate(descriptor, rate); }

std::unique_ptr<platform::SerialLink> open_serial_port(const std::string& device, std::string& reason) {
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
  return std::make_unique<WebSerialPort>(handle);
}

std::vector<std::string> find_flux_boards(const std::string&, const std::string&) {
  std::vector<std::string> ports;
  for (int index = 0; index < rupotxt_web_serial_ports(); ++index) ports.push_back(port_prefix + std::to_string(index));
  return ports;
}

}  // namespace posix
