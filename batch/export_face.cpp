#include "batch/batch_run.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "batch/batch_parts.h"
#include "batch/json_writer.h"
#include "driver/export_dialogue.h"
#include "platform/exit_status.h"

namespace batch {
namespace {

// A run that takes longer shows which disk it is at.
constexpr std::int32_t progress_after_seconds = 1;

}  // namespace

std::unique_ptr<BatchRun::ExportedDocument> BatchRun::convert_for_export(int document, const std::string& disk,
                                                                         const DiskFolder& place) {
  const ExportOptions& options = place.options;
  const StreamText& err = place.err;
  auto exported = std::make_unique<ExportedDocument>(options.encoding, options.newline);
  exported->document = document;
  exported->slot = program_.directory.name(document);
  const bool empty_slot = exported->slot[0] == 0;
  exported->shown = err.path(disk) + ": " + std::to_string(document) + " " + err.name(exported->slot);
  // An empty entry's start position is usually 0: the directory itself, which is not text.
  if (empty_slot && session_.is_empty_slot(document)) {
    exported->skipped = "(empty slot): skipped, it starts on the directory";
    return exported;
  }
  program_.walk.convert_document(exported->file, document, options.damage);
  exported->file.close();
  exported->file.give_back_spare_room();
  exported->walk = program_.walk.last_report();
  if (empty_slot && exported->file.content().empty()) exported->skipped = "(empty slot): skipped, no text";
  return exported;
}

void BatchRun::finish_export(const ExportedDocument& exported, const DiskFolder& place) {
  const ExportOptions& options = place.options;
  const StreamText& err = place.err;
  Outcome& outcome = place.outcome;
  const std::string& shown = exported.shown;
  if (!exported.skipped.empty()) {
    if (options.detail == ExportOptions::Detail::verbose) report(shown + exported.skipped);
    return;
  }
  const ExportFile& file = exported.file;
  const layout::WalkReport& walk = exported.walk;
  if (exported.placed.name.empty()) {
    said_not_placed(place, exported.placed, exported.file_name, shown);
    return;
  }
  const std::string& placed_name = exported.placed.name;
  record_documents_.push_back(document_record(exported));
  record_files_.push_back(recorded_file(exported, options));
  std::string line = shown + " -> " + err.path(joined(place.path, placed_name)) + ": " + counted(file.lines(), "line") +
                     ", " + counted(static_cast<long>(file.content().size()), "byte");
  if (exported.placed.unchanged) line += ", unchanged";
  if (const int rebuilt = session_.rebuilt_in_walk(walk)) {
    line += ", " + counted(rebuilt, "sector") + " that no read gave well rebuilt from " +
            (rebuilt == 1 ? "its copies, consistent with its CRC" : "their copies, consistent with their CRC");
  }
  ++totals_.documents;
  totals_.lines += file.lines();
  if (walk.read_failed || file.replaced() > 0) ++totals_.damaged;
  if (walk.sectors_marked > 0 || walk.sectors_salvaged > 0) {
    if (walk.sectors_marked > 0) line += ", " + counted(walk.sectors_marked, "unreadable sector") + " marked";
    if (walk.sectors_salvaged > 0)
      line += ", " + counted(walk.sectors_salvaged, "damaged sector") + " converted as read";
    line += " (the first " + damage_text(walk) + ")";
    outcome.data_failed = true;
  } else if (walk.read_failed) {
    line += ", " + damage_text(walk);
    outcome.data_failed = true;
  }
  const bool problem = walk.read_failed || file.replaced() > 0;
  if (file.replaced() > 0) {
    line += ", " + std::to_string(file.replaced()) + " bytes not converted (U+FFFD)";
    outcome.data_failed = true;
  }
  if (problem || options.detail != ExportOptions::Detail::quiet) report(line);
}

void BatchRun::convert_and_place(DiskFolder& place, const std::string& disk,
                                 std::vector<std::unique_ptr<ExportedDocument>>& documents, bool& chosen_any) {
  const ExportOptions& options = place.options;
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (!options.chosen(document, program_.directory.name(document))) continue;
    chosen_any = chosen_any || !session_.is_empty_slot(document);
    documents.push_back(convert_for_export(document, disk, place));
    ExportedDocument& exported = *documents.back();
    if (!exported.skipped.empty()) continue;
    exported.file_name =
        encoding::host_file_name(export_name(exported.slot, exported.document).c_str(), options.file_names);
    // Written while the next document converts, after the folder is made, in the documents' order.
    writing().post([this, &place, &exported] {
      if (!place.folder) return;  // said once, for the disk
      try {
        // A folder this run made holds only the names it gave: none is looked up on the disk.
        std::unordered_set<std::string>* names_given =
            place.folder.get() == new_folder_ ? &names_in_new_folder_ : nullptr;
        exported.placed = place_text(*place.folder, exported.file_name, exported.file.content(), names_given);
      } catch (const std::bad_alloc&) {
        exported.placed = Placement{};
        exported.placed.error = ENOMEM;
      }
    });
    // Summed beside its writing: the bytes do not change any more.
    if (options.sha256) {
      summing().post([&exported, &options] {
        try {
          exported.sha256 = options.sha256(exported.file.content());
        } catch (const std::bad_alloc&) {
          exported.sha256.clear();  // the record then gives none for it
        }
      });
    }
  }
}

