#include <cerrno>
#include <cstring>
#include <optional>

#include "batch/batch_parts.h"
#include "batch/batch_run.h"
#include "encoding/terminal_text.h"
#include "images/merged_floppy.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"
#include "report/diagnosis.h"
#include "report/index_rows.h"
#include "report/pages.h"

namespace batch {
namespace {

constexpr const char* rows_file = "index.json";

// The notices of the index: a fall from floppy to floppy, and what each disk's read said a person should act on
// before the next floppy.
std::vector<std::string> index_notices(const std::vector<report::DiskRow>& rows) {
  std::vector<std::string> notices;
  std::vector<double> shares;
  for (const report::DiskRow& row : rows) shares.push_back(row.share_read_well);
  if (const int from = report::head_clog_from(shares); from >= 0) {
    std::string fall;
    for (int at = std::max(0, from - 3); at <= from; ++at) {
      const report::DiskRow& row = rows[static_cast<std::size_t>(at)];
      if (row.share_read_well < 0) continue;
      fall += (fall.empty() ? "" : "; ") + row.page + ": " + report::read_well_text(row.letters);
    }
    notices.push_back("Fewer and fewer sectors read well from floppy to floppy (" + fall +
                      "): the drive's head may be clogged (a mouldy floppy leaves its coat on it), not the floppies. "
                      "Clean the head before the next floppy, then read these again.");
  }
  for (const report::DiskRow& row : rows) {
    if (!row.notice.empty()) notices.push_back(row.notice);
  }
  return notices;
}

}  // namespace

bool BatchRun::open_report(const ExportOptions& options, const StreamText& err) {
  if (report_folder_) return true;
  if (report_opened_) return false;  // said once
  report_opened_ = true;
  int error = 0;
  report_folder_ = host_.folders.open_or_make(options.report_directory, error);
  if (!report_folder_) {
    report("rupotxt: " + err.path(options.report_directory) + ": " + std::strerror(error));
    report_written_ = false;
    return false;
  }
  return true;
}

std::unique_ptr<platform::FolderLock> BatchRun::lock_report(const ExportOptions& options, const StreamText& err) {
  int error = 0;
  std::unique_ptr<platform::FolderLock> held = report_folder_->lock(error);
  if (!held) {
    report("rupotxt: cannot lock " + err.path(options.report_directory) + ": " + std::strerror(error));
    report_written_ = false;
    return nullptr;
  }
  // A run killed while it placed a file left its hidden name: no run holds it now that the lock is ours.
  if (!leftovers_removed_) report_folder_->remove_leftovers();
  leftovers_removed_ = true;
  return held;
}

std::vector<report::DiskRow> BatchRun::read_index(const ExportOptions& options, const StreamText& err) {
  std::vector<report::DiskRow> rows;
  platform::Folder& top = *report_folder_;
  if (!top.has(rows_file)) return rows;
  std::string kept;
  if (top.read(rows_file, report::largest_rows_text, kept) && report::read_rows(kept, rows)) {
    // A row is linked only to its page: a row whose page is not there (deleted, or never placed) goes.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const report::DiskRow& row) { return !top.has(row.page + ".html"); }),
               rows.end());
    return rows;
  }
  // Never replaced unread: the index that does not read is kept aside, and the run's status says so.
  const std::string top_path = without_trailing_slashes(options.report_directory);
  report_written_ = false;
  int error = 0;
  for (int n = 1; n < 10000; ++n) {
    const std::string aside = n == 1 ? "index-unreadable.json" : "index-unreadable~" + std::to_string(n) + ".json";
    if (top.rename_new(rows_file, aside, error)) {
      report("rupotxt: " + err.path(joined(top_path, rows_file)) + " does not read as an index: kept as " +
             err.path(joined(top_path, aside)) + "; the index begins again with the disks of this run");
      return rows;
    }
    if (error != EEXIST) break;
  }
  report("rupotxt: " + err.path(joined(top_path, rows_file)) +
         " does not read as an index, and cannot be kept aside: " + std::strerror(error) +
         "; the index is left as it is");
  index_blocked_ = true;
  return rows;
}

