#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace images {

// The vote among the good copies of one sector (from the turns of a flux
// track, or from several reads of a floppy): the copy that most of them
// give wins. Where two copies that differ have as many, nothing says which
// is the floppy's: a tie, whatever the order the copies came in.
struct CopyVote {
  int votes = 0;                     // of the leading copy
  std::size_t distinct = 0;          // copies that differ from each other
  std::vector<std::size_t> leaders;  // the first copy of each leading group, in the copies' order
  bool tied() const { return leaders.size() > 1; }
  // The copy that won; only when there is one and no tie.
  std::size_t winner() const { return leaders.front(); }
};
CopyVote vote_among(const std::vector<std::string_view>& copies);

}  // namespace images
