#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "images/sector_image.h"

// The IBM MFM decoding of these floppies (16 sectors of 256 bytes a track,
// 250 kbps), from flux transitions or from the bit cells of an image.
namespace images::flux {

// One revolution of a track: the times between its flux transitions.
struct Revolution {
  std::vector<std::uint32_t> intervals_ns;
  double duration_ns = 0;  // index to index; 0 when not known
};

// What decoding a whole disk found, for the user.
struct DecodeSummary {
  int revolutions = 0;        // the most any track had
  double rotation_ms = 0;     // measured from the index, averaged over tracks
  double data_rate_kbps = 0;  // from the cell the decoder settled on
  int unread_sectors = 0;     // sectors of the walked tracks that no revolution read well
  std::vector<std::string> unread;  // "C/S" of each, the first few
  int conflicts = 0;          // good copies that differ
  std::string describe() const;
};

// Cells of a track, one byte (0 or 1) each: the MFM bit stream.
using Cells = std::vector<std::uint8_t>;

// The profile of the clock recovery: how much of the phase error each pulse
// corrects, how much of it moves the period, and how far the period may stray.
struct PllProfile {
  double phase_gain;
  double period_gain;
  double period_limit;
};
inline constexpr PllProfile standard_pll = {0.6, 0.05, 0.10};
inline constexpr PllProfile gentle_pll = {0.1, 0.01, 0.10};

// Recovers the cells of all revolutions joined, with a clock whose nominal
// period is one 100,000th of a revolution (so that a 360 rpm capture, or a
// drive off speed, decodes without being told); returns that period in ns.
double recover_cells(const std::vector<Revolution>& revolutions, const PllProfile& profile, Cells& cells);

// Finds every ID and data record in the cells and puts the sectors of the
// track into the floppy: every copy collected, a good one wins.
struct TrackResult {
  int ids_found = 0;
  int good_sectors = 0;
  int conflicts = 0;
};
TrackResult decode_cells(const Cells& cells, int cylinder, int head, SectorImage& floppy);

// Decodes a track of flux: the standard clock recovery, then the gentle one
// where the first leaves sectors unread.
TrackResult decode_flux_track(const std::vector<Revolution>& revolutions, int cylinder, int head,
                              SectorImage& floppy, double& cell_ns);

// CRC-16-CCITT (polynomial 1021h, from FFFFh), as the records carry it.
std::uint16_t crc_ccitt(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc = 0xFFFF);

}  // namespace images::flux
