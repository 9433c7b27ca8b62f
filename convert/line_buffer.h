#pragma once

namespace convert {

// One converted line, its zero terminator and the consumed byte count (low
// byte, high byte) right after it. 261 bytes hold the longest line: 251
// bytes and a 7-byte table text. The code table's lines are read into it too.
inline constexpr int line_buffer_bytes = 261;
// A pair is taken only while the line holds fewer bytes than this.
inline constexpr int line_fill_limit = 252;

struct LineBuffer {
  char bytes[line_buffer_bytes] = {};
};

}  // namespace convert
