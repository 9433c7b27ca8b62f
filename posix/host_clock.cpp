/*
 * Tells time in whole seconds of the monotonic clock, which setting the date does not move, and
 * idles 20 milliseconds at a time.
 */
#include "platform/host_clock.h"

#include <ctime>

namespace platform {

std::int32_t HostClock::now_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int32_t>(now.tv_sec);
}

void HostClock::idle() {
  const struct timespec step = {0, 20 * 1000 * 1000};
  (void)idle_milliseconds_;  // only the virtual clock counts
  nanosleep(&step, nullptr);
}

}  // namespace platform
