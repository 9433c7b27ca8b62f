#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace images {

// What the flux of one track showed, kept for a picture of the read: how long its intervals between
// transitions were, and how long each turn took. The three peaks of MFM stand at 2, 3 and 4 cells.
struct TrackFlux {
  static constexpr int bin_ns = 100;
  static constexpr int bins = 120;  // up to 12 us; a longer interval counts in the last bin
  int cylinder = 0;
  int head = 0;
  std::array<std::uint32_t, bins> intervals{};
  // Each revolution's index-to-index time in ms; 0 for one read without an index pulse.
  std::vector<double> turn_ms;

  void count_interval(std::uint32_t ns) {
    ++intervals[ns / bin_ns < static_cast<std::uint32_t>(bins) ? ns / bin_ns : bins - 1];
  }
  // The middle of the bin that the shortest interval of MFM (two cells) falls in most: 0 when no interval counts.
  double shortest_peak_ns() const;
};

}  // namespace images
