#pragma once
#include <cstdint>

namespace images {

// The work a reader does for the bytes of a file, counted where it could run away from them: each record or entry
// it visits, and each byte it makes for a sector; and the bytes it read beyond the file's own (what it unpacked).
// The program counts none of it; the fuzz targets hold every reader to work in proportion to its input.
struct WorkMeter {
  std::uint64_t visited = 0;
  std::uint64_t bytes_made = 0;
  std::uint64_t bytes_unpacked = 0;
};

inline void count_work(WorkMeter* meter, std::uint64_t visited, std::uint64_t bytes_made = 0) {
  if (meter == nullptr) return;
  meter->visited += visited;
  meter->bytes_made += bytes_made;
}

}  // namespace images
