#pragma once
#include <memory>
#include <string>
#include <unordered_set>

#include "batch/batch_run.h"
#include "batch/file_placing.h"
#include "platform/folders.h"

// The folders a face writes files into: the folder the user named, a disk's own within it (claimed by its
// record, so that two floppies of one name never share one), and the files placed there.
namespace batch {

// What went wrong in a run that writes files, and how many disks or files failed.
struct Outcome {
  bool disk_failed = false;
  bool output_failed = false;
  bool data_failed = false;
  bool read_cut_short = false;
  long failures = 0;  // a disk not opened, a folder not made, a file or a record not written
};

// A folder a face writes into (the export's, or a disk's own within it), and what its files are written with and
// counted in: the one context of each step that writes there. A disk's folder is made and claimed on the writing
// lane while its documents convert: folder is null until then, and when it could not be (failure says why).
struct DiskFolder {
  const ExportOptions& options;
  const StreamText& err;
  Outcome& outcome;
  std::unique_ptr<platform::Folder> folder;
  std::string path;  // as given, for the paths shown
  std::string failure;
};

class ExportPlaces {
 public:
  explicit ExportPlaces(BatchRun& run) : run_(run) {}

  // The folder the options name, opened or made; without a folder (said) when it cannot be.
  DiskFolder output_folder(const ExportOptions& options, const StreamText& err, Outcome& outcome);
  // Opens or makes the folder the options name, once: false (said the first time) when it cannot be.
  bool open_output_folder(DiskFolder& at);
  // The disk's folder of its own, named base (or base~2, ...: a name not used yet in this run). A folder whose
  // record names another source is that floppy's: the next name is tried. Says nothing, for it runs on the writing
  // lane: no folder, with the failure's words, when there is none.
  void make_disk_folder(const DiskFolder& top, const std::string& base, const std::string& identity, DiskFolder& made);
  // The disk's folder is closed: the names given in it are known no more.
  void disk_folder_closed() { new_folder_ = nullptr; }
  // The record this run claimed the folder with, when it made the folder; "" for any other folder.
  std::string claim_of(const platform::Folder& folder) const {
    return &folder == new_folder_ ? new_folder_claim_ : std::string();
  }

  // Writes one converted text as a new file of the folder (NAME, NAME~2...), saying nothing: it may run on the
  // writing lane.
  Placement place(const DiskFolder& at, const std::string& file_name, const std::string& content);
  // The same on the main thread, said and counted when it could not be written (no name then).
  Placement place_file(const DiskFolder& at, const std::string& file_name, const std::string& content,
                       const std::string& shown);
  // Says why a file could not be placed, and counts the failure.
  void said_not_placed(const DiskFolder& at, const Placement& placed, const std::string& file_name,
                       const std::string& shown);

 private:
  BatchRun& run_;
  std::unordered_set<std::string> folders_used_;
  // The disk's folder while this run made it, the names this run has given in it (no other file is there) and
  // the record it claimed the folder with.
  const platform::Folder* new_folder_ = nullptr;
  std::unordered_set<std::string> names_in_new_folder_;
  std::string new_folder_claim_;
};

}  // namespace batch
