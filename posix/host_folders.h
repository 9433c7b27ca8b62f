#pragma once
#include <memory>
#include "platform/folders.h"

namespace posix {

// The folder the user named, made with its parents when missing, held open by its descriptor: files are made
// relative to it, so a folder renamed or replaced meanwhile by a link cannot send them elsewhere.
std::unique_ptr<platform::Folder> open_or_make_folder(const std::string& path, int& error);

// The folder of that path as it is, never made: nullptr with the error when it is not there.
std::unique_ptr<platform::Folder> open_existing_folder(const std::string& path, int& error);

// A pending file in the folder open as directory, or nullptr with the error.
// Its temporary name is hidden (".rupotxt-XXXXXX") and removed at a signal.
std::unique_ptr<platform::PendingFile> create_pending_file(int directory, int& error);

// A device or a pipe, written to as it is: placing it only closes it.
std::unique_ptr<platform::PendingFile> open_device(const std::string& path, int& error);

}  // namespace posix
