#pragma once
#include <cstdint>
#include <string>

#include "layout/directory.h"
#include "layout/document_walk.h"
#include "platform/files.h"

// What the batch faces share besides BatchRun's own steps: the words of their reports, and the names of the
// places they write.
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

// "1 line", "2 lines": a count and its noun.
std::string counted(long count, const char* noun);
// "damaged at cylinder 3 sector 4 (CRC error, B0h)": where a walk stopped.
std::string damage_text(const layout::WalkReport& walk);
// "damaged at cylinder 3 sector 4 (CRC error, B0h), cylinder 5 sector 1 (...)": every sector a walk went past.
std::string every_damage_text(const layout::WalkReport& walk);
// The bytes of a name in hexadecimal.
std::string hex_of(const char* bytes);
// What FAT, exFAT and Windows shares refuse in a name, as the full-width character that reads as it: in Shift_JIS
// (the documents' names) or in UTF-8 (the host's); nullptr for a byte they take.
const char* full_width_of(char byte, bool shift_jis);
// CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any case: a device on Windows, whatever extension follows.
bool is_device_name(const std::string& stem);
// The name of the file a path names, and the folder it is in ("" when none is said): split as the system splits
// paths (at a backslash too, on Windows), the path's UTF-8 kept whatever the system's own code page.
std::string file_name_in(const std::string& path);
std::string folder_in(const std::string& path);
// A disk's own folder: the image's name without its extension, control bytes made "_", what FAT refuses made
// full-width, no dot or blank at its end, and no device's name.
std::string folder_name_of(const std::string& disk);
// The folder as given, without the slashes at its end that would double in the paths shown.
std::string without_trailing_slashes(std::string path);
std::string joined(const std::string& folder, const std::string& name);

}  // namespace batch
