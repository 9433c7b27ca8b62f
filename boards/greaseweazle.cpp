#include "boards/greaseweazle.h"

#include <algorithm>
#include <cstdio>

#include "images/bytes.h"

namespace boards {
namespace {

using Kind = BoardFault::Kind;
using Outcome = platform::SerialLink::Outcome;

// Each byte gives its upper seven bits, the lowest group first, and bit 0 is dropped: 03h 03h 01h
// 01h gives 1 + (1 << 7) = 129. The caller must already have four bytes in hand.
std::uint32_t get_28bit(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0] >> 1) | static_cast<std::uint32_t>(bytes[1] >> 1) << 7 |
         static_cast<std::uint32_t>(bytes[2] >> 1) << 14 | static_cast<std::uint32_t>(bytes[3] >> 1) << 21;
}

}  // namespace

// The hex code stays in the text even when the meaning is known. A code the switch does not list
// gives the number alone, so 12 becomes "error 0Ch".
std::string ack_meaning(std::uint8_t ack) {
  const char* meaning = nullptr;
  switch (ack) {
    case gw::okay: meaning = "no error"; break;
    case gw::bad_command: meaning = "a command or an argument its firmware does not take"; break;
    case gw::no_index: meaning = "no floppy in the drive, or the drive does not turn"; break;
    case gw::no_track0:
      meaning = "the drive finds no track 0 (is it connected and powered, and the cable the right way round?)";
      break;
    case gw::flux_overflow: meaning = "flux overflow: the flux came faster than USB carried it"; break;
    case gw::flux_underflow: meaning = "flux underflow"; break;
    case gw::write_protected: meaning = "the floppy is write-protected"; break;
    case gw::no_unit: meaning = "no drive selected"; break;
    case gw::no_bus: meaning = "no bus type set"; break;
    case gw::bad_unit: meaning = "no such drive unit on this bus (try --bus shugart or --bus ibm)"; break;
    case gw::bad_pin: meaning = "no such pin"; break;
    case gw::bad_cylinder: meaning = "no such cylinder on the drive"; break;
    default: break;
  }
  char code[24];
  std::snprintf(code, sizeof code, "%02Xh", ack);
  return meaning != nullptr ? std::string(meaning) + " (" + code + ")" : std::string("error ") + code;
}

// Walks the stream once, turning it into intervals grouped by turn. A stream past its bounds sets
// garbled but leaves well_formed true, while a cut or unknown sequence clears well_formed and
// leaves garbled empty, so a caller has to test both. Turns closed before the trouble stay in the
// result. An empty buffer has no end byte and so is not well formed.
BoardFlux decode_flux_stream(const std::uint8_t* bytes, std::size_t length, const StreamBounds& bounds) {
  BoardFlux flux;
  const auto garbled = [&](std::string why) {
    flux.garbled = std::move(why);
    return flux;
  };
  std::vector<std::uint32_t> current;
  std::uint64_t cursor = 0;     // ticks from the start to the last transition, spaces added
  std::uint64_t last_flux = 0;  // ticks from the start to the last transition
  std::uint64_t last_index = 0;
  bool after_first_index = false;  // what comes before the first index is not a whole revolution
  std::size_t at = 0;
  bool ended = false;
  while (at < length) {
    const std::uint8_t byte = bytes[at];
    if (byte == 0) {
      ended = true;
      break;
    }
    if (byte == 0xFF) {
      if (at + 6 > length) break;
      const std::uint8_t opcode = bytes[at + 1];
      const std::uint32_t value = get_28bit(bytes + at + 2);
      at += 6;
      if (opcode == gw::space_opcode) {
        // Only the cursor moves, not last_flux, so the space becomes part of the next interval: a
        // space of 1000 followed by the byte 100 gives one interval of 1100.
        cursor += value;
        if (cursor - last_flux > bounds.longest_interval) return garbled("a gap in the flux of more than two turns");
      } else if (opcode == gw::index_opcode) {
        // The index lies value ticks after the sample cursor.
        const std::uint64_t index_at = cursor + value;
        // An index past the turns kept is refused uncounted: every index counted closes a turn after the first.
        if (after_first_index && static_cast<int>(flux.revolutions.size()) >= bounds.revolutions) {
          // With two turns asked for, three indexes are accepted, since the first only opens a
          // turn; a fourth ends the decoding here.
          return garbled("more index pulses than the turns asked for");
        }
        ++flux.index_pulses;
        if (after_first_index) {
          flux.revolutions.push_back(std::move(current));
          flux.revolution_ticks.push_back(index_at - last_index);
        }
        // A moved-from vector has no promised content, so it is emptied before the next turn fills
        // it.
        current.clear();
        after_first_index = true;
        // The cursor stays where it is, because an index may fall between two transitions: with
        // the cursor at 1000 and a value of 40 the turn ends at 1040, and the interval under way
        // runs on across it.
        last_index = index_at;
      } else {
        flux.well_formed = false;
        return flux;
      }
      continue;
    }
    std::uint32_t value = byte;
    if (byte >= 250) {
      if (at + 2 > length) break;
      // The ranges join without a gap: 250 then 1 gives 250, 250 then 255 gives 504, 251 then 1
      // gives 505, and 254 then 255 reaches 1524.
      value = 250 + (byte - 250) * 255 + bytes[at + 1] - 1u;
      at += 2;
    } else {
      at += 1;
    }
    cursor += value;
    const std::uint64_t interval = cursor - last_flux;
    // Kept up before the first index too, or the first interval stored would be measured from the
    // start of the stream.
    last_flux = cursor;
    if (interval > bounds.longest_interval) return garbled("a gap in the flux of more than two turns");
    if (cursor > bounds.ticks) return garbled("more flux than the read asked for");
    if (after_first_index)
      current.push_back(interval > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(interval));
  }
  if (!ended) flux.well_formed = false;
  return flux;
}