void BatchRun::write_page(report::DiskFacts& facts, const ExportOptions& options, const StreamText& err) {
  const std::string top_path = without_trailing_slashes(options.report_directory);
  platform::Folder& top = *report_folder_;
  // The index as the runs into the folder left it, read again under the lock: a row of another run is never lost.
  const std::unique_ptr<platform::FolderLock> held = lock_report(options, err);
  if (!held) return;
  std::vector<report::DiskRow> rows = index_blocked_ ? std::vector<report::DiskRow>{} : read_index(options, err);
  // A page is the disk's own: the page of this source is replaced; a name that a page of another source has, or
  // a file that no row names, goes to the next.
  const std::string base = report::page_name_of(facts.row.page);
  bool replacing = false;
  std::string name;
  for (int n = 1; n < 10000 && name.empty(); ++n) {
    const std::string tried = n == 1 ? base : base + "~" + std::to_string(n);
    if (pages_used_.count(tried) != 0) continue;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.page == tried; });
    if (row != rows.end() ? row->identity != facts.row.identity : top.has(tried + ".html")) continue;
    replacing = row != rows.end();
    name = tried;
  }
  if (name.empty()) {
    report("rupotxt: " + err.path(joined(top_path, base + ".html")) + ": no free page name");
    report_written_ = false;
    return;
  }
  pages_used_.insert(name);
  facts.row.page = name;
  const report::PageContext context{options.program, options.date};
  int error = 0;
  const auto place = [&](const std::string& file, const std::string& bytes, bool replace) {
    std::unique_ptr<platform::PendingFile> pending = top.create_pending(error);
    if (pending && pending->write(bytes.data(), bytes.size(), error) &&
        (replace ? pending->place_replacing(file, error) : pending->place_new(file, error)))
      return true;
    report("rupotxt: cannot write " + err.path(joined(top_path, file)) + ": " + std::strerror(error));
    report_written_ = false;
    return false;
  };
  // The row before its page: a run cut short between them leaves a row that names this source, so that the
  // next run replaces the page instead of putting another beside it.
  report::put_row(rows, facts.row);
  const std::string page_name = name + ".html";
  if (!index_blocked_ && !place(rows_file, report::rows_text(rows), true)) index_placed_ = false;
  if (!place(page_name, report::disk_page(facts, context), replacing)) return;
  report("rupotxt: " + err.path(facts.row.source) + ": " + report::state_name(facts.row.state) + " -> " +
         err.path(joined(top_path, page_name)));
  if (index_blocked_) return;
  index_placed_ = place("index.html", report::index_page(rows, index_notices(rows), context), true) && index_placed_;
}

void BatchRun::forget_pages(const ExportOptions& options, const StreamText& err, Outcome& outcome) {
  if (options.forget.empty() || !open_report(options, err)) return;
  const std::unique_ptr<platform::FolderLock> held = lock_report(options, err);
  if (!held) return;
  std::vector<report::DiskRow> rows = index_blocked_ ? std::vector<report::DiskRow>{} : read_index(options, err);
  if (index_blocked_) return;
  const std::string top_path = without_trailing_slashes(options.report_directory);
  bool forgot = false;
  for (const std::string& name : options.forget) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.page == name; });
    // Only a page the index names is removed: never a file of another name that the option might spell.
    if (row == rows.end()) {
      report("rupotxt: " + err.path(joined(top_path, rows_file)) + " has no disk of the page " +
             err.path(name + ".html") + ": nothing is taken out");
      outcome.disk_failed = true;
      continue;
    }
    rows.erase(row);
    forgot = true;
    int error = 0;
    const bool removed = report_folder_->remove(name + ".html", error) || error == ENOENT;
    report("rupotxt: " + err.path(joined(top_path, name + ".html")) + ": taken out of the index" +
           (removed ? ", and removed" : std::string(", but not removed: ") + std::strerror(error)));
    if (!removed) report_written_ = false;
  }
  if (!forgot) return;
  const report::PageContext context{options.program, options.date};
  int error = 0;
  for (const auto& [file, bytes] : {std::pair{rows_file, report::rows_text(rows)},
                                    std::pair{"index.html", report::index_page(rows, index_notices(rows), context)}}) {
    std::unique_ptr<platform::PendingFile> pending = report_folder_->create_pending(error);
    if (pending && pending->write(bytes.data(), bytes.size(), error) && pending->place_replacing(file, error)) continue;
    report("rupotxt: cannot write " + err.path(joined(top_path, file)) + ": " + std::strerror(error));
    report_written_ = false;
    index_placed_ = false;
    return;
  }
}

void BatchRun::write_gathered_pages(const ExportOptions& options, const StreamText& err) {
  if (report_facts_.empty() || !open_report(options, err)) {
    report_facts_.clear();
    return;
  }
  for (report::DiskFacts& facts : report_facts_) write_page(facts, options, err);
  report_facts_.clear();
}

