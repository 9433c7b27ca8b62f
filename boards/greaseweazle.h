#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_link.h"

// The Greaseweazle, a USB flux board (USB ID 1209:4d69, a CDC-ACM serial
// device), spoken to in its own protocol. A command is {code, length,
// arguments...}; the board answers {code, ack} and, for some, more bytes.
// Commands are never pipelined: each is answered before the next is sent.
namespace boards {

// A Greaseweazle takes its line set to 10000 baud as "reset the protocol", which also stops its drive; the line
// then goes back to its own 9600. Safe in a signal handler where set_rate is.
inline constexpr unsigned protocol_reset_baud = 10000;
inline constexpr unsigned line_baud = 9600;
template <typename SetRate>
void reset_protocol(SetRate&& set_rate) {
  set_rate(protocol_reset_baud);
  set_rate(line_baud);
}
// The line's reset: what is in flight dropped both ways, the board's protocol reset.
inline void reset_line(platform::SerialLink& link) {
  link.drop_in_flight();
  reset_protocol([&link](unsigned baud) { link.set_rate(baud); });
  link.drop_in_flight();
}

namespace gw {
enum Command : std::uint8_t {
  get_info = 0,
  seek = 2,
  head = 3,
  motor = 6,
  read_flux = 7,
  get_flux_status = 9,
  select = 12,
  deselect = 13,
  set_bus_type = 14,
  reset = 16,
  get_pin = 20,
};
enum Ack : std::uint8_t {
  okay = 0,
  bad_command = 1,
  no_index = 2,
  no_track0 = 3,
  flux_overflow = 4,
  flux_underflow = 5,
  write_protected = 6,
  no_unit = 7,
  no_bus = 8,
  bad_unit = 9,
  bad_pin = 10,
  bad_cylinder = 11,
};
enum BusType : std::uint8_t { ibm_pc = 1, shugart = 2 };
// The stream of ReadFlux: 1-249 a flux interval in ticks, 250-254 one more
// byte (250 + (b - 250) x 255 + next - 1), FFh an opcode with a 28-bit
// value (7 bits in each of 4 bytes, bit 0 set), 00h the end.
enum FluxOpcode : std::uint8_t { index_opcode = 1, space_opcode = 2 };
inline constexpr std::uint8_t track0_pin = 26;  // low at cylinder 0
// The oldest firmware whose protocol this program speaks.
inline constexpr int oldest_major = 0, oldest_minor = 31;
}  // namespace gw

// What an ack means, for the user.
std::string ack_meaning(std::uint8_t ack);

struct BoardInfo {
  int major = 0;
  int minor = 0;
  bool main_firmware = false;  // false: the board is in its update bootloader
  std::uint32_t sample_hz = 0;
  int model = 0;
};

// Why a conversation with the board ended.
struct BoardFault {
  enum class Kind {
    none,
    board_error,  // the board acked an error: ack says which
    gone,         // unplugged, or the line closed
    silent,       // no answer in time
    garbled,      // an answer the protocol does not allow
    refused,      // firmware this program cannot work with
    interrupted,  // the user stopped the program
  };
  Kind kind = Kind::none;
  std::uint8_t ack = gw::okay;
  std::string message;
};

// The full revolutions of a ReadFlux stream, index to index, in ticks of the
// board's sample clock. The interval across an index belongs to the
// revolution it ends in. A stream past its bounds is garbled: what a drive
// gives never has a gap of two turns, nor more ticks than the read asked.
struct StreamBounds {
  int revolutions = 255;                               // kept; index pulses past them end the stream
  std::uint64_t longest_interval = ~std::uint64_t{0};  // ticks
  std::uint64_t ticks = ~std::uint64_t{0};             // of the whole stream
};
struct BoardFlux {
  std::vector<std::vector<std::uint32_t>> revolutions;
  std::vector<std::uint64_t> revolution_ticks;
  int index_pulses = 0;
  bool well_formed = true;  // false: a sequence cut short or an unknown opcode
  std::string garbled;      // why the stream is past its bounds; empty when it is not
};
BoardFlux decode_flux_stream(const std::uint8_t* bytes, std::size_t length, const StreamBounds& bounds = {});

// One board, one conversation. Every call returns false at the first fault
// and keeps it in fault(); the conversation is over after a fault other
// than a board error.
class Greaseweazle {
 public:
  explicit Greaseweazle(platform::SerialLink& link) : link_(link) {}

  // Resets the line, asks for the board's information, and refuses a
  // bootloader or a firmware older than the protocol spoken here.
  bool connect();
  bool set_bus_type(gw::BusType bus);
  bool select(int unit);
  bool deselect();
  bool motor(int unit, bool on);
  // Seeks and checks the track-0 signal against where the head should be.
  bool seek(int cylinder);
  bool head(int head);
  // Reads the flux of the track under the head for that many full
  // revolutions (at most tick_limit ticks), then asks the read's status.
  bool read_flux(int revolutions, std::uint32_t tick_limit, std::vector<std::uint8_t>& stream);
  // Resets the line: the board stops what it does, deselects and stops its motors.
  void reset_line() { boards::reset_line(link_); }

  const BoardInfo& info() const { return info_; }
  // Bytes the board sent after the end of a flux stream, with it, left out of the streams; and in how many.
  std::size_t stray_bytes() const { return stray_bytes_; }
  int streams_with_stray_bytes() const { return streams_with_stray_bytes_; }
  const BoardFault& fault() const { return fault_; }
  bool usable() const { return fault_.kind == BoardFault::Kind::none || fault_.kind == BoardFault::Kind::board_error; }
  void clear_board_error() {
    if (fault_.kind == BoardFault::Kind::board_error) fault_ = {};
  }

  // How long the board may take to answer a command (a seek across the
  // disk, a motor spinning up), from the command, however its bytes come;
  // a flux stream has its ticks more (the board gives up by itself after
  // 2 s without an index).
  static constexpr int answer_ms = 5000;
  // No stream of one read is larger: 10 revolutions of the densest flux.
  static constexpr std::size_t largest_stream = 8u * 1024 * 1024;

 private:
  // strays, when given, counts the bytes skipped before the answer's command code (at most a stream's size).
  bool command(const std::vector<std::uint8_t>& bytes, const char* name, std::size_t* strays = nullptr);
  bool receive_exactly(std::uint8_t* buffer, std::size_t length, const char* name);
  // The wait left before the deadline of the answer being received; 0 once it is past.
  int left_ms() { return static_cast<int>(std::max<std::int64_t>(0, answer_deadline_ - link_.milliseconds())); }
  bool fail(BoardFault::Kind kind, std::string message, std::uint8_t ack = gw::okay);
  bool received_fault(platform::SerialLink::Outcome outcome, const char* name);

  platform::SerialLink& link_;
  BoardInfo info_;
  BoardFault fault_;
  std::int64_t answer_deadline_ = 0;  // of the command being answered
  std::size_t stray_bytes_ = 0;
  int streams_with_stray_bytes_ = 0;
};

}  // namespace boards
