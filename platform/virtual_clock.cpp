// The clock of the test variant of the program, on every host: time passes only in the program's idle steps, which
// return at once, so a pause of the dialogue costs the tests nothing while its length is still counted as the real
// clock counts it.
#include "platform/host_clock.h"

namespace platform {
namespace {

constexpr std::int64_t idle_step_milliseconds = 20;

}  // namespace

std::int32_t HostClock::now_seconds() { return static_cast<std::int32_t>(idle_milliseconds_ / 1000); }

void HostClock::idle() { idle_milliseconds_ += idle_step_milliseconds; }

}  // namespace platform
