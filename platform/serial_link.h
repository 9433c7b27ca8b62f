#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// A serial line to a device that speaks a command protocol (a USB flux
// board): bytes out, bytes in with a bounded wait, and the line's own reset.
class SerialLink {
 public:
  enum class Outcome {
    bytes,        // at least one byte arrived
    timed_out,    // nothing within the wait
    gone,         // the device was unplugged or the line closed
    interrupted,  // the user asked the program to stop (Ctrl-C); the line still works
  };
  struct Received {
    Outcome outcome;
    std::size_t length;
  };

  virtual ~SerialLink() = default;
  // Sends every byte; false when the device is gone.
  virtual bool send(const std::uint8_t* bytes, std::size_t length) = 0;
  // Waits at most timeout_ms for bytes and returns what came, up to capacity.
  virtual Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) = 0;
  // Drops what is in flight both ways.
  virtual void drop_in_flight() = 0;
  // Sets the line's rate, in baud: a device may take a rate as a command (a board's reset of its protocol).
  virtual void set_rate(unsigned baud) = 0;
  // True once the user asked the program to stop; it stays true.
  virtual bool stop_requested() const = 0;
  // A steady count of milliseconds, for the deadlines of answers: only differences mean anything.
  virtual std::int64_t milliseconds() = 0;
};

}  // namespace platform
