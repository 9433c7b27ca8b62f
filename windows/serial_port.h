#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_link.h"

namespace windows {

// A COM port (a USB serial device, CDC-ACM) in binary mode, for a flux board.
class SerialPort final : public platform::SerialLink {
 public:
  // Opens the port that device names (COM5, or \\.\COM5): it must be a serial port; nullptr and the reason
  // otherwise.
  static std::unique_ptr<SerialPort> open(const std::string& device, std::string& reason);
  ~SerialPort() override;

  bool send(const std::uint8_t* bytes, std::size_t length) override;
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override;
  void drop_in_flight() override;
  void set_rate(unsigned baud) override;
  bool stop_requested() const override;
  std::int64_t milliseconds() override;

 private:
  explicit SerialPort(void* handle) : handle_(handle) {}
  bool wait_at_most(unsigned long total_ms);
  void* handle_;
  unsigned long read_wait_ms_ = ~0ul;  // the wait the port's read timeouts are set to now
  int interrupt_ticket_ = -1;
};

// The path Windows opens a COM port by (\\.\COM12: a port above COM9 has no other) when device names one (COM12
// or \\.\COM12); "" otherwise.
std::wstring serial_port_path(const std::string& device);

// True when a device's hardware IDs (REG_MULTI_SZ: strings, each ended by a zero, and one more at the end) name
// a flux board, USB ID 1209:4d69.
bool names_a_flux_board(const std::wstring& hardware_ids);

// The COM ports in the order a user counts them: COM2 before COM10.
void sort_ports(std::vector<std::string>& ports);

// The flux boards plugged in, as their COM ports, found through SetupAPI's list of the ports present.
std::vector<std::string> find_flux_boards();

}  // namespace windows
