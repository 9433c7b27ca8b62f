#pragma once
#include <cstdio>
#include <cstring>

#include "platform/console.h"

namespace driver {

inline void put(platform::Console& console, const char* text) {
  console.write(text, std::strlen(text));
}

// Formats into a fixed buffer: every argument the program passes is a
// name of at most 129 bytes or a small number.
template <typename... Args>
void print(platform::Console& console, const char* format, Args... args) {
  char text[512];
  const int length = std::snprintf(text, sizeof text, format, args...);
  if (length > 0) {
    console.write(text, static_cast<std::size_t>(length) < sizeof text ? length : sizeof text - 1);
  }
}

}  // namespace driver
