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
// The lines shown around a marker line, before and after it, and how much of a document is shown at most.
constexpr int lines_around = 2;
constexpr std::size_t most_excerpts = 12;
constexpr std::size_t longest_line = 300;

// A line of the converted text with the marker that stands for a sector that did not read: the marker follows
// what the sector before it ended with, so it may stand after the start of a line.
bool is_marker_line(const std::string& line) {
  const std::string geta = "\u3013\u3013 ";
  return line.find(geta + layout::unreadable_marker + ":") != std::string::npos ||
         line.find(geta + layout::salvaged_marker + ":") != std::string::npos;
}

// A line cut to a length a page shows, on a character's boundary.
std::string shown_line(const std::string& line) {
  if (line.size() <= longest_line) return line;
  std::size_t end = longest_line;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end) + "\u2026";
}

// The lines around each marker line of a document's text (UTF-8, LF), windows that touch made one.
std::vector<report::Excerpt> excerpts_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<report::Excerpt> excerpts;
  int shown_to = -1;  // the last line an excerpt holds
  for (int line = 0; line < static_cast<int>(lines.size()); ++line) {
    if (!is_marker_line(lines[static_cast<std::size_t>(line)])) continue;
    const int first = std::max(line - lines_around, shown_to + 1);
    const int last = std::min(line + lines_around, static_cast<int>(lines.size()) - 1);
    if (first > shown_to + 1 || excerpts.empty()) {
      if (excerpts.size() >= most_excerpts) break;
      excerpts.emplace_back();
      excerpts.back().first_line = first + 1;
    }
    for (int shown = first; shown <= last; ++shown) {
      excerpts.back().lines.push_back(shown_line(lines[static_cast<std::size_t>(shown)]));
      excerpts.back().marker.push_back(is_marker_line(lines[static_cast<std::size_t>(shown)]));
    }
    shown_to = last;
  }
  return excerpts;
}

// The reads a grid is of: the earlier captures a board's read went on from and its own, whose sectors file holds
// them all; or the reads merged.
report::GridSources captures_of(const images::Provenance& provenance) {
  report::GridSources sources;
  if (!provenance.earlier.empty()) {
    for (const images::SourceFile& file : provenance.earlier) sources.reads.push_back(encoding::valid_utf8(file.path));
    for (const images::SourceFile& file : provenance.kept) {
      if (file.format == "SCP") sources.reads.push_back(encoding::valid_utf8(file.path));
      if (file.format == "ImageDisk") sources.holds_all = encoding::valid_utf8(file.path);
    }
  } else if (provenance.reads.size() > 1) {
    for (const images::SourceFile& file : provenance.reads) sources.reads.push_back(encoding::valid_utf8(file.path));
  }
  return sources;
}

}  // namespace