void BatchRun::export_disk(const std::string& disk, DiskFolder& top) {
  const ExportOptions& options = top.options;
  const StreamText& err = top.err;
  Outcome& outcome = top.outcome;
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) {
    gather_report(disk, nullptr, false, options);
    if (session_.not_inserted() == exit_status::data_error) {
      outcome.data_failed = true;
    } else {
      outcome.disk_failed = true;
      ++totals_.failures;
    }
    return;
  }
  const bool directory_read = session_.read_directory(disk, err);  // a floppy in a drive is read now
  outcome.read_cut_short = outcome.read_cut_short || !floppy->read_cut_short().empty();
  if (floppy->capture_lost()) {  // said by the read, and the run's status; a failure of the summary too
    outcome.output_failed = true;
    ++totals_.failures;
  }
  // The report shows the disk as the export found it, whatever becomes of its files.
  gather_report(disk, floppy.get(), directory_read, options);
  if (!directory_read) {
    if (session_.directory_failure(*floppy) == exit_status::disk_not_opened) {
      outcome.disk_failed = true;
      ++totals_.failures;
    } else {
      outcome.data_failed = true;
    }
    return;
  }
  if (session_.partial_directory) outcome.data_failed = true;
  if (!open_output_folder(top)) {
    outcome.output_failed = true;
    return;
  }
  // Runs into one folder take their turns from the claim of a disk's folder to its record: two floppies of one name
  // never share a folder, and a source exported twice at once finds its files there, not copies beside them.
  int error = 0;
  const std::unique_ptr<platform::FolderLock> held = top.folder->lock(error);
  if (!held) {
    report("rupotxt: cannot lock " + err.path(options.directory) + ": " + std::strerror(error));
    outcome.output_failed = true;
    ++totals_.failures;
    return;
  }
  // A folder for each disk, one disk too: a loop over disks into one place never mixes their files. It is made and
  // claimed on the lane while the documents convert, and the documents are written there after it.
  DiskFolder place{options, err, outcome, nullptr, "", ""};
  // The folder's names are known only while it is open.
  struct ForgetNewFolder {
    const platform::Folder*& folder;
    ~ForgetNewFolder() { folder = nullptr; }
  } forget_new_folder{new_folder_};
  std::vector<std::unique_ptr<ExportedDocument>> documents;
  // The lane writes into the place and the documents: it is done with them before they go, whatever throws.
  struct WaitForTheLanes {
    BatchRun& run;
    ~WaitForTheLanes() { run.wait_for_the_lanes(); }
  } lanes_done_before_this_goes{*this};
  const std::string base = floppy->own_name().empty() ? folder_name_of(disk) : floppy->own_name();
  const std::string identity = floppy->provenance().identity();
  writing().post([this, &top, base, identity, &place] {
    try {
      make_disk_folder(top, base, identity, place);
    } catch (const std::bad_alloc&) {
      place.folder = nullptr;
      place.failure = "rupotxt: " + top.err.path(joined(top.path, base)) + ": " + std::strerror(ENOMEM);
    }
  });
  int slots_used = 0;
  for (int document = 1; document <= driver::menu_entries; ++document)
    slots_used += session_.is_empty_slot(document) ? 0 : 1;
  bool chosen_any = false;
  if (slots_used > 0) convert_and_place(place, disk, documents, chosen_any);
  wait_for_the_lanes();
  if (!place.folder) {
    report(place.failure);
    outcome.output_failed = true;
    ++totals_.failures;
    return;
  }
  ++totals_.disks;
  if (slots_used == 0) {
    report("rupotxt: " + err.path(disk) + ": " + no_document_words());
    outcome.data_failed = true;
    return;
  }
  chosen_any_ = chosen_any_ || chosen_any;
  record_documents_.clear();
  record_files_.clear();
  for (const std::unique_ptr<ExportedDocument>& exported : documents) finish_export(*exported, place);
  keep_record(place, *floppy);
}

