#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial_link.h"

namespace windows {

// The path Windows opens a COM port by (\\.\COM12: a port above COM9 has no other) when device names one (COM12
// or \\.\COM12); "" otherwise.
std::wstring serial_port_path(const std::string& device);

// True when a device's hardware IDs (REG_MULTI_SZ: strings, each ended by a zero, and one more at the end) name
// a flux board, USB ID 1209:4d69.
bool names_a_flux_board(const std::wstring& hardware_ids);

// The COM ports in the order a user counts them: COM2 before COM10.
void sort_ports(std::vector<std::string>& ports);

// A COM port (a USB serial device, CDC-ACM) in binary mode, for a flux board: the port that device names (COM5,
// or \\.\COM5), which must be a serial port; nullptr and the reason otherwise.
std::unique_ptr<platform::SerialLink> open_serial_port(const std::string& device, std::string& reason);

// The flux boards plugged in, as their COM ports, found through SetupAPI's list of the ports present.
std::vector<std::string> find_flux_boards();

}  // namespace windows