// The result is false in every case, so that a caller can record the fault and leave in one
// statement. The fault held before is replaced.
bool Greaseweazle::fail(Kind kind, std::string message, std::uint8_t ack) {
  fault_.kind = kind;
  fault_.ack = ack;
  fault_.message = std::move(message);
  return false;
}

bool Greaseweazle::received_fault(Outcome outcome, const char* name) {
  if (outcome == Outcome::gone) return fail(Kind::gone, "the board is gone (unplugged?)");
  return fail(Kind::silent, std::string("the board did not answer ") + name + " in time");
}

// The line may hand over an answer in pieces, so this loops until length bytes are in. The
// deadline is the one command() set, shared by the ack and whatever follows it, so slow pieces
// cannot stretch the wait.
bool Greaseweazle::receive_exactly(std::uint8_t* buffer, std::size_t length, const char* name) {
  std::size_t got = 0;
  while (got < length) {
    const int left = left_ms();
    if (left == 0) return received_fault(Outcome::timed_out, name);
    const auto received = link_.receive(buffer + got, length - got, left);
    // A stop asked for in the middle of an answer waits for the answer: the board is told what to do next.
    if (received.outcome == Outcome::interrupted) continue;
    if (received.outcome != Outcome::bytes) return received_fault(received.outcome, name);
    got += received.length;
  }
  return true;
}

bool Greaseweazle::command(const std::vector<std::uint8_t>& bytes, const char* name, std::size_t* strays) {
  if (!usable()) return false;
  fault_ = {};
  answer_deadline_ = link_.milliseconds() + answer_ms;
  if (!link_.send(bytes.data(), bytes.size())) return fail(Kind::gone, "the board is gone (unplugged?)");
  std::uint8_t answer[2];
  if (!receive_exactly(answer, 1, name)) return false;
  for (; strays != nullptr && answer[0] != bytes[0] && *strays < largest_stream; ++*strays) {
    if (!receive_exactly(answer, 1, name)) return false;
  }
  if (!receive_exactly(answer + 1, 1, name)) return false;
  if (answer[0] != bytes[0]) {
    char text[96];
    std::snprintf(text, sizeof text, "the board answered %s with the code of another command (%02Xh)", name, answer[0]);
    return fail(Kind::garbled, text);
  }
  if (answer[1] != gw::okay)
    return fail(Kind::board_error, std::string(name) + ": " + ack_meaning(answer[1]), answer[1]);
  return true;
}

bool Greaseweazle::connect() {
  boards::reset_line(link_);
  if (!command({gw::get_info, 3, 0}, "GetInfo")) return false;
  std::uint8_t reply[32];
  if (!receive_exactly(reply, sizeof reply, "GetInfo")) return false;
  info_.major = reply[0];
  info_.minor = reply[1];
  info_.main_firmware = reply[2] != 0;
  info_.sample_hz = images::get_u32le(reply + 4);
  info_.model = reply[8];
  char version[32];
  std::snprintf(version, sizeof version, "%d.%d", info_.major, info_.minor);
  if (!info_.main_firmware) {
    return fail(Kind::refused,
                std::string("the board runs its update bootloader (firmware ") + version +
                    "), not its main firmware: finish the update with \"gw update\", or plug it in again");
  }
  if (info_.major < gw::oldest_major || (info_.major == gw::oldest_major && info_.minor < gw::oldest_minor)) {
    return fail(Kind::refused, std::string("the board's firmware ") + version +
                                   " is older than 0.31, the oldest whose protocol this program speaks: update it "
                                   "with \"gw update\"");
  }
  // Flux is counted in ticks of this clock: real boards count at tens of MHz.
  if (info_.sample_hz < 1000000 || info_.sample_hz > 1000000000) {
    return fail(Kind::garbled,
                "the board gave a sample clock of " + std::to_string(info_.sample_hz) + " Hz, which no board has");
  }
  return true;
}

