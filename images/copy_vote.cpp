/*
 * Groups byte-identical copies and reports the largest group's count with the first index of each
 * group that reaches it. Copies A, B, B, A give 2 votes, 2 distinct and leaders 0 and 1, a tie.
 */
#include "images/copy_vote.h"

#include <algorithm>
#include <unordered_map>

namespace images {

CopyVote vote_among(const std::vector<std::string_view>& copies) {
  struct Group {
    int votes = 0;
    std::size_t first = 0;
  };
  // Grouped by their bytes: linear in the copies, however many there are.
  std::unordered_map<std::string_view, Group> groups;
  for (std::size_t copy = 0; copy < copies.size(); ++copy) {
    Group& group = groups.try_emplace(copies[copy], Group{0, copy}).first->second;
    ++group.votes;
  }
  CopyVote vote;
  vote.distinct = groups.size();
  for (const auto& [bytes, group] : groups) vote.votes = std::max(vote.votes, group.votes);
  for (const auto& [bytes, group] : groups) {
    if (group.votes == vote.votes) vote.leaders.push_back(group.first);
  }
  // The map's order is unspecified; sorting the indices restores the copies' order.
  std::sort(vote.leaders.begin(), vote.leaders.end());
  return vote;
}

}  // namespace images
