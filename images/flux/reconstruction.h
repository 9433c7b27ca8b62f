#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a sector that no copy read with a good CRC, proven from its
// damaged copies and its CRC, or nothing.
//
// Candidates are built from the evidence only:
// - the bit-wise vote of the copies, where a copy's bits next to a doubtful
//   pulse count only when no copy is sure of them, with every assignment of
//   the bits the vote leaves tied;
// - without the flux's timing (an HFE's cells), the vote with one of the
//   bits it won most narrowly turned;
// - in the flux, each copy with one of its most doubtful pulses (those the
//   clock placed nearest the edge of their cell) put in the neighbouring
//   cell.
// A candidate is proven when the CRC over the sync, the mark, the data and
// the CRC passes for it and for no other candidate, and every copy is of
// it with at most a few bits wrong, and the gap's first byte (4Eh, within a
// bit) follows at least one copy. At most most_candidates distinct
// candidates are tried: bytes that are none of them pass a 16-bit CRC by
// chance one time in 65,536, so a sector is falsely proven at most
// 32 / 65,536 (0.05%) of the times its true bytes are not among them. Where
// the copies are a lost clock's noise, the gap byte also follows a copy by
// chance only 9 times in 256: a single noise copy is falsely proven at most
// 32 / 65,536 x 9 / 256 (0.0017%) of the times.
namespace images::flux {

inline constexpr std::size_t most_candidates = 32;
inline constexpr std::size_t most_tied_bits = 5;  // 2^5 assignments of the bits the vote leaves tied
// A proven candidate lies within this many bits of every copy (6% of a record): copies further off are noise.
inline constexpr std::size_t most_bits_off_a_copy = 128;

// How far off its cell's centre the clock found each pulse: for a cell that
// holds a pulse, -127 (half a cell early) to 127 (half a cell late); 0 for
// the cells without one.
using Doubts = std::vector<std::int8_t>;

// A damaged copy of a data record: its data and CRC as read, and where its
// data's cells begin in the track's cells.
struct DamagedCopy {
  std::vector<std::uint8_t> record;  // the data, then the 2 bytes of CRC
  std::size_t cells_at = 0;
  bool gap_follows = true;  // the byte after the CRC is the gap's, as a controller writes it
};

struct Reconstruction {
  bool proven = false;
  std::vector<std::uint8_t> data;  // without the CRC
  std::size_t candidates = 0;      // distinct candidates tried
};

// cells and doubts may be null (a track of cells with no timing, as an HFE's): the vote alone then.
Reconstruction reconstruct(const std::vector<const DamagedCopy*>& copies, std::uint8_t mark,
                           const std::vector<std::uint8_t>* cells, const Doubts* doubts);

}  // namespace images::flux
