#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace platform {

// The host's clock: whole seconds of a monotonic count, a pause in short sleeps; each host defines it. The test
// variant of the program links another definition (virtual_clock.cpp), a clock of virtual time whose idle steps
// pass without sleeping, so that a pause of the dialogue costs the tests nothing.
class HostClock final : public Clock {
 public:
  std::int32_t now_seconds() override;
  void idle() override;

 private:
  std::int64_t idle_milliseconds_ = 0;  // what the virtual clock counts by
};

}  // namespace platform
