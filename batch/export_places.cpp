/*
 * Opens the folder that a run writes into, finds each disk a folder of its own inside it, and puts
 * converted files there. output_folder comes first, then make_disk_folder, then place, which
 * dereferences at.folder and so needs a folder that did open. While new_folder_ points at a folder
 * made by this run, names are looked up in memory instead of on the disk.
 */
#include "batch/export_places.h"

#include <cerrno>
#include <cstring>

#include "batch/folder_record.h"

namespace batch {

bool ExportPlaces::open_output_folder(DiskFolder& at) {
  // A second call neither opens nor reports again: an open folder gives true, a failure already
  // noted gives false.
  if (at.folder || !at.failure.empty()) return at.folder != nullptr;
  int error = 0;
  at.folder = run_.host().folders.open_or_make(at.options.directory, error);
  if (at.folder) return true;
  at.failure = "rupotxt: " + at.err.path(at.options.directory) + ": " + std::strerror(error);
  run_.report(at.failure);
  return false;
}

DiskFolder ExportPlaces::output_folder(const ExportOptions& options, const StreamText& err, Outcome& outcome) {
  DiskFolder made{options, err, outcome, nullptr, without_trailing_slashes(options.directory), ""};
  open_output_folder(made);
  return made;
}

Placement ExportPlaces::place(const DiskFolder& at, const std::string& file_name, const std::string& content) {
  // A folder this run made holds only the names it gave: none is looked up on the disk.
  return place_text(*at.folder, file_name, content, at.folder.get() == new_folder_ ? &names_in_new_folder_ : nullptr);
}

Placement ExportPlaces::place_file(const DiskFolder& at, const std::string& file_name, const std::string& content,
                                   const std::string& shown) {
  const Placement placed = place(at, file_name, content);
  if (placed.name.empty()) said_not_placed(at, placed, file_name, shown);
  return placed;
}

void ExportPlaces::said_not_placed(const DiskFolder& at, const Placement& placed, const std::string& file_name,
                                   const std::string& shown) {
  // placed.created tells the failures apart: the hidden file was made but not written or named, or
  // it could not be made at all.
  run_.report(shown + (placed.created ? ": cannot write " : ": cannot create ") +
              at.err.path(joined(at.path, file_name)) + ": " + std::strerror(placed.error));
  at.outcome.output_failed = true;
  ++at.outcome.failures;
}

void ExportPlaces::make_disk_folder(const DiskFolder& top, const std::string& base, const std::string& identity,
                                    DiskFolder& made) {
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "~" + std::to_string(n);
    // Two disks with the base DISK get DISK and DISK~2 in one run, even when their identity is the
    // same, for then claimed alone would let the second into the first one's folder.
    if (folders_used_.count(name) != 0) continue;
    std::unique_ptr<platform::Folder> folder;
    int error = 0;
    switch (top.folder->open_folder(name, folder, error)) {
      case platform::Folder::Opened::opened:
        if (!claimed(*folder, identity, new_folder_claim_)) continue;
        names_in_new_folder_.clear();
        // Both tests count: a folder that was there before can be claimed too, but it may hold
        // files whose names only the disk knows.
        if (folder->made_now() && !new_folder_claim_.empty()) {
          new_folder_ = folder.get();
          names_in_new_folder_.insert(record_name);
        } else {
          new_folder_ = nullptr;
          folder->remove_leftovers();  // a record a killed run was replacing
        }
        folders_used_.insert(name);
        made.path = joined(top.path, name);
        // The move leaves the Folder at its address, so new_folder_ stays valid until made.folder
        // is let go; disk_folder_closed has to forget it by then.
        made.folder = std::move(folder);
        return;
      case platform::Folder::Opened::taken: continue;  // a link or a file stands there: never followed, never replaced
      case platform::Folder::Opened::failed:
        made.failure = "rupotxt: " + top.err.path(joined(top.path, name)) + ": " + std::strerror(error);
        return;
    }
  }
  made.failure = "rupotxt: " + top.err.path(joined(top.path, base)) + ": no free folder name";
}

}  // namespace batch