report::DiskFacts BatchRun::disk_facts(const std::string& disk, images::FloppyUnit& floppy, bool directory_read,
                                       const ExportOptions& options) {
  using report::SectorState;
  report::DiskFacts facts;
  report::DiskRow& row = facts.row;
  row.page = floppy.own_name().empty() ? folder_name_of(disk) : floppy.own_name();
  row.source = encoding::valid_utf8(disk);
  const images::Provenance provenance = floppy.provenance();
  row.identity = provenance.identity();
  facts.format = provenance.source.format;

  // The slots of a directory sector that did not read are unknown: no document of theirs is walked or shown.
  bool unknown_slot[driver::menu_entries + 1] = {};
  for (const report::SectorPlace& unread : session_.unread_directory_sectors) {
    const int first_entry = (unread.sector - layout::first_directory_sector) * layout::entries_per_sector;
    const int first = std::max(1, first_entry);
    const int last = std::min(driver::menu_entries, first_entry + layout::entries_per_sector - 1);
    for (int slot = first; slot <= last; ++slot) unknown_slot[slot] = true;
    facts.findings.push_back({report::FindingKind::directory_sector_unread,
                              {static_cast<double>(first), static_cast<double>(last)},
                              {unread},
                              ""});
    row.findings.push_back(facts.findings.back());
  }
  int owner[report::cylinders][report::sectors] = {};
  if (directory_read) session_.mark_walked_sectors(owner);
  for (auto& cylinder : owner) {
    for (int& document : cylinder) document = unknown_slot[document] ? 0 : document;
  }
  // The grid is of what the export used: every track that any read of the floppy reached (a read that went on
  // from earlier captures holds their tracks too, without their flux); the others were never read.
  const std::vector<images::TrackFlux>* flux = floppy.flux();
  bool captured[report::cylinders] = {};
  for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) captured[cylinder] = floppy.track_read(cylinder, 0);
  std::vector<int> read_order;
  if (flux != nullptr) {
    facts.flux = *flux;
    bool ordered[report::cylinders] = {};
    for (const images::TrackFlux& track : *flux) {
      if (track.head != 0 || track.cylinder < 0 || track.cylinder >= report::cylinders || ordered[track.cylinder])
        continue;
      ordered[track.cylinder] = true;
      read_order.push_back(track.cylinder);
    }
  } else {
    for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) read_order.push_back(cylinder);
  }
  facts.captures = captures_of(provenance);
  report::SectorGrid& grid = facts.grids.emplace_back();
  grid.title = row.source;
  std::vector<double> shares_in_read_order;
  for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) {
    for (int sector = 1; sector <= report::sectors; ++sector) {
      report::SectorFacts& at = grid.at[cylinder][sector - 1];
      at.document = owner[cylinder][sector - 1];
      if (!captured[cylinder]) continue;
      at.status =
          program_.disk.read_sector(program_.disk.device_code, cylinder, 0, sector, 1, program_.disk.sector_buffer);
      const images::Rebuilt from = session_.rebuilt(cylinder, sector);
      at.copies = from.copies;
      at.bits_in_doubt = from.bits_in_doubt;
      at.state = report::state_of_read(at.status, at.copies > 0, at.document != 0);
    }
  }
  for (const int cylinder : read_order) {
    int well = 0;
    for (const report::SectorFacts& at : grid.at[cylinder]) well += at.status == 0 ? 1 : 0;
    shares_in_read_order.push_back(static_cast<double>(well) / report::sectors);
  }
  row.letters = grid.letters();
  row.share_read_well = grid.share_read_well();

  // What the faces found of the disk: why its directory does not read, or what says it is another machine's.
  if (!directory_read) {
    const report::Finding& found = session_.last_directory_finding;
    facts.findings.push_back(found);
    row.findings = {found};
    row.state = found.directory_alone_lost()   ? report::DiskState::damaged
                : found.another_kind_of_disk() ? report::DiskState::not_rupo
                                               : report::DiskState::not_read;
  } else if (!session_.foreign.empty()) {
    row.state = report::DiskState::not_rupo;
    if (session_.foreign == DiskSession::every_slot_empty)
      facts.findings.push_back({report::FindingKind::no_document, {}, {}, ""});
    else
      facts.findings.push_back({report::FindingKind::foreign_signs, {}, {}, session_.foreign});
    row.findings = {facts.findings.back()};
  }
  // The sectors of the documents that did not read, each once, in the order of the disk.
  int status_to_read_again[report::cylinders][report::sectors] = {};
  bool any_damaged = session_.partial_directory;
  if (directory_read) {
    for (int document = 1; document <= driver::menu_entries; ++document) {
      if (unknown_slot[document] || session_.is_empty_slot(document)) continue;
      const char* name = program_.directory.name(document);
      report::DocumentFacts& entry = facts.documents.emplace_back();
      entry.number = document;
      entry.name = encoding::cp932_text_to_utf8(name, std::strlen(name));
      // The lines and bytes of the file as the export writes it; the lines shown as UTF-8.
      ExportFile file(options.encoding, options.newline);
      program_.walk.convert_document(file, document, options.damage);
      file.close();
      entry.lines = file.lines();
      entry.bytes = static_cast<long>(file.content().size());
      const layout::WalkReport& walk = program_.walk.last_report();
      entry.sectors = walk.visited_count;
      entry.rebuilt_sectors = session_.rebuilt_in_walk(walk);
      for (int i = 0; i < walk.visited_count; ++i) {
        const layout::WalkPosition& at = walk.visited[i];
        const int status = program_.disk.read_sector(program_.disk.device_code, at.cylinder, 0, at.sector, 1,
                                                     program_.disk.sector_buffer);
        if (status == 0) continue;
        ++entry.damaged_sectors;
        entry.lost_sectors += bios_status::bytes_kept(static_cast<std::uint8_t>(status)) ? 0 : 1;
        if (at.cylinder < report::cylinders && at.sector >= 1 && at.sector <= report::sectors)
          status_to_read_again[at.cylinder][at.sector - 1] = status;
      }
      if (walk.read_failed) entry.damage = damage_text(walk);
      if (file.replaced() > 0)
        entry.damage += (entry.damage.empty() ? "" : "; ") + std::to_string(file.replaced()) + " bytes not converted";
      if (!entry.whole()) {
        any_damaged = true;
        ExportFile shown(Encoding::utf8, Newline::lf);
        program_.walk.convert_document(shown, document, options.damage);
        shown.close();
        entry.excerpts = excerpts_of(shown.content());
      }
      row.documents.push_back({entry.number, entry.name, entry.whole()});
    }
    if (row.state == report::DiskState::not_read)
      row.state = any_damaged ? report::DiskState::damaged : report::DiskState::whole;
  }
  if (!table_loaded_)
    facts.findings.push_back({report::FindingKind::no_code_table, {}, {}, encoding::valid_utf8(options.table)});
  for (report::Finding& found : report::flux_findings(facts.flux)) facts.findings.push_back(std::move(found));
  if (std::optional<report::Finding> fall = report::clogging_along_the_read(shares_in_read_order, report::sectors)) {
    facts.findings.push_back(std::move(*fall));
    row.findings.push_back(facts.findings.back());
  }
  if (const std::string cut = floppy.read_cut_short(); !cut.empty()) {
    facts.findings.push_back({report::FindingKind::read_cut_short, {}, {}, cut});
    row.findings.push_back(facts.findings.back());
  }
  report::word_row(row);
  report::Finding again{report::FindingKind::sectors_to_read_again, {}, {}, ""};
  for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) {
    for (int sector = 0; sector < report::sectors; ++sector) {
      if (const int status = status_to_read_again[cylinder][sector]; status != 0)
        again.sectors.push_back({cylinder, sector + 1, status});
    }
  }
  if (!again.sectors.empty()) facts.findings.push_back(std::move(again));
  return facts;
}

report::DiskFacts BatchRun::facts_of_disk_not_opened(const std::string& disk) const {
  report::DiskFacts facts;
  facts.row.page = folder_name_of(disk);
  facts.row.source = encoding::valid_utf8(disk);
  facts.row.identity = "not opened:" + facts.row.source;
  facts.findings.push_back({report::FindingKind::not_opened, {}, {}, encoding::valid_utf8(session_.not_read)});
  facts.row.findings = facts.findings;
  report::word_row(facts.row);
  return facts;
}

void BatchRun::gather_report(const std::string& disk, images::FloppyUnit* floppy, bool directory_read,
                             const ExportOptions& options) {
  if (options.report_directory.empty()) return;
  report_facts_.push_back(floppy == nullptr ? facts_of_disk_not_opened(disk)
                                            : disk_facts(disk, *floppy, directory_read, options));
}

namespace {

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
        outcome.disk_failed = true;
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
