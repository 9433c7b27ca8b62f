#pragma once
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/console.h"

namespace driver {

inline void put(platform::Console& console, const char* text) { console.write(text, std::strlen(text)); }

// Writes the format's text up to its next conversion (or its end); returns
// where that conversion begins, or nullptr at the end.
inline const char* put_up_to_conversion(platform::Console& console, const char* format) {
  const char* percent = std::strchr(format, '%');
  console.write(format, percent == nullptr ? std::strlen(format) : static_cast<std::size_t>(percent - format));
  return percent;
}

inline void print(platform::Console& console, const char* format) { put(console, format); }

// Formats as printf would, one conversion at a time. Every string argument
// is a name (read off the floppy, or typed by the user) and goes to the
// console as a name, to be shown and never obeyed; numbers are the program's own.
template <typename First, typename... Rest>
void print(platform::Console& console, const char* format, First first, Rest... rest) {
  const char* conversion = put_up_to_conversion(console, format);
  if (conversion == nullptr) return;
  const char* end = conversion + 1;
  while (*end != 0 && std::strchr("diuxXsc%", *end) == nullptr) ++end;
  if (*end == 0) return;
  if constexpr (std::is_convertible_v<First, const char*>) {
    const char* name = first;
    console.write_name(name, std::strlen(name));
  } else {
    char one_conversion[16] = {};
    const std::size_t length = static_cast<std::size_t>(end - conversion + 1);
    if (length < sizeof one_conversion) {
      std::memcpy(one_conversion, conversion, length);
      char text[32];
      const int written = std::snprintf(text, sizeof text, one_conversion, first);
      if (written > 0) console.write(text, static_cast<std::size_t>(written) < sizeof text ? written : sizeof text - 1);
    }
  }
  print(console, end + 1, rest...);
}

}  // namespace driver
