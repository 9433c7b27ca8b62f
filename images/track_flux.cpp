#include "images/track_flux.h"

namespace images {

double TrackFlux::shortest_peak_ns() const {
  // The first peak is the first bin that holds a tenth of the most crowded one and more than its right neighbour:
  // a lone noise pulse is no peak.
  std::uint32_t most = 0;
  for (const std::uint32_t count : intervals) most = count > most ? count : most;
  if (most == 0) return 0;
  for (int bin = 0; bin + 1 < bins; ++bin) {
    if (intervals[bin] * 10 >= most && intervals[bin] >= intervals[bin + 1] &&
        (bin == 0 || intervals[bin] >= intervals[bin - 1])) {
      return (bin + 0.5) * bin_ns;
    }
  }
  return 0;
}

}  // namespace images
