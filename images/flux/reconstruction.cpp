#include "images/flux/reconstruction.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "images/flux/mfm_decoder.h"

namespace images::flux {
namespace {

using Record = std::vector<std::uint8_t>;

// Pulses nearer the edge of their cell than this (a quarter of a cell off centre) are the doubtful ones.
constexpr int doubtful_from = 64;
// MFM never leaves more than three cells empty between two pulses.
constexpr std::size_t longest_mfm_run = 3;

bool passes_crc(const Record& record, std::uint8_t mark) {
  const std::uint8_t sync_and_mark[4] = {0xA1, 0xA1, 0xA1, mark};
  return crc_ccitt(record.data(), record.size(), crc_ccitt(sync_and_mark, 4)) == 0;
}

class Candidates {
 public:
  explicit Candidates(std::uint8_t mark) : mark_(mark) {}
  // False once the bound is reached: no more may be tried.
  bool offer(const Record& record) {
    if (tried_.size() >= most_candidates) return false;
    if (!tried_.insert(std::string(record.begin(), record.end())).second) return true;
    if (passes_crc(record, mark_)) passing_.push_back(record);
    return true;
  }
  std::size_t tried() const { return tried_.size(); }
  const std::vector<Record>& passing() const { return passing_; }

 private:
  std::uint8_t mark_;
  std::unordered_set<std::string> tried_;  // by their bytes
  std::vector<Record> passing_;
};

// The bit-wise vote, every assignment of the bits it leaves tied when they are few, and then the vote with one of
// the bits it won most narrowly turned, the narrowest first (where two copies share a wrong bit).
// Each copy's bits near a doubtful pulse: a copy's wrong bits lie there, and its vote on them counts for nothing
// where another copy is sure of the bit.
using Suspects = std::vector<std::vector<bool>>;  // by copy, by bit of the record

Suspects suspect_bits(const std::vector<const DamagedCopy*>& copies, const std::vector<std::uint8_t>* cells,
                      const Doubts* doubts) {
  Suspects suspects;
  for (const DamagedCopy* copy : copies) {
    std::vector<bool> suspect(copy->record.size() * 8, false);
    if (cells != nullptr && doubts != nullptr) {
      const std::size_t end = std::min(cells->size(), copy->cells_at + copy->record.size() * 16);
      // A run of more empty cells than MFM ever writes is a dropout: every bit of it is a suspect.
      std::size_t run = 0;
      for (std::size_t cell = copy->cells_at; cell < end; ++cell) {
        run = (*cells)[cell] == 0 ? run + 1 : 0;
        if (run == longest_mfm_run + 1) {
          for (std::size_t bit = (cell - run + 1 - copy->cells_at) / 2; bit <= (cell - copy->cells_at) / 2; ++bit) {
            suspect[bit] = true;
          }
        } else if (run > longest_mfm_run + 1) {
          suspect[(cell - copy->cells_at) / 2] = true;
        }
      }
      for (std::size_t cell = copy->cells_at; cell < end; ++cell) {
        if ((*cells)[cell] == 0 || std::abs((*doubts)[cell]) < doubtful_from) continue;
        const std::size_t bit = (cell - copy->cells_at) / 2;  // two cells a bit: its clock, its data
        for (std::size_t near = bit == 0 ? 0 : bit - 1; near <= bit + 1 && near < suspect.size(); ++near) {
          suspect[near] = true;
        }
      }
    }
    suspects.push_back(std::move(suspect));
  }
  return suspects;
}

void offer_votes(const std::vector<const DamagedCopy*>& copies, const Suspects& suspects, bool timed,
                 Candidates& candidates) {
  const std::size_t bytes = copies.front()->record.size();
  Record majority(bytes, 0);
  std::vector<std::size_t> tied;                    // bit positions
  std::vector<std::pair<int, std::size_t>> narrow;  // (margin, bit position) of the bits not all copies agree on
  for (std::size_t i = 0; i < bytes; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const std::size_t position = i * 8 + static_cast<std::size_t>(7 - bit);
      // The copies sure of the bit vote; where none is, all of them.
      int ones = 0;
      int zeros = 0;
      for (int pass = 0; pass < 2 && ones + zeros == 0; ++pass) {
        for (std::size_t c = 0; c < copies.size(); ++c) {
          if (pass == 0 && suspects[c][position]) continue;
          ((copies[c]->record[i] >> bit) & 1 ? ones : zeros) += 1;
        }
      }
      if (ones > zeros) majority[i] = static_cast<std::uint8_t>(majority[i] | 1 << bit);
      if (ones == zeros) {
        tied.push_back(position);
      } else if (ones != 0 && zeros != 0) {
        narrow.push_back({std::abs(ones - zeros), position});
      }
    }
  }
  const auto turned = [](Record record, std::size_t position) {
    record[position / 8] = static_cast<std::uint8_t>(record[position / 8] ^ (0x80 >> (position % 8)));
    return record;
  };
  if (tied.size() <= most_tied_bits) {
    for (std::size_t assignment = 0; assignment < (std::size_t{1} << tied.size()); ++assignment) {
      Record candidate = majority;
      for (std::size_t t = 0; t < tied.size(); ++t) {
        if ((assignment >> t) & 1) candidate = turned(candidate, tied[t]);
      }
      if (!candidates.offer(candidate)) return;
    }
  }
  // With the flux's timing, a copy's wrong bits are suspects and the vote weighs them already: turning bits the
  // vote won would only be candidates that no evidence asks for.
  if (!tied.empty() || timed) return;
  std::stable_sort(narrow.begin(), narrow.end());
  for (const auto& [margin, position] : narrow) {
    if (!candidates.offer(turned(majority, position))) return;
  }
}

// Each copy with one of its most doubtful pulses in the neighbouring cell, the most doubtful first.
void offer_moved_pulses(const std::vector<const DamagedCopy*>& copies, const std::vector<std::uint8_t>& cells,
                        const Doubts& doubts, Candidates& candidates) {
  struct Move {
    int doubt;
    const DamagedCopy* copy;
    std::size_t cell;
  };
  std::vector<Move> moves;
  for (const DamagedCopy* copy : copies) {
    const std::size_t end = std::min(cells.size(), copy->cells_at + copy->record.size() * 16);
    for (std::size_t cell = copy->cells_at; cell < end; ++cell) {
      if (cells[cell] != 0 && std::abs(doubts[cell]) >= doubtful_from)
        moves.push_back({std::abs(doubts[cell]), copy, cell});
    }
  }
  std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.doubt > b.doubt; });
  for (const Move& move : moves) {
    const std::size_t to = doubts[move.cell] > 0 ? move.cell + 1 : move.cell - 1;
    const std::size_t end = move.copy->cells_at + move.copy->record.size() * 16;
    if (to < move.copy->cells_at || to >= end || to >= cells.size() || cells[to] != 0) continue;
    // Of the two neighbouring cells, one is a clock cell and one a data cell: the move turns that data bit.
    const std::size_t data_cell = (move.cell - move.copy->cells_at) % 2 == 1 ? move.cell : to;
    const std::size_t bit = (data_cell - move.copy->cells_at) / 2;
    Record candidate = move.copy->record;
    candidate[bit / 8] = static_cast<std::uint8_t>(candidate[bit / 8] ^ (0x80 >> (bit % 8)));
    if (!candidates.offer(candidate)) return;
  }
}

}  // namespace

