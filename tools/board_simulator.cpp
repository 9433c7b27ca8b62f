/*
 * Turns a host's raw command bytes into reply bytes, a wait and an unplug flag. take() gathers
 * bytes in pending_ and cuts them into commands for command(), which checks each against the state
 * that earlier ones left: a bus before a unit, a unit before a seek or a read. A read goes on to
 * read_flux(), which counts the transitions of track_flux() in sample_hz ticks. It is acknowledged
 * before its outcome is given, so the outcome waits in flux_status_ for command 9.
 */
#include "tools/board_simulator.h"

#include <cmath>

namespace fixture {
namespace {

enum : std::uint8_t {
  ack_okay = 0,
  ack_bad_command = 1,
  ack_no_index = 2,
  ack_no_track0 = 3,
  ack_flux_overflow = 4,
  ack_no_unit = 7,
  ack_no_bus = 8,
  ack_bad_unit = 9,
  ack_bad_pin = 10,
  ack_bad_cylinder = 11,
};

// Spreads 28 bits over four bytes, lowest seven first, each shifted up by one with bit 0 set, so
// that none of them is 0, the byte that ends a stream. 200 gives 145, 3, 1, 1.
void put_28bit(Bytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(1 | (value << 1)));
  bytes.push_back(static_cast<std::uint8_t>(1 | (value >> 6)));
  bytes.push_back(static_cast<std::uint8_t>(1 | (value >> 13)));
  bytes.push_back(static_cast<std::uint8_t>(1 | (value >> 20)));
}

// One interval of the stream, as the board's firmware writes it.
void put_interval(Bytes& stream, std::uint64_t ticks) {
  if (ticks == 0) ticks = 1;
  if (ticks < 250) {
    stream.push_back(static_cast<std::uint8_t>(ticks));
  } else if (ticks <= 1524) {
    // The first byte is 250 to 254, since 255 opens an opcode, and the second 1 to 255, not 0.
    // 1000 ticks: 750 / 255 is 2, remainder 240, so 252 and 241.
    stream.push_back(static_cast<std::uint8_t>(250 + (ticks - 250) / 255));
    stream.push_back(static_cast<std::uint8_t>(1 + (ticks - 250) % 255));
  } else {
    stream.insert(stream.end(), {0xFF, 2});
    // The space opcode only lets time pass; the closing 249 makes the transition, and its ticks
    // are taken off first. 2000 ticks are a space of 1751, then 249.
    put_28bit(stream, static_cast<std::uint32_t>(ticks - 249));
    stream.push_back(249);
  }
}

}  // namespace

SimulatedBoard::SimulatedBoard(Floppy floppy, FluxOptions flux, BoardFaults faults)
    : floppy_(std::move(floppy)), flux_(std::move(flux)), faults_(std::move(faults)), reads_(256, 0) {}

int SimulatedBoard::reads_of(int cylinder) const { return cylinder >= 0 && cylinder < 256 ? reads_[cylinder] : 0; }

// bus_, cylinder_ and head_ outlive a line reset. Half a command left in pending_ is dropped, or
// the next command would be read as its rest.
void SimulatedBoard::reset_line() {
  pending_.clear();
  unit_ = -1;
  motor_on_ = false;
  note("line reset");
}

SimulatedBoard::Answer SimulatedBoard::take(const std::uint8_t* bytes, std::size_t length) {
  pending_.insert(pending_.end(), bytes, bytes + length);
  Answer answer;
  while (pending_.size() >= 2) {
    const std::size_t command_length = pending_[1];
    // Byte 1 counts the whole command, itself and the code included. A 0 would take nothing off
    // pending_ and loop without end; with the boundary lost, all that waits is dropped.
    if (command_length < 2) {
      answer.bytes.insert(answer.bytes.end(), {pending_[0], ack_bad_command});
      pending_.clear();
      break;
    }
    if (pending_.size() < command_length) break;
    const Bytes one(pending_.begin(), pending_.begin() + static_cast<long>(command_length));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(command_length));
    Answer part = command(one);
    answer.bytes.insert(answer.bytes.end(), part.bytes.begin(), part.bytes.end());
    answer.wait_ms += part.wait_ms;
    if (part.unplug) {
      answer.unplug = true;
      break;
    }
  }
  return answer;
}

