// The clock of the test variant of the program on Windows: time passes only in the program's idle steps.
#include "windows/host_clock.h"

namespace platform {

std::int32_t HostClock::now_seconds() { return static_cast<std::int32_t>(idle_milliseconds_ / 1000); }
void HostClock::idle() { idle_milliseconds_ += 20; }

}  // namespace platform