bool BatchRun::write_report(const ExportOptions& options, const StreamText& err) {
  write_gathered_pages(options, err);
  if (!report_folder_) return report_written_;
  if (!index_blocked_) {
    if (const std::unique_ptr<platform::FolderLock> held = lock_report(options, err)) {
      const std::vector<report::DiskRow> rows = read_index(options, err);
      // Rows come from the folder's index, which anyone may have written: what they say is shown as a document's
      // name is, as text on any stream, never as controls.
      for (const std::string& notice : index_notices(rows))
        report("rupotxt: " + encoding::inert_host_text(notice, err.codeset));
      if (index_placed_)
        report(std::string("report of ") + counted(static_cast<long>(rows.size()), "disk") + ": " +
               err.path(joined(without_trailing_slashes(options.report_directory), "index.html")));
    }
  }
  report_folder_.reset();
  return report_written_;
}

int BatchRun::report_disks(const std::vector<std::string>& disks, bool merge, const ExportOptions& options,
                           const StreamText& err) {
  // The lines shown are those the export writes: with the code table when there is one to read.
  table_loaded_ = !options.table_sha256.empty();
  if (table_loaded_) {
    program_.code_table_loader.load_code_table();
  } else {
    program_.code_table_loader.do_without_table();
  }
  Outcome outcome;
  forget_pages(options, err, outcome);
  std::vector<std::unique_ptr<images::FloppyUnit>> reads;
  std::vector<std::string> names;
  for (const std::string& disk : disks) {
    const bool gathered = survived(disk, err, [&] {
      std::unique_ptr<images::FloppyUnit> floppy;
      if (!insert(disk, floppy, err)) {
        gather_report(disk, nullptr, false, options);
        (session_.not_inserted() == exit_status::data_error ? outcome.data_failed : outcome.disk_failed) = true;
        return;
      }
      const bool directory_read = session_.read_directory(disk, err);
      gather_report(disk, floppy.get(), directory_read, options);
      outcome.read_cut_short = outcome.read_cut_short || !floppy->read_cut_short().empty();
      // Several reads of one floppy are judged by what they give together.
      if (!merge && report_facts_.back().row.state != report::DiskState::whole) outcome.data_failed = true;
      if (merge) {
        reads.push_back(std::move(floppy));
        names.push_back(disk);
      }
    });
    if (!gathered) outcome.disk_failed = true;
    // Each page with its index row as its disk ends: a run cut short leaves an index of the pages it wrote.
    if (!merge) write_gathered_pages(options, err);
  }
  if (merge) {
    // The reads as one floppy: its grid beside each read's, and the reads that read each sector well.
    const std::string merged_name = std::string("--merge of ") + std::to_string(disks.size()) + " reads";
    std::vector<report::SectorGrid> read_grids;
    for (const report::DiskFacts& facts : report_facts_) {
      if (!facts.grids.empty()) read_grids.push_back(facts.grids.front());
    }
    std::string reason = "a read did not open", note;
    std::unique_ptr<images::FloppyUnit> merged;
    if (reads.size() == disks.size())
      merged = images::merge_sourced_reads(std::move(reads), names, reason, note, options.rebuild);
    reads.clear();
    if (!note.empty()) report("rupotxt: " + err.path(merged_name) + ": " + err.path(note));
    report::DiskFacts facts;
    if (merged) {
      bios_.attach(0, merged.get());
      session_.in_unit = merged.get();
      const bool directory_read = session_.read_directory(merged_name, err);
      facts = disk_facts(merged_name, *merged, directory_read, options);
      for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) {
        for (int sector = 0; sector < report::sectors; ++sector) {
          std::string& reads_well = facts.grids.front().at[cylinder][sector].reads;
          for (const report::SectorGrid& read : read_grids) {
            if (read.at[cylinder][sector].status == 0 &&
                read.at[cylinder][sector].state != report::SectorState::not_read)
              reads_well += (reads_well.empty() ? "" : ", ") + read.title;
          }
        }
      }
      for (report::SectorGrid& read : read_grids) facts.grids.push_back(std::move(read));
      bios_.attach(0, nullptr);
      session_.in_unit = nullptr;
    } else {
      session_.not_read = reason;
      facts = facts_of_disk_not_opened(merged_name);
      outcome.disk_failed = true;
    }
    if (facts.row.state != report::DiskState::whole) outcome.data_failed = true;
    facts.row.page = "merged";
    facts.row.identity = "merged:" + facts.row.identity;
    report_facts_.push_back(std::move(facts));
  }
  const bool written = write_report(options, err);
  if (outcome.disk_failed) return exit_status::disk_not_opened;
  if (!written) return exit_status::output_not_created;
  if (outcome.read_cut_short) return exit_status::read_cut_short;
  return outcome.data_failed ? exit_status::data_error : exit_status::success;
}

}  // namespace batch
