// What a disk's page shows, gathered while the disk is in the unit: its read, its directory, its documents, the
// excerpts of its text and the grid of its sectors.
#include <cstring>

#include "batch/batch_parts.h"
#include "batch/rescue_report.h"
#include "encoding/terminal_text.h"
#include "images/merged_floppy.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"
#include "report/diagnosis.h"

namespace batch {
namespace {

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

report::DiskFacts RescueReport::disk_facts(const std::string& disk, images::FloppyUnit& floppy, bool directory_read) {
  DiskSession& session = run_.session();
  driver::Program& program = session.program();
  const ExportOptions& options = options_;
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
  for (const report::SectorPlace& unread : session.unread_directory_sectors) {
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
  if (directory_read) session.mark_walked_sectors(owner);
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
          program.disk.read_sector(program.disk.device_code, cylinder, 0, sector, 1, program.disk.sector_buffer);
      const images::Rebuilt from = session.rebuilt(cylinder, sector);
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
    const report::Finding& found = session.last_directory_finding;
    facts.findings.push_back(found);
    row.findings = {found};
    row.state = found.directory_alone_lost()   ? report::DiskState::damaged
                : found.another_kind_of_disk() ? report::DiskState::not_rupo
                                               : report::DiskState::not_read;
  } else if (!session.foreign.empty()) {
    row.state = report::DiskState::not_rupo;
    if (session.foreign == DiskSession::every_slot_empty)
      facts.findings.push_back({report::FindingKind::no_document, {}, {}, ""});
    else
      facts.findings.push_back({report::FindingKind::foreign_signs, {}, {}, session.foreign});
    row.findings = {facts.findings.back()};
  }
  // The sectors of the documents that did not read, each once, in the order of the disk.
  int status_to_read_again[report::cylinders][report::sectors] = {};
  bool any_damaged = session.partial_directory;
  if (directory_read) {
    for (int document = 1; document <= driver::menu_entries; ++document) {
      if (unknown_slot[document] || session.is_empty_slot(document)) continue;
      const char* name = program.directory.name(document);
      report::DocumentFacts& entry = facts.documents.emplace_back();
      entry.number = document;
      entry.name = encoding::cp932_text_to_utf8(name, std::strlen(name));
      // The lines and bytes of the file as the export writes it; the lines shown as UTF-8.
      ExportFile file(options.encoding, options.newline);
      program.walk.convert_document(file, document, options.damage);
      file.close();
      entry.lines = file.lines();
      entry.bytes = static_cast<long>(file.content().size());
      const layout::WalkReport& walk = program.walk.last_report();
      entry.sectors = walk.visited_count;
      entry.rebuilt_sectors = session.rebuilt_in_walk(walk);
      for (int i = 0; i < walk.visited_count; ++i) {
        const layout::WalkPosition& at = walk.visited[i];
        const int status = program.disk.read_sector(program.disk.device_code, at.cylinder, 0, at.sector, 1,
                                                    program.disk.sector_buffer);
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
        program.walk.convert_document(shown, document, options.damage);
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

report::DiskFacts RescueReport::facts_of_disk_not_opened(const std::string& disk) const {
  report::DiskFacts facts;
  facts.row.page = folder_name_of(disk);
  facts.row.source = encoding::valid_utf8(disk);
  facts.row.identity = "not opened:" + facts.row.source;
  facts.findings.push_back({report::FindingKind::not_opened, {}, {}, encoding::valid_utf8(run_.session().not_read)});
  facts.row.findings = facts.findings;
  report::word_row(facts.row);
  return facts;
}

void RescueReport::gather(const std::string& disk, images::FloppyUnit* floppy, bool directory_read) {
  if (!asked()) return;
  facts_.push_back(floppy == nullptr ? facts_of_disk_not_opened(disk) : disk_facts(disk, *floppy, directory_read));
}

}  // namespace batch
