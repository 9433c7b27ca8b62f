#pragma once
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/export_places.h"
#include "batch/exported_document.h"
#include "batch/folder_record.h"
#include "images/floppy_unit.h"

namespace batch {

// The record of each disk's folder (rupotxt.json): its source, the options, its documents and every file its
// exports put there; with --json, each record on standard output too, as its disk ends, none of them held.
class DiskRecords {
 public:
  DiskRecords(BatchRun& run, const ExportOptions& options) : run_(run), options_(options) {}

  // A disk's record begins: none of its documents is placed yet.
  void begin_disk() {
    documents_.clear();
    files_.clear();
  }
  // A document placed in the disk's folder, with its damage as the disk reads now.
  void add(const ExportedDocument& exported);
  // The disk's record written into its folder, when a file of this export is there. claim: the record this run
  // claimed a folder it made with ("" for any other), which stands for the record there.
  void keep(const DiskFolder& place, const images::FloppyUnit& floppy, const std::string& claim);
  // With --json, the list of records closed with the run's sums.
  void close_json(const std::string& summary);

 private:
  // A document's line of the record: its name, the file it was written to, its size and lines, its damage.
  std::string document_record(const ExportedDocument& exported);
  // The file as the record lists it, made by this run.
  RecordedFile recorded_file(const ExportedDocument& exported) const;
  // The record of the disk's source, options, documents and every file of its exports, without its date: what
  // decides that an export again changed nothing.
  std::string disk_record(const images::FloppyUnit& floppy, const std::vector<RecordedFile>& files,
                          const std::vector<RecordedRun>& runs) const;
  void show(const std::string& record);

  BatchRun& run_;
  const ExportOptions& options_;
  std::vector<std::string> documents_;
  std::vector<RecordedFile> files_;
  long shown_ = 0;  // records given on standard output so far
};

}  // namespace batch
