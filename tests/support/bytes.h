#pragma once
// Byte strings in tests: hex literals in, hex dumps out when a comparison fails.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

// "88 9F 0A" -> the bytes.
inline std::string hex(const std::string& text) {
  std::string bytes;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) continue;
    value = value * 16 + static_cast<unsigned>(digit);
    if (++digits == 2) {
      bytes += static_cast<char>(value);
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

inline std::vector<std::uint8_t> hex_bytes(const std::string& text) {
  const std::string bytes = hex(text);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Printable ASCII as it is, every other byte as <XX>: readable diffs of Shift_JIS output.
inline std::string dump(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '<') {
      text += static_cast<char>(c);
    } else {
      char part[8];
      std::snprintf(part, sizeof part, "<%02X>", c);
      text += part;
    }
  }
  return text;
}

}  // namespace testing_support

#define EXPECT_BYTES_EQ(expected, actual) EXPECT_EQ(testing_support::dump(expected), testing_support::dump(actual))
