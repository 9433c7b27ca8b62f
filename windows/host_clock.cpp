#include "platform/host_clock.h"

#include <windows.h>

namespace platform {

std::int32_t HostClock::now_seconds() { return static_cast<std::int32_t>(GetTickCount64() / 1000); }

void HostClock::idle() {
  (void)idle_milliseconds_;  // only the virtual clock counts
  Sleep(20);
}

}  // namespace platform
