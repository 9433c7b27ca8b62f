/*
 * Wraps in-memory track bytes as named members whose callbacks copy them out only when called, so
 * no file on disk is needed.
 */
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "images/flux/flux_images.h"

namespace testing_support {

// A KryoFlux set held in memory, by (cylinder, head), as members the reader reads one at a time.
inline std::vector<images::flux::KryoFluxMember> kryoflux_members(
    const std::map<std::pair<int, int>, std::vector<std::uint8_t>>& tracks) {
  std::vector<images::flux::KryoFluxMember> members;
  for (const auto& [place, bytes] : tracks) {
    // The callback keeps this pointer, not a copy: the caller's map must outlive the members, so
    // never pass a temporary.
    const std::vector<std::uint8_t>* file = &bytes;
    // Numbers are not zero-padded: {0, 1} gives "track0.1.raw".
    const std::string name = "track" + std::to_string(place.first) + "." + std::to_string(place.second) + ".raw";
    members.push_back({place.first,
                       place.second,
                       {name, [file](std::size_t most_bytes, std::vector<std::uint8_t>& read, std::string& why) {
                          // Exactly most_bytes still passes; a refusal leaves read untouched.
                          if (file->size() > most_bytes) {
                            why = "too large for a floppy image";
                            return false;
                          }
                          read = *file;
                          return true;
                        }}});
  }
  return members;
}

}  // namespace testing_support
