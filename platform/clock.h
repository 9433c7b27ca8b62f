#pragma once
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // A running count of whole seconds; only differences between readings mean anything.
  virtual std::int32_t now_seconds() = 0;
  // Lets a polling loop give the processor away for a moment between readings.
  virtual void idle() = 0;
};

}  // namespace platform
