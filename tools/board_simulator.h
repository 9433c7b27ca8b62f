#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/flux_writer.h"

// A Greaseweazle board with a drive, for the tests: it speaks the board's
// protocol with the board's state (bus type, selected unit, motor, cylinder,
// head), answers misuse with the board's errors, and streams flux made from
// a fixture floppy by the flux writer.
namespace fixture {

struct BoardFaults {
  int firmware_major = 1, firmware_minor = 6;
  bool bootloader = false;
  bool floppy_inserted = true;
  bool no_track0 = false;
  int drive_cylinders = 84;                         // a seek beyond the last is a bad cylinder
  std::set<int> overflow_once;                      // the first read of these cylinders overflows
  std::set<std::pair<int, int>> bad_on_first_read;  // (cylinder, record): a CRC error on the first read only
  int unplug_at_cylinder = -1;                      // the board goes away in the middle of reading it
  // A hostile board: the clock it claims, and streams that no drive gives.
  std::uint32_t claimed_sample_hz = 0;  // 0: its own
  bool long_gaps = false;               // gaps of the longest space opcodes between transitions
  bool index_storm = false;             // an index pulse after each transition
  int trailing_bytes = 0;               // bytes sent after the end of each flux stream, with it
};

class SimulatedBoard {
 public:
  SimulatedBoard(Floppy floppy, FluxOptions flux, BoardFaults faults);

  // What the board answers to bytes from the host; commands cut in two are
  // kept until the rest comes.
  struct Answer {
    Bytes bytes;
    int wait_ms = 0;      // how long a real board would take (a read without an index: 2 s)
    bool unplug = false;  // the board goes away after these bytes
  };
  Answer take(const std::uint8_t* bytes, std::size_t length);

  // The line was reset (10000 baud): the board stops what it did and quiesces its drives.
  void reset_line();

  // One line per command, "Seek 3", "ReadFlux 3/0", ..., and the state at any moment.
  const std::vector<std::string>& log() const { return log_; }
  bool motor_on() const { return motor_on_; }
  int selected_unit() const { return unit_; }
  int reads_of(int cylinder) const;

  static constexpr std::uint32_t sample_hz = 72000000;

 private:
  Answer command(const Bytes& command);
  Bytes read_flux(int revolutions);
  void note(const std::string& line) { log_.push_back(line); }

  Floppy floppy_;
  FluxOptions flux_;
  BoardFaults faults_;
  Bytes pending_;
  int bus_ = 0;
  int unit_ = -1;
  bool motor_on_ = false;
  int cylinder_ = -1;  // not known until the first seek finds track 0
  int head_ = 0;
  std::uint8_t flux_status_ = 0;
  std::vector<int> reads_;  // by cylinder
  unsigned phase_seed_ = 1;
  std::vector<std::string> log_;
};

}  // namespace fixture
