#include "batch/rescue_report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "batch/batch_parts.h"
#include "encoding/terminal_text.h"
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

bool RescueReport::open_report() {
  if (folder_) return true;
  if (opened_) return false;  // said once
  opened_ = true;
  int error = 0;
  folder_ = run_.host().folders.open_or_make(options_.report_directory, error);
  if (!folder_) {
    run_.report("rupotxt: " + err_.path(options_.report_directory) + ": " + std::strerror(error));
    written_ = false;
    return false;
  }
  return true;
}

std::unique_ptr<platform::FolderLock> RescueReport::lock_report() {
  int error = 0;
  std::unique_ptr<platform::FolderLock> held = folder_->lock(error);
  if (!held) {
    run_.report("rupotxt: cannot lock " + err_.path(options_.report_directory) + ": " + std::strerror(error));
    written_ = false;
    return nullptr;
  }
  // A run killed while it placed a file left its hidden name: no run holds it now that the lock is ours.
  if (!leftovers_removed_) folder_->remove_leftovers();
  leftovers_removed_ = true;
  return held;
}

std::vector<report::DiskRow> RescueReport::read_index() {
  std::vector<report::DiskRow> rows;
  platform::Folder& top = *folder_;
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
  const std::string top_path = without_trailing_slashes(options_.report_directory);
  written_ = false;
  int error = 0;
  for (int n = 1; n < 10000; ++n) {
    const std::string aside = n == 1 ? "index-unreadable.json" : "index-unreadable~" + std::to_string(n) + ".json";
    if (top.rename_new(rows_file, aside, error)) {
      run_.report("rupotxt: " + err_.path(joined(top_path, rows_file)) + " does not read as an index: kept as " +
                  err_.path(joined(top_path, aside)) + "; the index begins again with the disks of this run");
      return rows;
    }
    if (error != EEXIST) break;
  }
  run_.report("rupotxt: " + err_.path(joined(top_path, rows_file)) +
              " does not read as an index, and cannot be kept aside: " + std::strerror(error) +
              "; the index is left as it is");
  index_blocked_ = true;
  return rows;
}

void RescueReport::write_page(report::DiskFacts& facts) {
  const std::string top_path = without_trailing_slashes(options_.report_directory);
  platform::Folder& top = *folder_;
  // The index as the runs into the folder left it, read again under the lock: a row of another run is never lost.
  const std::unique_ptr<platform::FolderLock> held = lock_report();
  if (!held) return;
  std::vector<report::DiskRow> rows = index_blocked_ ? std::vector<report::DiskRow>{} : read_index();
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
    run_.report("rupotxt: " + err_.path(joined(top_path, base + ".html")) + ": no free page name");
    written_ = false;
    return;
  }
  pages_used_.insert(name);
  facts.row.page = name;
  const report::PageContext context{options_.program, options_.date};
  // The row before its page: a run cut short between them leaves a row that names this source, so that the
  // next run replaces the page instead of putting another beside it.
  report::put_row(rows, facts.row);
  const std::string page_name = name + ".html";
  if (!index_blocked_ && !place(rows_file, report::rows_text(rows), true)) index_placed_ = false;
  if (!place(page_name, report::disk_page(facts, context), replacing)) return;
  run_.report("rupotxt: " + err_.path(facts.row.source) + ": " + report::state_name(facts.row.state) + " -> " +
              err_.path(joined(top_path, page_name)));
  if (index_blocked_) return;
  index_placed_ = place("index.html", report::index_page(rows, index_notices(rows), context), true) && index_placed_;
}

void RescueReport::forget_pages(Outcome& outcome) {
  if (options_.forget.empty() || !open_report()) return;
  const std::unique_ptr<platform::FolderLock> held = lock_report();
  if (!held) return;
  std::vector<report::DiskRow> rows = index_blocked_ ? std::vector<report::DiskRow>{} : read_index();
  if (index_blocked_) return;
  const std::string top_path = without_trailing_slashes(options_.report_directory);
  bool forgot = false;
  for (const std::string& name : options_.forget) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.page == name; });
    // Only a page the index names is removed: never a file of another name that the option might spell.
    if (row == rows.end()) {
      run_.report("rupotxt: " + err_.path(joined(top_path, rows_file)) + " has no disk of the page " +
                  err_.path(name + ".html") + ": nothing is taken out");
      outcome.disk_failed = true;
      continue;
    }
    rows.erase(row);
    forgot = true;
    int error = 0;
    const bool removed = folder_->remove(name + ".html", error) || error == ENOENT;
    run_.report("rupotxt: " + err_.path(joined(top_path, name + ".html")) + ": taken out of the index" +
                (removed ? ", and removed" : std::string(", but not removed: ") + std::strerror(error)));
    if (!removed) written_ = false;
  }
  if (!forgot) return;
  const report::PageContext context{options_.program, options_.date};
  if (!place(rows_file, report::rows_text(rows), true) ||
      !place("index.html", report::index_page(rows, index_notices(rows), context), true))
    index_placed_ = false;
}

bool RescueReport::place(const std::string& file, const std::string& bytes, bool replace) {
  int error = 0;
  if (folder_->write_whole(file, bytes,
                           replace ? platform::Folder::Placing::replacing : platform::Folder::Placing::new_name, error))
    return true;
  run_.report("rupotxt: cannot write " + err_.path(joined(without_trailing_slashes(options_.report_directory), file)) +
              ": " + std::strerror(error));
  written_ = false;
  return false;
}

void RescueReport::write_gathered_pages() {
  if (facts_.empty() || !open_report()) {
    facts_.clear();
    return;
  }
  for (report::DiskFacts& facts : facts_) write_page(facts);
  facts_.clear();
}

bool RescueReport::write_report() {
  write_gathered_pages();
  if (!folder_) return written_;
  if (!index_blocked_) {
    if (const std::unique_ptr<platform::FolderLock> held = lock_report()) {
      const std::vector<report::DiskRow> rows = read_index();
      // Rows come from the folder's index, which anyone may have written: what they say is shown as a document's
      // name is, as text on any stream, never as controls.
      for (const std::string& notice : index_notices(rows))
        run_.report("rupotxt: " + encoding::inert_host_text(notice, err_.codeset));
      if (index_placed_)
        run_.report(std::string("report of ") + counted(static_cast<long>(rows.size()), "disk") + ": " +
                    err_.path(joined(without_trailing_slashes(options_.report_directory), "index.html")));
    }
  }
  folder_.reset();
  return written_;
}

}  // namespace batch
