#pragma once
#include <string>

#include "images/floppy_geometry.h"

// What a reader passes over to keep its work to its file's bytes, as the disk's note says it.
namespace images {

// The note with one more part, after a "; ".
inline void add_to_note(std::string& note, const std::string& part) { note += (note.empty() ? "" : "; ") + part; }

// Tracks that came again in the file: the first of each is read.
inline std::string tracks_again_text(long long count) {
  return std::to_string(count) + (count == 1 ? " track comes" : " tracks come") + " again in the file, and " +
         (count == 1 ? "is" : "are") + " passed over";
}

// Tracks that list more sectors than a floppy track holds: their first are read.
inline std::string crowded_tracks_text(long long count) {
  return std::to_string(count) + (count == 1 ? " track lists" : " tracks list") +
         " more sectors than a floppy track holds (" + std::to_string(geometry::most_sectors_a_track) +
         "), and only the first are read";
}

}  // namespace images
