#pragma once
// Test fake: a clock whose time moves only while the program idles.
#include <cstdint>

#include "platform/clock.h"

namespace platform {

class FakeClock final : public Clock {
 public:
  // start_ms sets where within a second the clock stands; step_ms how far one idle moves it.
  explicit FakeClock(std::int64_t start_ms = 0, std::int64_t step_ms = 10) : now_ms(start_ms), step_ms_(step_ms) {}
  std::int32_t now_seconds() override { return static_cast<std::int32_t>(now_ms / 1000); }
  void idle() override { now_ms += step_ms_; }

  std::int64_t now_ms;

 private:
  std::int64_t step_ms_;
};

}  // namespace platform