// The second byte of a command is its whole length, code and length byte included: 3 with one
// argument, 2 with none.
bool Greaseweazle::set_bus_type(gw::BusType bus) { return command({gw::set_bus_type, 3, bus}, "SetBusType"); }

bool Greaseweazle::select(int unit) { return command({gw::select, 3, static_cast<std::uint8_t>(unit)}, "Select"); }

bool Greaseweazle::deselect() { return command({gw::deselect, 2}, "Deselect"); }

bool Greaseweazle::motor(int unit, bool on) {
  return command({gw::motor, 4, static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(on ? 1 : 0)}, "Motor");
}

// Two exchanges: the move itself, then a reading of the track-0 pin, whose level comes as one byte
// after the ack. A mismatch is stored as a board error with the no_track0 ack, though the board
// acked both commands, so the conversation stays usable and the seek can be tried again.
bool Greaseweazle::seek(int cylinder) {
  const std::string name = "Seek to cylinder " + std::to_string(cylinder);
  if (!command({gw::seek, 3, static_cast<std::uint8_t>(cylinder)}, name.c_str())) return false;
  if (!command({gw::get_pin, 3, gw::track0_pin}, "GetPin")) return false;
  std::uint8_t level = 0;
  if (!receive_exactly(&level, 1, "GetPin")) return false;
  const bool at_track0 = level == 0;  // the signal is active low
  // Seeking to cylinder 5 with the level at 0 fails, and so does seeking to 0 with the level at 1.
  if (at_track0 != (cylinder == 0)) {
    return fail(Kind::board_error,
                name + ": the track-0 signal is " + (at_track0 ? "on" : "off") +
                    " there; the head is not where it should be (" + ack_meaning(gw::no_track0) + ")",
                gw::no_track0);
  }
  return true;
}

bool Greaseweazle::head(int head) { return command({gw::head, 3, static_cast<std::uint8_t>(head)}, "Head"); }

bool Greaseweazle::read_flux(int revolutions, std::uint32_t tick_limit, std::vector<std::uint8_t>& stream) {
  // One index more than revolutions: the flux before the first is not a whole one.
  const int indexes = revolutions + 1;
  std::vector<std::uint8_t> request = {gw::read_flux, 8, 0, 0, 0, 0, 0, 0};
  images::put_u32le(request.data() + 2, tick_limit);
  images::put_u16le(request.data() + 6, static_cast<std::uint16_t>(indexes));
  if (!command(request, "ReadFlux")) return false;
  stream.clear();
  std::size_t strays = 0;
  std::uint8_t chunk[16384];
  // However the bytes trickle in, a read ends: its ticks, the board's own wait for an index, and a margin.
  answer_deadline_ += answer_ms + (info_.sample_hz > 0 ? 1000LL * tick_limit / info_.sample_hz : 0);
  for (;;) {
    const int left = left_ms();
    if (left == 0) return fail(Kind::silent, "the board's flux stream does not end");
    const auto received = link_.receive(chunk, sizeof chunk, std::min(left, answer_ms));
    if (received.outcome == Outcome::interrupted) continue;
    if (received.outcome != Outcome::bytes) return received_fault(received.outcome, "ReadFlux");
    stream.insert(stream.end(), chunk, chunk + received.length);
    // No byte of a stream is 0 but its end: a 250-254 byte is followed by 1-255, an opcode's value has bit 0 set.
    const auto end = std::find(stream.end() - static_cast<std::ptrdiff_t>(received.length), stream.end(), 0);
    if (end != stream.end()) {
      // Bytes that came after the end, with it, are no part of the stream: counted, said by the read, left out.
      strays = static_cast<std::size_t>(stream.end() - end - 1);
      stream.erase(end + 1, stream.end());
      break;
    }
    if (stream.size() > largest_stream) return fail(Kind::garbled, "the board's flux stream does not end");
  }
  // The bytes after the end may come apart from it, as the link splits them: those before the status's answer are
  // the stream's too.
  const bool answered = command({gw::get_flux_status, 2}, "ReadFlux", &strays);
  if (strays > 0) {
    stray_bytes_ += strays;
    ++streams_with_stray_bytes_;
  }
  return answered;
}

}  // namespace boards
