#pragma once
#include <string>

// The names of the places the batch faces write: a disk's folder of its own, the paths shown, the names that the
// file systems a box is copied to refuse.
namespace batch {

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
