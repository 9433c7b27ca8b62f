#pragma once
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "batch/batch_run.h"
#include "batch/export_places.h"
#include "images/floppy_unit.h"
#include "platform/folders.h"
#include "report/report_facts.h"

namespace batch {

// The rescue report of a run's disks, in the folder options.report_directory: a page for each disk, gathered while
// it is in the unit and written as it ends, and the index of every disk reported there (index.json, index.html),
// shared by the runs into that folder under its lock.
class RescueReport {
 public:
  RescueReport(BatchRun& run, const ExportOptions& options, const StreamText& err)
      : run_(run), options_(options), err_(err) {}

  // Whether the run was asked for a report at all.
  bool asked() const { return !options_.report_directory.empty(); }
  // The documents were converted without the code table: the page says so.
  void converted_without_table() { table_loaded_ = false; }

  // Keeps the facts of the disk in the unit for its page (floppy: null for a disk that did not open).
  void gather(const std::string& disk, images::FloppyUnit* floppy, bool directory_read);
  // What a disk's page shows, gathered while it is in the unit (its directory read, or not).
  report::DiskFacts disk_facts(const std::string& disk, images::FloppyUnit& floppy, bool directory_read);
  report::DiskFacts facts_of_disk_not_opened(const std::string& disk) const;
  // The facts gathered and not yet written; a page of facts made elsewhere (the reads merged) among them.
  std::vector<report::DiskFacts>& gathered() { return facts_; }

  // The rows of the pages --report-forget names taken out of the index, and their pages removed.
  void forget_pages(Outcome& outcome);
  // The pages of the disks gathered so far, each placed with its row of the index.
  void write_gathered_pages();
  // The pages of the disks gathered, and the index's notices; false when a page or the index could not be
  // written, or the index there did not read (said).
  bool write_report();

 private:
  // The report's folder opened, once a run; false (said once) when it cannot be.
  bool open_report();
  // The report folder's lock, for one page and its row at a time; nullptr when it cannot be had (said).
  std::unique_ptr<platform::FolderLock> lock_report();
  // The rows of the report folder's index whose pages are there, under its lock; an index that does not read is
  // kept aside (said), and none are then.
  std::vector<report::DiskRow> read_index();
  void write_page(report::DiskFacts& facts);
  // Writes a file of the report's folder whole, in place of one of that name when replace; false (said) when it
  // cannot be.
  bool place(const std::string& file, const std::string& bytes, bool replace);

  BatchRun& run_;
  const ExportOptions& options_;
  const StreamText& err_;
  std::vector<report::DiskFacts> facts_;
  std::unique_ptr<platform::Folder> folder_;
  bool opened_ = false;             // the report's folder was opened, or said not to open
  bool written_ = true;             // every page and the index were written, and the index there read
  bool index_placed_ = true;        // the index was written after the last page
  bool index_blocked_ = false;      // an index that did not read could not be kept aside: it is left alone
  bool leftovers_removed_ = false;  // the hidden files a killed run left in the report's folder
  // The pages of this run: two disks never share one.
  std::unordered_set<std::string> pages_used_;
  bool table_loaded_ = true;  // the documents were converted with the code table
};

}  // namespace batch
