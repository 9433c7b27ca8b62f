// Fuzz target: what a user types, on its way into the system: a UTF-8 line
// becomes Shift_JIS within the answer's room and in whole characters, and the
// menu's number parse takes any line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/menu.h"
#include "encoding/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t capacity = 1 + data[0] % driver::answer_line_bytes;
  std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);
  typed = typed.substr(0, std::strlen(typed.c_str()));  // a line holds no zero byte
  char line[driver::answer_line_bytes + 8];
  std::memset(line, 0x55, sizeof line);
  encoding::utf8_line_to_cp932(typed.c_str(), line, capacity);
  const std::size_t length = strnlen(line, sizeof line);
  if (length >= capacity) std::abort();
  for (std::size_t i = capacity; i < sizeof line; ++i) {
    if (static_cast<unsigned char>(line[i]) != 0x55) std::abort();  // nothing past the room
  }
  // Never half a character at the end.
  for (std::size_t i = 0; i < length; ++i) {
    if (encoding::is_shift_jis_lead(static_cast<unsigned char>(line[i]))) {
      if (i + 1 >= length) std::abort();
      ++i;
    }
  }
  driver::parse_number(line);
  return 0;
}
