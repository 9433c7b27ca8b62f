#include <cerrno>
#include <cstring>
#include <new>

#include "batch/batch_parts.h"
#include "batch/disk_records.h"
#include "batch/export_places.h"
#include "batch/exported_document.h"
#include "batch/faces.h"
#include "batch/json_writer.h"
#include "batch/rescue_report.h"
#include "driver/export_dialogue.h"
#include "platform/exit_status.h"

namespace batch {
namespace {

// A run that takes longer shows which disk it is at.
constexpr std::int32_t progress_after_seconds = 1;

// Every document of every disk into a folder of the disk's own within the export's, said on standard error, each
// disk's folder with its record; the rescue report beside it when one is asked for.
class Export {
 public:
  Export(BatchRun& run, const ExportOptions& options, const StreamText& err)
      : run_(run), options_(options), err_(err), places_(run), records_(run, options), pages_(run, options, err) {}

  int export_documents(const std::vector<std::string>& disks);

 private:
  // top: the folder of the export, made at the first disk that has documents to put in it (no folder until then,
  // and for good once it cannot be made).
  void export_disk(const std::string& disk, DiskFolder& top);
  // The disk in the unit inserted and its directory read: false when it has no documents to export (said).
  bool disk_read(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy);
  // The chosen documents of the disk in the unit, each converted here and written into its place on the lane.
  void convert_and_place(DiskFolder& place, const std::string& disk,
                         std::vector<std::unique_ptr<ExportedDocument>>& documents, bool& chosen_any);
  // Says and records a document in its turn, once the lanes are done with it.
  void finish_export(const ExportedDocument& exported, const DiskFolder& place);
  // The last line of the run, and with --json the sums that close its records.
  void say_totals();
  void report(const std::string& line) { run_.report(line); }

  BatchRun& run_;
  DiskSession& session_ = run_.session();
  driver::Program& program_ = session_.program();
  const ExportOptions& options_;
  const StreamText& err_;
  Outcome outcome_;
  ExportPlaces places_;
  DiskRecords records_;
  RescueReport pages_;
  bool chosen_any_ = false;  // a document that --only or --name chose was on a disk
  // What the export did, for its last line; its failures are the outcome's.
  struct Totals {
    long disks = 0;
    long documents = 0;
    long lines = 0;
    long damaged = 0;
  } totals_;
};

void Export::finish_export(const ExportedDocument& exported, const DiskFolder& place) {
  const std::string& shown = exported.shown;
  if (!exported.skipped.empty()) {
    if (options_.detail == ExportOptions::Detail::verbose) report(shown + exported.skipped);
    return;
  }
  const ExportFile& file = exported.file;
  const layout::WalkReport& walk = exported.walk;
  if (exported.placed.name.empty()) {
    places_.said_not_placed(place, exported.placed, exported.file_name, shown);
    return;
  }
  records_.add(exported);
  std::string line = shown + " -> " + err_.path(joined(place.path, exported.placed.name)) + ": " +
                     counted(file.lines(), "line") + ", " + counted(static_cast<long>(file.content().size()), "byte");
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
    outcome_.data_failed = true;
  } else if (walk.read_failed) {
    line += ", " + damage_text(walk);
    outcome_.data_failed = true;
  }
  const bool problem = walk.read_failed || file.replaced() > 0;
  if (file.replaced() > 0) {
    line += ", " + std::to_string(file.replaced()) + " bytes not converted (U+FFFD)";
    outcome_.data_failed = true;
  }
  if (problem || options_.detail != ExportOptions::Detail::quiet) report(line);
}

void Export::convert_and_place(DiskFolder& place, const std::string& disk,
                               std::vector<std::unique_ptr<ExportedDocument>>& documents, bool& chosen_any) {
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (!options_.chosen(document, program_.directory.name(document))) continue;
    chosen_any = chosen_any || !session_.is_empty_slot(document);
    const std::string shown =
        err_.path(disk) + ": " + std::to_string(document) + " " + err_.name(program_.directory.name(document));
    documents.push_back(convert_for_export(session_, document, shown, options_));
    ExportedDocument& exported = *documents.back();
    if (!exported.skipped.empty()) continue;
    exported.file_name =
        encoding::host_file_name(export_name(exported.slot, exported.document).c_str(), options_.file_names);
    // Written while the next document converts, after the folder is made, in the documents' order.
    run_.writing().post([this, &place, &exported] {
      if (!place.folder) return;  // said once, for the disk
      try {
        exported.placed = places_.place(place, exported.file_name, exported.file.content());
      } catch (const std::bad_alloc&) {
        exported.placed = Placement{};
        exported.placed.error = ENOMEM;
      }
    });
    // Summed beside its writing: the bytes do not change any more.
    if (options_.sha256) {
      run_.summing().post([&exported, this] {
        try {
          exported.sha256 = options_.sha256(exported.file.content());
        } catch (const std::bad_alloc&) {
          exported.sha256.clear();  // the record then gives none for it
        }
      });
    }
  }
}

