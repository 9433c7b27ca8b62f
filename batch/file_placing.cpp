#include "batch/file_placing.h"

#include <cerrno>
#include <memory>

#include "batch/export_file.h"

namespace batch {

Placement place_text(platform::Folder& folder, const std::string& file_name, const std::string& content,
                     std::unordered_set<std::string>* names_given) {
  Placement placed;
  // A file of an earlier export with these very bytes is left as it is: exporting again changes nothing.
  for (int try_number = 1; try_number < 10000; ++try_number) {
    const std::string name = numbered_name(file_name, try_number);
    const bool taken = names_given != nullptr ? names_given->count(name) != 0 : folder.has(name);
    if (!taken) break;  // the numbered names are looked at while they are taken
    if (folder.holds(name, content)) {
      placed.name = name;
      placed.unchanged = true;
      return placed;
    }
  }
  std::unique_ptr<platform::PendingFile> pending = folder.create_pending(placed.error);
  if (!pending) return placed;
  placed.created = true;
  if (!pending->write(content.data(), content.size(), placed.error)) return placed;
  for (int try_number = 1; try_number < 10000; ++try_number) {
    const std::string name = numbered_name(file_name, try_number);
    if (pending->place_new(name, placed.error)) {
      if (names_given != nullptr) names_given->insert(name);
      placed.name = name;
      placed.error = 0;
      return placed;
    }
    if (placed.error != EEXIST) break;
  }
  return placed;
}

}  // namespace batch
