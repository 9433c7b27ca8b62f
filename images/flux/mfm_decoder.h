#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "images/sector_image.h"

// The IBM MFM decoding of these floppies (16 sectors of 256 bytes a track,
// 250 kbps), from flux transitions or from the bit cells of an image.
namespace images::flux {

// An interval between transitions in ns, as a revolution keeps it: longer than 4 s is no flux of a turning disk.
inline std::uint32_t interval_ns_of(double ns) { return ns > 4e9 ? 4000000000u : static_cast<std::uint32_t>(ns); }

// One revolution of a track: the times between its flux transitions.
struct Revolution {
  std::vector<std::uint32_t> intervals_ns;
  double duration_ns = 0;  // index to index; 0 when not known
};

// What one track's decoding takes at most, whatever a file claims: the
// revolutions joined, and of each a small multiple of a turn of the densest
// disk these drives read (2HD at 300 rpm: 200,000 cells). A file's flux
// past these bounds is noise, and never costs time or memory.
inline constexpr int most_revolutions_decoded = 32;
inline constexpr std::size_t most_cells_per_revolution = 2 * 200000;
inline constexpr std::size_t most_intervals_per_revolution = most_cells_per_revolution;

// A turn's time as the flux measured it: its index-to-index time when that
// is a turn of a floppy drive (240 to 400 rpm), else the sum of its
// intervals when that is one, else 0 (not known: the cell is measured).
double trusted_turn_ns(const Revolution& revolution);

// What decoding a whole disk found, for the user.
struct DecodeSummary {
  int revolutions = 0;              // the most any track had
  double rotation_ms = 0;           // measured from the index, averaged over tracks
  double data_rate_kbps = 0;        // from the cell the decoder settled on
  int unread_sectors = 0;           // sectors of the walked tracks that no revolution read well
  std::vector<std::string> unread;  // "C/S" of each, the first few
  int conflicts = 0;                // good copies that differ
  int reconstructed = 0;            // sectors rebuilt from their damaged copies, consistent with their CRC
  int captured_cylinders = 0;       // of the walked ones, those the capture holds a read of
  std::string other_sectors;        // what the disk holds instead of sectors of 256 bytes, when it holds none
  std::string written_off;          // how its tracks hold other cylinders than their own, when the disk was so written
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
// For flux whose timing wanders from pulse to pulse: the clock follows each pulse nearly whole.
inline constexpr PllProfile agile_pll = {1.0, 0.1, 0.10};
// For flux whose intervals each stray on their own at a steady speed: each pulse taken whole, the period kept.
inline constexpr PllProfile steady_pll = {1.0, 0.0, 0.10};
// For a disk whose speed swings further than a tenth within a turn: the standard clock, free to follow a quarter.
inline constexpr PllProfile wide_pll = {0.6, 0.05, 0.25};
// For heavy jitter of each pulse at a steady speed: each pulse moves the clock little, so that the clock is the
// average of many.
inline constexpr PllProfile slow_pll = {0.03, 0.0005, 0.10};

// The revolutions without their spurious pulses: MFM writes no interval shorter than two cells, so of the two
// pulses that close one shorter than a cell and a half, one is noise, the one whose removal leaves the intervals
// about it nearer whole cells. The turns keep their lengths.
// With any_taken_out, also whether there was a pulse to take out.
std::vector<Revolution> without_spurious_pulses(const std::vector<Revolution>& revolutions, double cell_ns,
                                                bool* any_taken_out = nullptr);

// The cell of a track's flux: measured from its intervals, and fitted to
// the turn's time as the disk was written (100,000 cells a turn for these
// floppies, so that a 360 rpm capture, or a drive off speed, decodes
// without being told; 166,667 or 200,000 for a 2HD disk).
double nominal_cell_of(const std::vector<Revolution>& revolutions);

// Recovers the cells of all revolutions joined, with a clock whose nominal
// period is the nominal cell; returns that period in ns. With doubts, also
// how far off its cell's centre each pulse came (see reconstruction.h).
// With reached_limit, also whether the period ever met its bound (a clock given more room would read otherwise).
double recover_cells(const std::vector<Revolution>& revolutions, const PllProfile& profile, Cells& cells,
                     std::vector<std::int8_t>* doubts = nullptr, bool* reached_limit = nullptr);

// Finds every ID and data record in the cells and puts the sectors of the
// track into the floppy: every copy collected, a good one wins. Sectors of
// other sizes and numbers are found too, to say what another machine's disk
// holds. Only records that start before syncs_before are taken: a track
// that loops is given with its start again behind it, so that a sector
// across the index reads whole, once.
struct TrackResult {
  int ids_found = 0;
  int good_sectors = 0;  // of sectors 1 to 16 of 256 bytes
  int conflicts = 0;
  int our_ids = 0;           // distinct IDs of sectors 1 to 16 of 256 bytes
  int other_sectors = 0;     // distinct IDs of the other size most found on the track
  int other_size_code = -1;  // that size
  int reconstructed = 0;     // sectors 1 to 16 that no copy read well, rebuilt from their copies
  // Good IDs of sectors 1 to 16 of 256 bytes, of the track's head, that name another cylinder (the track of a
  // floppy written by a drive whose head stood off): the cylinder most of them name, how many distinct ones name
  // it, and how many name any other cylinder than the track's.
  int foreign_cylinder = -1;
  int foreign_ids = 0;
  int all_foreign_ids = 0;
};
// Where no copy of a sector is good, its bytes are rebuilt from the copies where they allow it (with the
// doubts of the cells' pulses, when the cells came from flux).
TrackResult decode_cells(const Cells& cells, int cylinder, int head, SectorImage& floppy,
                         std::size_t syncs_before = static_cast<std::size_t>(-1),
                         const std::vector<std::int8_t>* doubts = nullptr, bool rebuild = true);

// Decodes a track of flux: the standard clock recovery, then the others
// where the first leaves sectors unread. Without rebuild, a sector counts
// only where a copy of it was read with a good CRC.
TrackResult decode_flux_track(const std::vector<Revolution>& revolutions, int cylinder, int head, SectorImage& floppy,
                              double& cell_ns, bool rebuild = true);

// CRC-16-CCITT (polynomial 1021h, from FFFFh), as the records carry it.
std::uint16_t crc_ccitt(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc = 0xFFFF);

}  // namespace images::flux