std::string BatchRun::document_record(const ExportedDocument& exported) {
  const int document = exported.document;
  const char* name = exported.slot;
  const std::string& file_name = exported.placed.name;
  const ExportFile& file = exported.file;
  const layout::WalkReport& walk = exported.walk;
  std::vector<std::string> damage;
  // A walk that met no damage crossed none: its sectors are not read again for their statuses.
  const bool met_damage = walk.read_failed || walk.sectors_marked > 0 || walk.sectors_salvaged > 0;
  for (int i = 0; met_damage && i < walk.visited_count; ++i) {
    const layout::WalkPosition& at = walk.visited[i];
    const int status =
        program_.disk.read_sector(program_.disk.device_code, at.cylinder, 0, at.sector, 1, program_.disk.sector_buffer);
    if (status != 0)
      damage.push_back(JsonObject().add("cylinder", at.cylinder).add("sector", at.sector).add("status", status).text());
  }
  const std::string rebuilt = json_lines(session_.rebuilt_sectors_json(walk));
  return JsonObject()
      .add("number", document)
      .add("name", encoding::cp932_text_to_utf8(name, std::strlen(name)))
      .add("name_bytes", hex_of(name))
      .add("file", encoding::valid_utf8(file_name))
      .add("bytes", static_cast<long>(file.content().size()))
      .add("lines", static_cast<long>(file.lines()))
      .add_json("damage", json_lines(damage))
      .add_json("rebuilt_sectors", rebuilt)
      .add_json("reconstructed_sectors", rebuilt)  // the name earlier records gave them
      .text();
}

int BatchRun::export_documents(const std::vector<std::string>& disks, const ExportOptions& options,
                               const StreamText& err) {
  program_.code_table_loader.load_code_table();  // a missing table ends the run before any file is made
  Outcome outcome;
  // Made when a disk has documents for it: a run whose disks do not open, or hold none, leaves no folder behind.
  DiskFolder top{options, err, outcome, nullptr, without_trailing_slashes(options.directory), ""};
  const std::int32_t started = host_.clock.now_seconds();

  for (std::size_t index = 0; index < disks.size(); ++index) {
    const std::string& disk = disks[index];
    if (options.show_progress && host_.clock.now_seconds() - started >= progress_after_seconds) {
      // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
      std::string line = "[";
      line.append(std::to_string(index + 1)).append("/").append(std::to_string(disks.size())).append("] ");
      progress(line.append(err.path(disk)));
    }
    session_.read_ahead = index + 1 < disks.size() ? disks[index + 1] : "";
    if (!survived(disk, err, [&] { export_disk(disk, top); })) {
      outcome.disk_failed = true;
      ++totals_.failures;
    }
    if (!options.report_directory.empty()) write_gathered_pages(options, err);
  }
  if (progress_shown_) report("");
  if (!options.report_directory.empty() && !write_report(options, err)) outcome.output_failed = true;
  // Documents asked for by number or name that no disk has: the user's choice found nothing.
  if ((!options.only.empty() || !options.names.empty()) && !chosen_any_ && totals_.disks > 0) {
    const char* chooser = options.names.empty() ? "--only" : options.only.empty() ? "--name" : "--only or --name";
    report(std::string("rupotxt: no document of ") + (disks.size() == 1 ? "the disk" : "any disk") + " is one " +
           chooser + " chose");
    outcome.data_failed = true;
  }
  if (options.detail != ExportOptions::Detail::quiet || outcome.disk_failed || outcome.output_failed ||
      outcome.data_failed)
    report("exported " + counted(totals_.documents, "document") + " (" + counted(totals_.lines, "line") + ") of " +
           counted(totals_.disks, "disk") + "; " + counted(totals_.damaged, "document") + " damaged, " +
           counted(totals_.failures, "failure") + " (a disk not opened, a file not written)");
  if (options.json) {
    const std::string summary = JsonObject()
                                    .add("documents", totals_.documents)
                                    .add("lines", totals_.lines)
                                    .add("disks", totals_.disks)
                                    .add("damaged", totals_.damaged)
                                    .add("failures", totals_.failures)
                                    .text();
    // The records went out as their disks ended: the list is closed here, as json_lines would close it.
    std::string text;
    if (records_shown_ == 0)
      text.append("{")
          .append(json_string("record_version"))
          .append(": 1, ")
          .append(json_string("records"))
          .append(": [");
    text.append("\n], ").append(json_string("summary")).append(": ").append(summary).append("}\n");
    host_.out.emit(text.data(), text.size());
  }
  if (outcome.disk_failed) return exit_status::disk_not_opened;
  if (outcome.output_failed) return exit_status::output_not_created;
  if (outcome.read_cut_short) return exit_status::read_cut_short;
  return outcome.data_failed ? exit_status::data_error : exit_status::success;
}

}  // namespace batch
