#pragma once
#include <string>

#include "platform/folders.h"

namespace platform {

// Folders of the host by their paths, through the wide API: Japanese names as they are. A name that a link
// (a junction, a symbolic link) or a file stands for is never followed or replaced.
class HostFolders final : public Folders {
 public:
  std::unique_ptr<Folder> open_or_make(const std::string& path, int& error) override;
};

// The folder of that path as it is, never made: nullptr with the error when it is not there.
std::unique_ptr<Folder> open_existing_folder(const std::string& path, int& error);

// The bytes of the file of that path (not a link), when it holds at most most_bytes; false with the error.
bool read_file_bytes(const std::wstring& path, std::size_t most_bytes, std::string& bytes, int& error);

}  // namespace platform
