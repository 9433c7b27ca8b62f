#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Writes the flux of a floppy read by this program as an SCP file (the
// layout is described with its reader): index-cued revolutions, 25 ns
// ticks, 16-bit cells, both heads' track numbers (cylinder x 2 + head).
namespace images::flux {

class ScpWriter {
 public:
  // One revolution from index to index: the intervals between its flux
  // transitions and its length, in ticks of a clock of tick_hz.
  // False, and nothing kept, when the file would grow past most_bytes, or the track has its 255 revolutions.
  bool add_revolution(int cylinder, int head, const std::vector<std::uint32_t>& intervals, std::uint64_t length,
                      double tick_hz, std::size_t most_bytes);
  bool empty() const { return tracks_.empty(); }
  // The file, made once: the flux moves into it, so that it is never held
  // twice. A track read fewer times than the most-read one has empty
  // revolutions at its end (a flux count of 0), which readers skip.
  std::vector<std::uint8_t> take_file(bool single_sided);

 private:
  struct Revolution {
    std::uint32_t index_ticks = 0;
    std::uint32_t flux_count = 0;
    std::vector<std::uint8_t> cells;  // big-endian 16-bit values, a 0 adding 65,536 to the next
  };
  std::map<int, std::vector<Revolution>> tracks_;  // by track number
  std::size_t bytes_ = 0;                          // of the file so far, its entries counted for 255 revolutions
};

}  // namespace images::flux
