#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace platform {

// Whole seconds of Windows' tick count; a pause sleeps in short steps. The test variant of the program links
// another definition of this class, a clock of virtual time whose idle steps pass without sleeping.
class HostClock final : public Clock {
 public:
  std::int32_t now_seconds() override;
  void idle() override;

 private:
  std::int64_t idle_milliseconds_ = 0;  // what the virtual clock counts by
};

}  // namespace platform
