#pragma once
#include <string>
#include <vector>

#include "platform/folders.h"

namespace windows {

// The folder the user named, made with its parents when missing, by its path through the wide API: Japanese
// names as they are. A name that a link (a junction, a symbolic link) or a file stands for is never followed or
// replaced.
std::unique_ptr<platform::Folder> open_or_make_folder(const std::string& path, int& error);

// The folder of that path as it is, never made: nullptr with the error when it is not there.
std::unique_ptr<platform::Folder> open_existing_folder(const std::string& path, int& error);

// The bytes of the file of that path (not a link), when it holds at most most_bytes; false with the error.
bool read_file_bytes(const std::wstring& path, std::size_t most_bytes, std::string& bytes, int& error);

// The files and folders whose names match a pattern's last name (* any run of characters, ? one, letters of
// either case, as Windows' own programs take them), each as the pattern's folder as typed and the name found, in
// the order of their names; the folder's part is taken as it is. None when none match.
std::vector<std::string> files_matching(const std::string& pattern);
// Whether a name matches a pattern of * and ?, letters of either case.
bool wildcard_matches(const std::wstring& pattern, const std::wstring& name);

}  // namespace windows
