#pragma once
#include "platform/clock.h"

namespace platform {

// Whole seconds of the monotonic clock; a pause sleeps in short steps instead of spinning.
class HostClock final : public Clock {
 public:
  std::int32_t now_seconds() override;
  void idle() override;
};

}  // namespace platform
