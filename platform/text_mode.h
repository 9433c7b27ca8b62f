#pragma once
#include <cstddef>
#include <cstring>

namespace platform {

// Text-mode output: the bytes between line feeds go out as they are, and
// each line feed goes out as the line end the caller writes.
template <typename Text, typename LineEnd>
void split_at_line_feeds(const char* bytes, std::size_t length, Text&& text, LineEnd&& line_end) {
  for (;;) {
    const void* found = std::memchr(bytes, '\n', length);
    const std::size_t before = found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes) : length;
    if (before > 0) text(bytes, before);
    if (found == nullptr) return;
    line_end();
    bytes += before + 1;
    length -= before + 1;
  }
}

}  // namespace platform
