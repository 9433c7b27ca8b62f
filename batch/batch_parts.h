#pragma once
#include <cstdint>
#include <string>

#include "batch/paths.h"
#include "layout/directory.h"
#include "layout/document_walk.h"
#include "platform/files.h"

// What the batch faces share besides BatchRun's own steps: the words of their reports (and, through paths.h, the
// names of the places they write).
namespace batch {

// Takes the lines of a walk and keeps none of them: a list or a map only counts.
struct DiscardingWriter final : platform::TextWriter {
  void write_string(const char*) override {}
  void flush() override {}
  bool failed() const override { return false; }
  bool close() override { return true; }
};

// An entry with no name that starts on the directory itself: what an empty slot holds.
bool is_empty_slot(layout::Directory& directory, layout::DocumentWalk& walk, int document);
// Marks each sector that the walks of the directory's documents cross with the first such document (1 to 21).
// crossing, when given, gets every document that crosses a sector, as bit document - 1.
using SectorDocuments = std::uint32_t[layout::last_cylinder + 1][layout::sectors_per_track];
void mark_walked_sectors(layout::Directory& directory, layout::DocumentWalk& walk,
                         int (&owner)[layout::last_cylinder + 1][layout::sectors_per_track],
                         SectorDocuments* crossing = nullptr);

// What is said of a disk whose directory reads and names no document, as its page says it.
std::string no_document_words();

// "1 line", "2 lines": a count and its noun.
std::string counted(long count, const char* noun);
// "damaged at cylinder 3 sector 4 (CRC error, B0h)": where a walk stopped.
std::string damage_text(const layout::WalkReport& walk);
// "damaged at cylinder 3 sector 4 (CRC error, B0h), cylinder 5 sector 1 (...)": every sector a walk went past.
std::string every_damage_text(const layout::WalkReport& walk);
// The bytes of a name in hexadecimal.
std::string hex_of(const char* bytes);
}  // namespace batch
