#include "images/flux/reconstruction.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "images/flux/mfm_decoder.h"

namespace images::flux {
namespace {

using Record = std::vector<std::uint8_t>;

// MFM never leaves more than three cells empty between two pulses, and a pulse read in its neighbouring cell makes
// that four: a longer run is a dropout.
constexpr std::size_t longest_run_but_a_dropout = 4;

bool passes_crc(const Record& record, std::uint8_t mark) {
  const std::uint8_t sync_and_mark[4] = {0xA1, 0xA1, 0xA1, mark};
  return crc_ccitt(record.data(), record.size(), crc_ccitt(sync_and_mark, 4)) == 0;
}

bool bit_of(const Record& record, std::size_t position) { return (record[position / 8] >> (7 - position % 8)) & 1; }

void turn(Record& record, std::size_t position) {
  record[position / 8] = static_cast<std::uint8_t>(record[position / 8] ^ (0x80 >> (position % 8)));
}

// How far off centre a pulse of these copies must lie to be in doubt: a quarter of a cell, or on a track whose
// every pulse strays (heavy jitter) two and a half times the spread of its pulses, since there a pulse that far
// off is as the others are, in its cell.
int doubtful_from_on(const std::vector<const DamagedCopy*>& copies, const std::vector<std::uint8_t>& cells,
                     const Doubts& doubts) {
  std::vector<int> offs;
  for (const DamagedCopy* copy : copies) {
    const std::size_t end = std::min(cells.size(), copy->cells_at + copy->record.size() * 16);
    for (std::size_t cell = copy->cells_at; cell < end; ++cell) {
      if (cells[cell] != 0) offs.push_back(std::abs(doubts[cell]));
    }
  }
  if (offs.empty()) return doubtful_from;
  // The median of the pulses' offsets, which a few pushed ones do not move: 0.6745 of the spread.
  std::nth_element(offs.begin(), offs.begin() + static_cast<std::ptrdiff_t>(offs.size() / 2), offs.end());
  const double spread = offs[offs.size() / 2] / 0.6745;
  return std::max(doubtful_from, static_cast<int>(2.5 * spread));
}

// The bits of one copy that its flux leaves in doubt, a mask laid out as its record: each bit a doubtful pulse
// would turn if it lay in the neighbouring cell, and every bit of a dropout.
Record bits_in_doubt_of(const DamagedCopy& copy, const std::vector<std::uint8_t>* cells, const Doubts* doubts,
                        int doubtful) {
  Record in_doubt(copy.record.size(), 0);
  if (cells == nullptr) return in_doubt;
  const auto mark = [&](std::size_t bit) { turn(in_doubt, bit); };
  const std::size_t begin = copy.cells_at;
  const std::size_t end = std::min(cells->size(), begin + copy.record.size() * 16);
  std::size_t run = 0;
  for (std::size_t cell = begin; cell < end; ++cell) {
    run = (*cells)[cell] == 0 ? run + 1 : 0;
    if (run == longest_run_but_a_dropout + 1) {
      for (std::size_t bit = (cell - run + 1 - begin) / 2; bit <= (cell - begin) / 2; ++bit) {
        if (!bit_of(in_doubt, bit)) mark(bit);
      }
    } else if (run > longest_run_but_a_dropout + 1 && !bit_of(in_doubt, (cell - begin) / 2)) {
      mark((cell - begin) / 2);
    }
  }
  if (doubts == nullptr || doubts->size() != cells->size()) return in_doubt;
  for (std::size_t cell = begin; cell < end; ++cell) {
    const int doubt = (*doubts)[cell];
    if ((*cells)[cell] == 0 || std::abs(doubt) < doubtful) continue;
    const std::size_t to = doubt > 0 ? cell + 1 : cell - 1;
    if (to < begin || to >= end || (*cells)[to] != 0) continue;
    // Of two neighbouring cells one is a clock cell and one a data cell: the move turns that data bit.
    const std::size_t data_cell = (cell - begin) % 2 == 1 ? cell : to;
    const std::size_t bit = (data_cell - begin) / 2;
    if (!bit_of(in_doubt, bit)) mark(bit);
  }
  return in_doubt;
}

struct Vote {
  Record record;
  std::vector<std::size_t> in_doubt;  // bit positions
};

// The copies sure of a bit decide it; where they tie, or none is sure, the bit stays in doubt.
Vote vote_of(const std::vector<const DamagedCopy*>& copies, const std::vector<Record>& copy_doubt) {
  Vote vote;
  const std::size_t bytes = copies.front()->record.size();
  vote.record.assign(bytes, 0);
  for (std::size_t i = 0; i < bytes; ++i) {
    // Where every copy is sure and all agree, the byte is theirs: most bytes of most sectors.
    bool plain = true;
    for (std::size_t c = 0; c < copies.size() && plain; ++c)
      plain = copy_doubt[c][i] == 0 && copies[c]->record[i] == copies.front()->record[i];
    if (plain) {
      vote.record[i] = copies.front()->record[i];
      continue;
    }
    for (int bit = 7; bit >= 0; --bit) {
      int sure_ones = 0, sure_zeros = 0, ones = 0, zeros = 0;
      for (std::size_t c = 0; c < copies.size(); ++c) {
        const bool one = (copies[c]->record[i] >> bit) & 1;
        (one ? ones : zeros) += 1;
        if (((copy_doubt[c][i] >> bit) & 1) == 0) (one ? sure_ones : sure_zeros) += 1;
      }
      const bool any_sure = sure_ones + sure_zeros > 0;
      if (any_sure ? sure_ones > sure_zeros : ones > zeros)
        vote.record[i] = static_cast<std::uint8_t>(vote.record[i] | 1 << bit);
      if (!any_sure || sure_ones == sure_zeros) vote.in_doubt.push_back(i * 8 + static_cast<std::size_t>(7 - bit));
    }
  }
  return vote;
}

}  // namespace

Reconstruction reconstruct(const std::vector<const DamagedCopy*>& copies, std::uint8_t mark,
                           const std::vector<std::uint8_t>* cells, const Doubts* doubts) {
  Reconstruction result;
  if (copies.empty()) return result;
  // Where the gap follows no copy, no copy ends where the controller stopped writing: the clock was lost in all.
  if (std::none_of(copies.begin(), copies.end(), [](const DamagedCopy* copy) { return copy->gap_follows; }))
    return result;
  std::vector<Record> copy_doubt;
  const bool timed = cells != nullptr && doubts != nullptr && doubts->size() == cells->size();
  const int doubtful = timed ? doubtful_from_on(copies, *cells, *doubts) : doubtful_from;
  for (const DamagedCopy* copy : copies) copy_doubt.push_back(bits_in_doubt_of(*copy, cells, doubts, doubtful));
  const Vote vote = vote_of(copies, copy_doubt);
  result.bits_in_doubt = vote.in_doubt.size();
  if (vote.in_doubt.size() > (copies.size() == 1 ? most_bits_in_doubt_of_one_copy : most_bits_in_doubt)) return result;
  // Every assignment of the bits in doubt; a candidate that is one of the copies failed its CRC already.
  std::vector<Record> passing;
  for (std::size_t assignment = 0; assignment < (std::size_t{1} << vote.in_doubt.size()); ++assignment) {
    Record candidate = vote.record;
    for (std::size_t d = 0; d < vote.in_doubt.size(); ++d) {
      if ((assignment >> d) & 1) turn(candidate, vote.in_doubt[d]);
    }
    if (std::any_of(copies.begin(), copies.end(), [&](const DamagedCopy* copy) { return copy->record == candidate; }))
      continue;
    ++result.candidates;
    if (passes_crc(candidate, mark)) passing.push_back(std::move(candidate));
  }
  if (passing.size() != 1) return result;
  // The copies must be of these bytes, with a few bits wrong: copies that a lost clock made noise give candidates
  // that rest on nothing, however the CRC falls.
  const Record& found = passing.front();
  for (std::size_t c = 0; c < copies.size(); ++c) {
    std::size_t differing = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
      differing += static_cast<std::size_t>(
          std::popcount(static_cast<unsigned>((found[i] ^ copies[c]->record[i]) & ~copy_doubt[c][i] & 0xFF)));
    if (differing > most_bits_off_a_copy) return result;
  }
  result.rebuilt = true;
  result.data.assign(found.begin(), found.end() - 2);
  return result;
}

}  // namespace images::flux