bool Export::disk_read(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy) {
  if (!run_.insert(disk, floppy, err_)) {
    pages_.gather(disk, nullptr, false);
    if (session_.not_inserted() == exit_status::data_error) {
      outcome_.data_failed = true;
    } else {
      outcome_.disk_failed = true;
      ++outcome_.failures;
    }
    return false;
  }
  const bool directory_read = session_.read_directory(disk, err_);  // a floppy in a drive is read now
  outcome_.read_cut_short = outcome_.read_cut_short || !floppy->read_cut_short().empty();
  if (floppy->capture_lost()) {  // said by the read, and the run's status; a failure of the summary too
    outcome_.output_failed = true;
    ++outcome_.failures;
  }
  // The report shows the disk as the export found it, whatever becomes of its files.
  pages_.gather(disk, floppy.get(), directory_read);
  if (!directory_read) {
    if (session_.directory_failure(*floppy) == exit_status::disk_not_opened) {
      outcome_.disk_failed = true;
      ++outcome_.failures;
    } else {
      outcome_.data_failed = true;
    }
    return false;
  }
  if (session_.partial_directory) outcome_.data_failed = true;
  return true;
}

void Export::export_disk(const std::string& disk, DiskFolder& top) {
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!disk_read(disk, floppy)) return;
  if (!places_.open_output_folder(top)) {
    outcome_.output_failed = true;
    return;
  }
  // Runs into one folder take their turns from the claim of a disk's folder to its record: two floppies of one name
  // never share a folder, and a source exported twice at once finds its files there, not copies beside them.
  int error = 0;
  const std::unique_ptr<platform::FolderLock> held = top.folder->lock(error);
  if (!held) {
    report("rupotxt: cannot lock " + err_.path(options_.directory) + ": " + std::strerror(error));
    outcome_.output_failed = true;
    ++outcome_.failures;
    return;
  }
  // A folder for each disk, one disk too: a loop over disks into one place never mixes their files. It is made and
  // claimed on the lane while the documents convert, and the documents are written there after it.
  DiskFolder place{options_, err_, outcome_, nullptr, "", ""};
  // The folder's names are known only while it is open.
  struct ForgetNewFolder {
    ExportPlaces& places;
    ~ForgetNewFolder() { places.disk_folder_closed(); }
  } forget_new_folder{places_};
  std::vector<std::unique_ptr<ExportedDocument>> documents;
  // The lane writes into the place and the documents: it is done with them before they go, whatever throws.
  struct WaitForTheLanes {
    BatchRun& run;
    ~WaitForTheLanes() { run.wait_for_the_lanes(); }
  } lanes_done_before_this_goes{run_};
  const std::string base = floppy->own_name().empty() ? folder_name_of(disk) : floppy->own_name();
  const std::string identity = floppy->provenance().identity();
  run_.writing().post([this, &top, base, identity, &place] {
    try {
      places_.make_disk_folder(top, base, identity, place);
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
  run_.wait_for_the_lanes();
  if (!place.folder) {
    report(place.failure);
    outcome_.output_failed = true;
    ++outcome_.failures;
    return;
  }
  ++totals_.disks;
  if (slots_used == 0) {
    report("rupotxt: " + err_.path(disk) + ": " + no_document_words());
    outcome_.data_failed = true;
    return;
  }
  chosen_any_ = chosen_any_ || chosen_any;
  records_.begin_disk();
  for (const std::unique_ptr<ExportedDocument>& exported : documents) finish_export(*exported, place);
  records_.keep(place, *floppy, places_.claim_of(*place.folder));
}

int Export::export_documents(const std::vector<std::string>& disks) {
  program_.code_table_loader.load_code_table();  // a missing table ends the run before any file is made
  // Made when a disk has documents for it: a run whose disks do not open, or hold none, leaves no folder behind.
  DiskFolder top{options_, err_, outcome_, nullptr, without_trailing_slashes(options_.directory), ""};
  const std::int32_t started = run_.host().clock.now_seconds();
  for (std::size_t index = 0; index < disks.size(); ++index) {
    const std::string& disk = disks[index];
    if (options_.show_progress && run_.host().clock.now_seconds() - started >= progress_after_seconds) {
      // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
      std::string line = "[";
      line.append(std::to_string(index + 1)).append("/").append(std::to_string(disks.size())).append("] ");
      run_.progress(line.append(err_.path(disk)));
    }
    session_.read_ahead = index + 1 < disks.size() ? disks[index + 1] : "";
    if (!run_.survived(disk, err_, [&] { export_disk(disk, top); })) {
      outcome_.disk_failed = true;
      ++outcome_.failures;
    }
    if (pages_.asked()) pages_.write_gathered_pages();
  }
  run_.put_progress_away();
  if (pages_.asked() && !pages_.write_report()) outcome_.output_failed = true;
  // Documents asked for by number or name that no disk has: the user's choice found nothing.
  if ((!options_.only.empty() || !options_.names.empty()) && !chosen_any_ && totals_.disks > 0) {
    const char* chooser = options_.names.empty() ? "--only" : options_.only.empty() ? "--name" : "--only or --name";
    report(std::string("rupotxt: no document of ") + (disks.size() == 1 ? "the disk" : "any disk") + " is one " +
           chooser + " chose");
    outcome_.data_failed = true;
  }
  say_totals();
  if (outcome_.disk_failed) return exit_status::disk_not_opened;
  if (outcome_.output_failed) return exit_status::output_not_created;
  if (outcome_.read_cut_short) return exit_status::read_cut_short;
  return outcome_.data_failed ? exit_status::data_error : exit_status::success;
}

void Export::say_totals() {
  if (options_.detail != ExportOptions::Detail::quiet || outcome_.disk_failed || outcome_.output_failed ||
      outcome_.data_failed)
    report("exported " + counted(totals_.documents, "document") + " (" + counted(totals_.lines, "line") + ") of " +
           counted(totals_.disks, "disk") + "; " + counted(totals_.damaged, "document") + " damaged, " +
           counted(outcome_.failures, "failure") + " (a disk not opened, a file not written)");
  if (options_.json)
    records_.close_json(JsonObject()
                            .add("documents", totals_.documents)
                            .add("lines", totals_.lines)
                            .add("disks", totals_.disks)
                            .add("damaged", totals_.damaged)
                            .add("failures", outcome_.failures)
                            .text());
}

}  // namespace

int export_documents(const FaceContext& face, const std::vector<std::string>& disks, const ExportOptions& options) {
  return Export(face.run, options, face.err).export_documents(disks);
}

}  // namespace batch