SimulatedBoard::Answer SimulatedBoard::command(const Bytes& bytes) {
  const std::uint8_t code = bytes[0];
  Answer answer;
  // Returns a copy of answer as it stands, so a wait has to be set before the call, and bytes
  // added later go out only with "return answer".
  auto ack = [&](std::uint8_t value) {
    answer.bytes.insert(answer.bytes.end(), {code, value});
    return answer;
  };
  const int max_unit = bus_ == 1 ? 1 : 3;
  switch (code) {
    case 0: {  // GetInfo
      note("GetInfo");
      if (bytes.size() != 3 || bytes[2] != 0) return ack(ack_bad_command);
      ack(ack_okay);
      Bytes info(32, 0);
      info[0] = static_cast<std::uint8_t>(faults_.firmware_major);
      info[1] = static_cast<std::uint8_t>(faults_.firmware_minor);
      info[2] = faults_.bootloader ? 0 : 1;
      info[3] = 22;
      const std::uint32_t claimed = faults_.claimed_sample_hz != 0 ? faults_.claimed_sample_hz : sample_hz;
      for (int i = 0; i < 4; ++i) info[4 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
      info[8] = 4;  // a V4 board
      answer.bytes.insert(answer.bytes.end(), info.begin(), info.end());
      return answer;
    }
    case 14:  // SetBusType
      note("SetBusType " + std::to_string(bytes.size() > 2 ? bytes[2] : 0));
      if (bytes.size() != 3 || (bytes[2] != 1 && bytes[2] != 2)) return ack(ack_bad_command);
      bus_ = bytes[2];
      return ack(ack_okay);
    case 12:  // Select
      note("Select " + std::to_string(bytes.size() > 2 ? bytes[2] : 0));
      if (bus_ == 0) return ack(ack_no_bus);
      if (bytes.size() != 3 || bytes[2] > max_unit) return ack(ack_bad_unit);
      unit_ = bytes[2];
      return ack(ack_okay);
    case 13:  // Deselect
      note("Deselect");
      unit_ = -1;
      return ack(ack_okay);
    case 6:  // Motor
      if (bytes.size() != 4) return ack(ack_bad_command);
      note("Motor " + std::to_string(bytes[2]) + (bytes[3] ? " on" : " off"));
      if (bus_ == 0) return ack(ack_no_bus);
      if (bytes[2] > max_unit) return ack(ack_bad_unit);
      motor_on_ = bytes[3] != 0;
      if (motor_on_) answer.wait_ms = 50;  // spinning up
      return ack(ack_okay);
    case 2: {  // Seek
      // A three-byte command carries a signed byte, so FF is -1; cylinders above 127 need the
      // 16-bit form, low byte first. A refused seek leaves cylinder_ as it was.
      const int cylinder =
          bytes.size() == 3 ? static_cast<std::int8_t>(bytes[2]) : static_cast<std::int16_t>(bytes[2] | bytes[3] << 8);
      note("Seek " + std::to_string(cylinder));
      if (unit_ < 0) return ack(ack_no_unit);
      if (faults_.no_track0) return ack(ack_no_track0);
      if (cylinder < 0 || cylinder >= faults_.drive_cylinders) return ack(ack_bad_cylinder);
      cylinder_ = cylinder;
      return ack(ack_okay);
    }
    case 3:  // Head
      note("Head " + std::to_string(bytes.size() > 2 ? bytes[2] : 0));
      if (bytes.size() != 3 || bytes[2] > 1) return ack(ack_bad_command);
      head_ = bytes[2];
      return ack(ack_okay);
    case 20:  // GetPin
      if (bytes.size() != 3 || bytes[2] != 26) return ack(ack_bad_pin);
      ack(ack_okay);
      answer.bytes.push_back(cylinder_ == 0 ? 0 : 1);  // track 0 is active low
      return answer;
    case 16:  // Reset
      note("Reset");
      bus_ = 0;
      unit_ = -1;
      motor_on_ = false;
      cylinder_ = -1;
      return ack(ack_okay);
    case 7: {  // ReadFlux
      if (bytes.size() != 8 && bytes.size() != 12) return ack(ack_bad_command);
      const int max_index = bytes[6] | bytes[7] << 8;
      note("ReadFlux " + std::to_string(cylinder_) + "/" + std::to_string(head_));
      if (unit_ < 0) return ack(ack_no_unit);
      ack(ack_okay);
      flux_status_ = ack_okay;
      if (!faults_.floppy_inserted || !motor_on_ || cylinder_ < 0) {
        // No index in two seconds: the board gives up.
        answer.bytes.push_back(0);
        answer.wait_ms = 2000;
        flux_status_ = ack_no_index;
        return answer;
      }
      const int read_number = ++reads_[cylinder_];
      // The overflowed read counts, so the next one is number 2 and a bad_on_first_read entry for
      // the same cylinder no longer applies.
      if (faults_.overflow_once.count(cylinder_) && read_number == 1) {
        answer.bytes.insert(answer.bytes.end(), {100, 120, 0});
        flux_status_ = ack_flux_overflow;
        return answer;
      }
      // read_flux() adds the turn the read begins in and closes every turn with an index:
      // max_index 3 gives two whole turns and three pulses.
      const Bytes stream = read_flux(max_index > 1 ? max_index - 1 : 1);
      if (cylinder_ == faults_.unplug_at_cylinder) {
        answer.bytes.insert(answer.bytes.end(), stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
        answer.unplug = true;
        return answer;
      }
      answer.bytes.insert(answer.bytes.end(), stream.begin(), stream.end());
      answer.bytes.insert(answer.bytes.end(), static_cast<std::size_t>(faults_.trailing_bytes), 0x55);
      answer.wait_ms = static_cast<int>(max_index * 60000.0 / flux_.rpm);
      return answer;
    }
    case 9:  // GetFluxStatus
      return ack(flux_status_);
    default: note("unknown command " + std::to_string(code)); return ack(ack_bad_command);
  }
}

Bytes SimulatedBoard::read_flux(int revolutions) {
  // These streams ignore the floppy and the turns asked for. A long gap is 268435455 ticks, about
  // 3.7 s at 72 MHz, so 200000 of them claim some 8.6 days.
  if (faults_.long_gaps || faults_.index_storm) {
    Bytes stream = {0xFF, 1};
    put_28bit(stream, 1);
    for (int i = 0; i < 200000; ++i) {
      if (faults_.long_gaps) {
        stream.insert(stream.end(), {0xFF, 2});
        put_28bit(stream, 0x0FFFFFFF);
      }
      stream.push_back(100);
      if (faults_.index_storm) {
        stream.insert(stream.end(), {0xFF, 1});
        put_28bit(stream, 1);
      }
    }
    stream.insert(stream.end(), {0xFF, 1});
    put_28bit(stream, 1);
    stream.push_back(0);
    return stream;
  }
  FluxOptions options = flux_;
  options.revolutions = revolutions + 1;  // the one the read begins in, and the whole ones after its index
  options.seed = flux_.seed + static_cast<unsigned>(reads_[cylinder_]) * 1000u;
  // Head 1 gets the flux of head 0, whose IDs say head 0: a single-sided floppy read on its other side.
  if (reads_[cylinder_] == 1) {
    for (const auto& [cylinder, record] : faults_.bad_on_first_read) {
      if (cylinder == cylinder_) options.damage[{cylinder, record}] = SectorDamage::data_crc;
    }
  }
  const TrackFlux flux = track_flux(floppy_, cylinder_, options);
  // The read starts anywhere in the turn.
  phase_seed_ = phase_seed_ * 1103515245u + 12345u;
  // The start is 0 to 999 thousandths of the first turn. phase_seed_ begins at 1 and steps by a
  // fixed rule, so a test sees the same starts in each run: first 654, or 130.8 ms into a 200 ms
  // turn.
  const double start_ns = flux.durations_ns[0] * ((phase_seed_ >> 8) % 1000) / 1000.0;
  const double tick_per_ns = sample_hz / 1e9;
  Bytes stream;
  std::size_t transitions = 0;
  for (const auto& revolution : flux.revolutions) transitions += revolution.size();
  stream.reserve(transitions + 8 * flux.revolutions.size() + 1);  // most intervals take a byte
  double elapsed_ns = 0;                                          // of the whole read, to the last transition
  std::uint64_t written = 0;                                      // ticks to the last transition sent
  double revolution_start = 0;
  bool started = false;
  for (std::size_t r = 0; r < flux.revolutions.size(); ++r) {
    double at = elapsed_ns;
    for (const double interval : flux.revolutions[r]) {
      at += interval;
      if (at < start_ns) continue;
      // Ticks are rounded from the start of the read, not per interval, so errors do not add up:
      // intervals of 2010 ns, 144.72 ticks, go out as 145, 144, 145.
      const auto ticks = static_cast<std::uint64_t>(std::llround((at - start_ns) * tick_per_ns));
      if (!started) {
        started = true;
        written = 0;
      }
      put_interval(stream, ticks - written);
      written = ticks;
    }
    elapsed_ns = at;
    revolution_start += flux.durations_ns[r];
    // The index at the end of this turn, measured from the last transition.
    const auto index_ticks = static_cast<std::uint64_t>(std::llround((revolution_start - start_ns) * tick_per_ns));
    // written is not moved, as an index does not end an interval: with transitions at ticks 1000
    // and 1288 and the index at 1100, the stream has an index at 100, then the interval 288.
    stream.insert(stream.end(), {0xFF, 1});
    put_28bit(stream, static_cast<std::uint32_t>(index_ticks > written ? index_ticks - written : 0));
  }
  stream.push_back(0);
  return stream;
}

}  // namespace fixture
