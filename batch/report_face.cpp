#include <cerrno>
#include <cstring>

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
constexpr std::size_t largest_rows_file = 64 << 20;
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

// A diagnosis of a disk whose directory does not read, by what it found, named as the page names its kinds.
std::string named_diagnosis(const std::string& said) {
  if (said.find("no sector reads at all") != std::string::npos) return "blank: " + said;
  if (said.find("only head 1") != std::string::npos) return "head 1 only: " + said;
  if (said.find("a 2HD disk") != std::string::npos) return "2HD: " + said;
  if (said.find("sectors (") != std::string::npos || said.find("-byte sectors") != std::string::npos)
    return "foreign geometry: " + said;
  return said;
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

  int owner[report::cylinders][report::sectors] = {};
  if (directory_read) mark_walked_sectors(owner);
  // A flux capture tells which tracks it holds: the others were never read.
  const std::vector<images::TrackFlux>* flux = floppy.flux();
  bool captured[report::cylinders] = {};
  std::vector<int> read_order;
  if (flux != nullptr) {
    facts.flux = *flux;
    for (const images::TrackFlux& track : *flux) {
      if (track.head != 0 || track.cylinder >= report::cylinders || captured[track.cylinder]) continue;
      captured[track.cylinder] = true;
      read_order.push_back(track.cylinder);
    }
  } else {
    for (int cylinder = 0; cylinder < report::cylinders; ++cylinder) {
      captured[cylinder] = true;
      read_order.push_back(cylinder);
    }
  }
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
      const images::Rebuilt from = rebuilt(cylinder, sector);
      at.copies = from.copies;
      at.bits_in_doubt = from.bits_in_doubt;
      if (at.status == 0) {
        at.state = at.copies > 0      ? SectorState::rebuilt
                   : at.document != 0 ? SectorState::in_document
                                      : SectorState::unused;
      } else {
        at.state =
            bios_status::bytes_kept(static_cast<std::uint8_t>(at.status)) ? SectorState::damaged : SectorState::lost;
      }
    }
  }
  for (const int cylinder : read_order) {
    int well = 0;
    for (const report::SectorFacts& at : grid.at[cylinder]) well += at.status == 0 ? 1 : 0;
    shares_in_read_order.push_back(static_cast<double>(well) / report::sectors);
  }
  row.letters = grid.letters();
  row.share_read_well = grid.share_read_well();

  // What the faces said of the disk: why its directory does not read, or what says it is another machine's.
  if (!directory_read) {
    // The state says that the directory does not read; the diagnosis, what the disk holds instead.
    constexpr const char* not_readable = "cannot be read; ";
    const std::size_t cut = not_read_.find(not_readable);
    const std::string said =
        named_diagnosis(cut == std::string::npos ? not_read_ : not_read_.substr(cut + std::strlen(not_readable)));
    facts.diagnosis.push_back(said);
    row.why = not_read_;
    row.state = not_read_.find(directory_damaged_only) != std::string::npos           ? report::DiskState::damaged
                : said.rfind("foreign geometry", 0) == 0 || said.rfind("2HD", 0) == 0 ? report::DiskState::not_rupo
                                                                                      : report::DiskState::not_read;
  } else if (!foreign_.empty()) {
    row.state = report::DiskState::not_rupo;
    row.why = foreign_ == every_slot_empty ? "no document at all: a blank disk, or not a Rupo floppy" : foreign_;
    facts.diagnosis.push_back(named_diagnosis(row.why));
  }
  int damaged_in_documents = 0;
  bool any_damaged = partial_directory_;
  if (directory_read) {
    for (int document = 1; document <= driver::menu_entries; ++document) {
      if (is_empty_slot(document)) continue;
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
      entry.rebuilt_sectors = rebuilt_in_walk(walk);
      for (int i = 0; i < walk.visited_count; ++i) {
        const layout::WalkPosition& at = walk.visited[i];
        const bool damaged = program_.disk.read_sector(program_.disk.device_code, at.cylinder, 0, at.sector, 1,
                                                       program_.disk.sector_buffer) != 0;
        entry.damaged_sectors += damaged ? 1 : 0;
      }
      damaged_in_documents += entry.damaged_sectors;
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
    facts.diagnosis.push_back("converted without a code table (" + encoding::valid_utf8(options.table) +
                              " cannot be read): the codes it would replace stand as they are");
  for (const std::string& said : report::flux_diagnosis(facts.flux)) facts.diagnosis.push_back(said);
  const std::string fall = report::fall_along_the_read(shares_in_read_order);
  if (!fall.empty()) {
    facts.diagnosis.push_back(fall);
    row.notice = row.page + ": " + fall;
  }
  if (const std::string cut = floppy.read_cut_short(); !cut.empty()) {
    facts.diagnosis.push_back("the read was cut short (" + cut + "): read the floppy again, and the read goes on");
    row.why += (row.why.empty() ? "" : "; ") + std::string("the read was cut short");
  }
  if (damaged_in_documents > 0) {
    facts.diagnosis.push_back(
        std::string("another read is worth it: ") + counted(damaged_in_documents, "sector") +
        " of the documents did not read; read the floppy again (a board's read goes on from its capture) and give the "
        "reads together with --merge: each sector is taken from the read that got it");
  }
  return facts;
}

report::DiskFacts BatchRun::facts_of_disk_not_opened(const std::string& disk) const {
  report::DiskFacts facts;
  facts.row.page = folder_name_of(disk);
  facts.row.source = encoding::valid_utf8(disk);
  facts.row.identity = "not opened:" + facts.row.source;
  facts.row.why = encoding::valid_utf8(not_read_);
  facts.diagnosis.push_back(named_diagnosis(facts.row.why));
  return facts;
}

void BatchRun::gather_report(const std::string& disk, images::FloppyUnit* floppy, bool directory_read,
                             const ExportOptions& options) {
  if (options.report_directory.empty()) return;
  report_facts_.push_back(floppy == nullptr ? facts_of_disk_not_opened(disk)
                                            : disk_facts(disk, *floppy, directory_read, options));
}

bool BatchRun::write_report(const ExportOptions& options, const StreamText& err) {
  const std::string top_path = without_trailing_slashes(options.report_directory);
  int error = 0;
  std::unique_ptr<platform::Folder> top = host_.folders.open_or_make(options.report_directory, error);
  if (!top) {
    report("rupotxt: " + err.path(options.report_directory) + ": " + std::strerror(error));
    return false;
  }
  std::string kept;
  std::vector<report::DiskRow> rows;
  if (top->read(rows_file, largest_rows_file, kept)) rows = report::rows_of(kept);
  const report::PageContext context{options.program, options.date};
  bool written = true;
  const auto place = [&](const std::string& name, const std::string& bytes) {
    std::unique_ptr<platform::PendingFile> pending = top->create_pending(error);
    if (pending && pending->write(bytes.data(), bytes.size(), error) && pending->place_replacing(name, error))
      return true;
    report("rupotxt: cannot write " + err.path(joined(top_path, name)) + ": " + std::strerror(error));
    written = false;
    return false;
  };
  std::unordered_set<std::string> pages_used;
  for (report::DiskFacts& facts : report_facts_) {
    // A page is the disk's own: a name a page of another source has, or a file not of a report, goes to the next.
    const std::string base = facts.row.page;
    for (int n = 1; n < 10000; ++n) {
      const std::string name = n == 1 ? base : base + "~" + std::to_string(n);
      if (pages_used.count(name) != 0) continue;
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.page == name; });
      if (row != rows.end() ? row->identity != facts.row.identity : top->has(name + ".html")) continue;
      facts.row.page = name;
      break;
    }
    pages_used.insert(facts.row.page);
    const std::string page_name = facts.row.page + ".html";
    if (!place(page_name, report::disk_page(facts, context))) continue;
    report("rupotxt: " + err.path(facts.row.source) + ": " + report::state_name(facts.row.state) + " -> " +
           err.path(joined(top_path, page_name)));
    report::put_row(rows, facts.row);
  }
  report_facts_.clear();
  // What a person should act on before the next floppy: a fall from floppy to floppy, or along one floppy's read.
  std::vector<std::string> notices;
  std::vector<double> shares;
  for (const report::DiskRow& row : rows) shares.push_back(row.share_read_well);
  if (const int from = report::head_clog_from(shares); from >= 0) {
    std::string fall;
    for (int at = std::max(0, from - 3); at <= from; ++at) {
      const report::DiskRow& row = rows[static_cast<std::size_t>(at)];
      if (row.share_read_well < 0) continue;
      fall += (fall.empty() ? "" : ", ") + row.page + " " +
              std::to_string(static_cast<int>(row.share_read_well * 100)) + "%";
    }
    notices.push_back("The share of sectors read well fell from floppy to floppy (" + fall +
                      "): the drive's head may be clogged (a mouldy floppy leaves its coat on it), not the floppies. "
                      "Clean the head before the next floppy, then read these again.");
  }
  for (const report::DiskRow& row : rows) {
    if (!row.notice.empty()) notices.push_back(row.notice);
  }
  for (const std::string& notice : notices) report("rupotxt: " + notice);
  if (place(rows_file, report::rows_text(rows)) && place("index.html", report::index_page(rows, notices, context))) {
    report(std::string("report of ") + counted(static_cast<long>(rows.size()), "disk") + ": " +
           err.path(joined(top_path, "index.html")));
  }
  return written;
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
      const bool directory_read = read_directory(disk, err);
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
      floppy_ = merged.get();
      const bool directory_read = read_directory(merged_name, err);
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
      floppy_ = nullptr;
    } else {
      not_read_ = reason;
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
