#pragma once
#include <string>
#include <unordered_set>

#include "platform/folders.h"

namespace batch {

// Where one converted text went in its folder.
struct Placement {
  std::string name;        // the name it has there; "" when it could not be written
  bool unchanged = false;  // a file of an earlier export held these very bytes, and was left as it is
  bool created = false;    // the hidden file was made (the error is then of its writing)
  int error = 0;
};

// Writes the content as a new file of the folder (NAME, NAME~2...): written whole into a hidden file, then given
// the first free name, so that an interrupted export leaves no part of a file behind and nothing is replaced.
// names_given, for a folder this run made: the names given there so far, looked up instead of the folder, and
// kept up to date. Says nothing: it may run off the main thread.
Placement place_text(platform::Folder& folder, const std::string& file_name, const std::string& content,
                     std::unordered_set<std::string>* names_given);

}  // namespace batch
