#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a sector that no copy read with a good CRC, rebuilt from its
// damaged copies where they are consistent with its CRC, or nothing.
//
// The copies vote bit by bit. A copy's vote on a bit counts only where it is
// sure of it: a bit that one of its doubtful pulses (one the clock placed
// near the edge of its cell) would turn if that pulse lay in the
// neighbouring cell, or a bit inside a dropout, is in doubt in that copy,
// and the copies sure of the bit decide it. A bit stays in doubt for the
// vote only where the sure copies tie, or where no copy is sure of it: a
// clear majority is not doubt.
//
// The candidates are the vote with every assignment of the bits in doubt,
// and nothing else: an error that every copy shares, with nothing in the
// flux pointing at it, is not in the evidence, and no search is spent on
// it. A set whose vote fails the CRC with no bit in doubt is not rebuilt;
// nor one with more bits in doubt than most_bits_in_doubt (noise), or
// than most_bits_in_doubt_of_one_copy where there is one copy. A
// candidate is taken when it alone passes the CRC over the sync, the mark,
// the data and the CRC, every copy is of it with a few bits wrong, and the
// gap's first byte (4Eh, within a bit) follows at least one copy.
//
// Bytes that are none of the candidates pass a 16-bit CRC by chance one
// time in 65,536 for each candidate tried: the vote alone costs what a
// single noisy read costs, and the bits in doubt, being few, cost little
// more. One case no reader tells from a good sector: an error shared by
// every copy that is itself a CRC codeword. The disk then holds a sector
// that is consistent with its CRC.
namespace images::flux {

// 2^3 assignments of the bits in doubt at most: every candidate past the vote is another chance of a coincidence.
// A single copy has no other to outvote its errors: one bit in doubt at most, the copy and that bit turned.
inline constexpr std::size_t most_bits_in_doubt = 3;
inline constexpr std::size_t most_bits_in_doubt_of_one_copy = 1;
// A rebuilt sector lies within this many bits of every copy, besides those it holds in doubt (6% of a record):
// copies further off are noise.
inline constexpr std::size_t most_bits_off_a_copy = 128;

// How far off its cell's centre the clock found each pulse: for a cell that
// holds a pulse, -127 (half a cell early) to 127 (half a cell late); 0 for
// the cells without one.
using Doubts = std::vector<std::int8_t>;

// Pulses nearer the edge of their cell than this (a quarter of a cell off centre) are the doubtful ones.
inline constexpr int doubtful_from = 64;

// A damaged copy of a data record: its data and CRC as read, and where its
// data's cells begin in the track's cells.
struct DamagedCopy {
  std::vector<std::uint8_t> record;  // the data, then the 2 bytes of CRC
  std::size_t cells_at = 0;
  bool gap_follows = true;  // the byte after the CRC is the gap's, as a controller writes it
};

struct Reconstruction {
  bool rebuilt = false;            // consistent with its CRC
  std::vector<std::uint8_t> data;  // without the CRC
  std::size_t candidates = 0;      // distinct candidates tried
  std::size_t bits_in_doubt = 0;   // the bits of the record that the copies' vote left in doubt
};

// cells and doubts may be null (a track of cells with no timing, as an HFE's): the dropouts and ties alone are
// doubt then.
Reconstruction reconstruct(const std::vector<const DamagedCopy*>& copies, std::uint8_t mark,
                           const std::vector<std::uint8_t>* cells, const Doubts* doubts);

}  // namespace images::flux