Reconstruction reconstruct(const std::vector<const DamagedCopy*>& copies, std::uint8_t mark,
                           const std::vector<std::uint8_t>* cells, const Doubts* doubts) {
  Reconstruction result;
  // Where the gap follows no copy, no copy ends where the controller stopped writing: the clock was lost in all.
  if (std::none_of(copies.begin(), copies.end(), [](const DamagedCopy* copy) { return copy->gap_follows; }))
    return result;
  Candidates candidates(mark);
  const bool timed = cells != nullptr && doubts != nullptr;
  const Suspects suspects = suspect_bits(copies, cells, doubts);
  offer_votes(copies, suspects, timed, candidates);
  if (cells != nullptr && doubts != nullptr && doubts->size() == cells->size()) {
    offer_moved_pulses(copies, *cells, *doubts, candidates);
  }
  result.candidates = candidates.tried();
  if (candidates.passing().size() != 1) return result;
  // The copies must be of these bytes, with a few bits wrong: copies that a lost clock made noise give candidates
  // that prove nothing, however the CRC falls.
  const Record& found = candidates.passing().front();
  for (std::size_t c = 0; c < copies.size(); ++c) {
    std::size_t differing = 0;
    for (std::size_t bit = 0; bit < found.size() * 8; ++bit) {
      const int mask = 0x80 >> (bit % 8);
      if (!suspects[c][bit] && ((found[bit / 8] ^ copies[c]->record[bit / 8]) & mask) != 0) ++differing;
    }
    if (differing > most_bits_off_a_copy) return result;
  }
  result.proven = true;
  result.data.assign(candidates.passing().front().begin(), candidates.passing().front().end() - 2);
  return result;
}

}  // namespace images::flux
