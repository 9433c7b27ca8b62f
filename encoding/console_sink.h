#pragma once
#include <cstddef>

namespace encoding {

// Where the console's output bytes go once their line ends are CR LF: the
// terminal as it is, or a layer that plays the PC-9801 console on it.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void emit(const char* bytes, std::size_t length) = 0;
};

}  // namespace encoding
