#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "batch/batch_parts.h"
#include "batch/disk_session.h"
#include "batch/export_file.h"
#include "batch/file_placing.h"
#include "batch/folder_record.h"
#include "driver/program.h"
#include "encoding/console_sink.h"
#include "encoding/terminal_text.h"
#include "images/disk_opener.h"
#include "images/saved_image.h"
#include "images/unit_disk_bios.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/work_lane.h"
#include "report/report_facts.h"

// The program's face without a dialogue: the same directory, walk,
// conversion and code table as the menu's, for scripts and many disks.
namespace batch {

struct ExportOptions {
  std::string directory;
  Encoding encoding = Encoding::shift_jis;
  Newline newline = Newline::crlf;
  // The file system's names: UTF-8, EUC-JP, or (any other) the system's own Shift_JIS bytes.
  encoding::TerminalCodeset file_names = encoding::TerminalCodeset::shift_jis;
  bool show_progress = false;  // a progress line on a terminal, for long runs
  layout::DamagePolicy damage = layout::DamagePolicy::mark;
  // A flux sector that no read gave with a good CRC may be rebuilt from its damaged copies (not with --no-rebuild).
  bool rebuild = true;
  // The documents to take, by number or by name (as the system spells names); all when none is chosen.
  std::vector<int> only;
  std::vector<std::string> names;
  bool chosen(int document, const char* name) const {
    const bool by_number = std::find(only.begin(), only.end(), document) != only.end();
    const bool by_name = std::find(names.begin(), names.end(), name) != names.end();
    return (only.empty() && names.empty()) || by_number || by_name;
  }
  // How much the report says: problems only, every document (the default), or the skipped slots too.
  enum class Detail { quiet, normal, verbose } detail = Detail::normal;
  // For the record of each disk's folder: the program, the code table as named and its SHA-256 ("" when none
  // could be read), and the date as the record says it.
  bool json = false;  // each disk's record and the sums on standard output
  std::string program = "rupotxt";
  std::string table;
  std::string table_sha256;
  std::string date;
  // The SHA-256 of a file's bytes, as lowercase hex, for the record of each file; none known when not set.
  std::function<std::string(const std::string& bytes)> sha256;
  // Where the rescue report's pages go, beside an export; empty for none.
  std::string report_directory;
  // The pages whose rows the report takes out of its index, before its disks are reported.
  std::vector<std::string> forget;
};

// How text that came from a floppy or from the command line is shown on one
// of the program's streams: never as controls. Document names are always
// shown as text (UTF-8, unless on a terminal of another character set);
// paths keep their bytes unless the stream is a terminal.
struct StreamText {
  encoding::TerminalCodeset codeset = encoding::TerminalCodeset::utf8;
  bool terminal = false;
  // The character set of the host's file names: off a terminal, paths are made UTF-8 as names are.
  encoding::TerminalCodeset file_names = encoding::TerminalCodeset::utf8;

  std::string name(const char* system_name) const;
  std::string path(const std::string& host_path) const;
};

// What the batch face reaches the machine through: disks, folders, the
// standard output and error streams, and the clock of the progress line.
struct BatchHost {
  images::DiskOpener& disks;
  platform::Folders& folders;
  encoding::ConsoleSink& out;
  encoding::ConsoleSink& err;
  platform::Clock& clock;
  // Where files are written, and their bytes summed, while the next document converts; at once, on the main
  // thread, where none is given.
  platform::WorkLane* writing = nullptr;
  platform::WorkLane* summing = nullptr;
};

// Where a line for the user goes: the sink, with paths shown as the stream's text shows them.
struct SaidTo {
  const StreamText& text;
  encoding::ConsoleSink& sink;
};

// Opens a disk the user named, saying why it cannot be, and what the user should know of it. When it cannot be,
// why is kept in *why as well.
std::unique_ptr<images::FloppyUnit> open_and_report(images::DiskOpener& disks, const std::string& disk,
                                                    const SaidTo& said_to, std::string* why = nullptr);

// What the documents need of a floppy, by what is read of it so far: the walks of the program's system over it.
images::DocumentNeeds documents_needs(driver::Program& program, images::FloppyUnit& read_so_far);

class BatchRun {
 public:
  BatchRun(driver::Program& program, images::UnitDiskBios& bios, const BatchHost& host)
      : program_(program), bios_(bios), host_(host) {}

  // Every document of every disk into the folder; the report on standard error.
  int export_documents(const std::vector<std::string>& disks, const ExportOptions& options, const StreamText& err);
  // The rescue report of each disk into the folder options.report_directory: a page per disk and the index of
  // every disk reported there. With merge, the disks are reads of one floppy: a page for each, and one for them
  // together.
  int report_disks(const std::vector<std::string>& disks, bool merge, const ExportOptions& options,
                   const StreamText& err);
  // What a face of its own file works over: the disk in the unit, and the host's streams and folders.
  DiskSession& session() { return session_; }
  const BatchHost& host() const { return host_; }
  // Opens a disk the user named into the unit (said when it cannot be), the progress line put away first.
  bool insert(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy, const StreamText& err);
  // One disk's work: whatever fails in it (the memory a damaged file asks for, an error of the host) is that
  // disk's failure, said; false then, and the next disk goes on.
  bool survived(const std::string& disk, const StreamText& err, const std::function<void()>& work);
  // A line on standard error, over the progress line when one is shown.
  void report(const std::string& line);

  // What went wrong in a run that writes files.
  struct Outcome {
    bool disk_failed = false;
    bool output_failed = false;
    bool data_failed = false;
    bool read_cut_short = false;
  };
  // A folder a face writes into (the export's, or a disk's own within it), and what its files are written with
  // and counted in: the one context of each step that writes there. A disk's folder is made and claimed on the
  // lane while its documents convert: folder is null until then, and when it could not be (failure says why).
  struct DiskFolder {
    const ExportOptions& options;
    const StreamText& err;
    Outcome& outcome;
    std::unique_ptr<platform::Folder> folder;
    std::string path;  // as given, for the paths shown
    std::string failure;
  };
  // The folder the options name, opened or made; without a folder (said) when it cannot be.
  DiskFolder output_folder(const ExportOptions& options, const StreamText& err, Outcome& outcome);
  // Writes one converted text as a new file of the folder (NAME, NAME~2...); the name used, or "" when it
  // could not be written (said in the report).
  std::string place_file(const DiskFolder& place, const std::string& file_name, const std::string& content,
                         const std::string& shown);
  // True when the last file placed was there already, with the same bytes.
  bool placed_unchanged() const { return unchanged_; }

 private:
  // top: the folder of the export, made at the first disk that has documents to put in it (no folder until then,
  // and for good once it cannot be made).
  void export_disk(const std::string& disk, DiskFolder& top);
  // Opens or makes the folder the options name, once: false (said the first time) when it cannot be.
  bool open_output_folder(DiskFolder& at);
  // The disk's folder of its own, named base (or base~2, ...: a name not used yet in this run).
  // A folder whose record names another source is that floppy's: the next name is tried. Says nothing: null with
  // the failure's words when there is none.
  void make_disk_folder(const DiskFolder& top, const std::string& base, const std::string& identity, DiskFolder& made);
  // One document of a disk being exported: converted on the main thread, placed in its folder and summed on the
  // host's lanes, then said and recorded in its turn.
  struct ExportedDocument {
    int document = 0;
    const char* slot = "";
    std::string shown;
    std::string skipped;  // why the slot made no file, said in its turn (verbose)
    ExportFile file;
    layout::WalkReport walk;
    std::string file_name;  // as the host names it
    Placement placed;
    std::string sha256;
    ExportedDocument(Encoding encoding, Newline newline) : file(encoding, newline) {}
  };
  // The chosen documents of the disk in the unit, each converted here and written into its place on the lane.
  void convert_and_place(DiskFolder& place, const std::string& disk,
                         std::vector<std::unique_ptr<ExportedDocument>>& documents, bool& chosen_any);
  std::unique_ptr<ExportedDocument> convert_for_export(int document, const std::string& disk, const DiskFolder& place);
  void finish_export(const ExportedDocument& exported, const DiskFolder& place);
  // Says why a file could not be placed, and counts the failure.
  void said_not_placed(const DiskFolder& place, const Placement& placed, const std::string& file_name,
                       const std::string& shown);
  platform::WorkLane& writing() { return host_.writing != nullptr ? *host_.writing : same_thread_; }
  platform::WorkLane& summing() { return host_.summing != nullptr ? *host_.summing : same_thread_; }
  void wait_for_the_lanes() {
    writing().wait();
    summing().wait();
  }
  platform::SameThreadLane same_thread_;
  void progress(const std::string& line);

  // What a disk's page shows, gathered while it is in the unit (its directory read, or not).
  report::DiskFacts disk_facts(const std::string& disk, images::FloppyUnit& floppy, bool directory_read,
                               const ExportOptions& options);
  report::DiskFacts facts_of_disk_not_opened(const std::string& disk) const;
  // Keeps the disk's facts for the report, when one is asked for; a disk not opened has no floppy.
  void gather_report(const std::string& disk, images::FloppyUnit* floppy, bool directory_read,
                     const ExportOptions& options);
  // The pages of the disks gathered, and the index's notices; false when a page or the index could not be
  // written, or the index there did not read (said).
  bool write_report(const ExportOptions& options, const StreamText& err);
  // The pages of the disks gathered so far, each placed with its row of the index.
  void write_gathered_pages(const ExportOptions& options, const StreamText& err);
  // The report's folder opened, once a run; false (said once) when it cannot be.
  bool open_report(const ExportOptions& options, const StreamText& err);
  // The report folder's lock, for one page and its row at a time; nullptr when it cannot be had (said).
  std::unique_ptr<platform::FolderLock> lock_report(const ExportOptions& options, const StreamText& err);
  // The rows of the report folder's index whose pages are there, under its lock; an index that does not read is
  // kept aside (said), and none are then.
  std::vector<report::DiskRow> read_index(const ExportOptions& options, const StreamText& err);
  void write_page(report::DiskFacts& facts, const ExportOptions& options, const StreamText& err);
  // The rows of the pages --report-forget names taken out of the index, and their pages removed.
  void forget_pages(const ExportOptions& options, const StreamText& err, Outcome& outcome);
  std::vector<report::DiskFacts> report_facts_;
  std::unique_ptr<platform::Folder> report_folder_;
  bool report_opened_ = false;      // the report's folder was opened, or said not to open
  bool report_written_ = true;      // every page and the index were written, and the index there read
  bool index_placed_ = true;        // the index was written after the last page
  bool index_blocked_ = false;      // an index that did not read could not be kept aside: it is left alone
  bool leftovers_removed_ = false;  // the hidden files a killed run left in the report's folder
  // The pages of this run: two disks never share one.
  std::unordered_set<std::string> pages_used_;
  bool table_loaded_ = true;  // the documents were converted with the code table

  driver::Program& program_;
  images::UnitDiskBios& bios_;
  BatchHost host_;
  DiskSession session_{program_, bios_, host_.disks, [this](const std::string& line) { report(line); }};
  std::unordered_set<std::string> folders_used_;
  // The disk's folder while this run made it, the names this run has given in it (no other file is there) and
  // the record it claimed the folder with.
  const platform::Folder* new_folder_ = nullptr;
  std::unordered_set<std::string> names_in_new_folder_;
  std::string new_folder_claim_;
  bool unchanged_ = false;   // the last file placed was there already, with the same bytes
  bool chosen_any_ = false;  // a document that --only or --name chose was on a disk
  // Records given on standard output so far (--export --json): each as its disk ends, none of them held.
  long records_shown_ = 0;
  void show_record(const std::string& record);
  // The record of the disk being exported: a line of JSON for each document placed, and the file it made.
  std::vector<std::string> record_documents_;
  std::vector<RecordedFile> record_files_;
  // The record of the disk's source, options, documents and every file of its exports, without its date: what
  // decides that an export again changed nothing.
  std::string disk_record(const images::FloppyUnit& floppy, const ExportOptions& options,
                          const std::vector<RecordedFile>& files, const std::vector<RecordedRun>& runs) const;
  // A document's line of the record: its name, the file it was written to, its size and lines, its damage.
  std::string document_record(const ExportedDocument& exported);
  // The file as the record lists it, made by this run.
  RecordedFile recorded_file(const ExportedDocument& exported, const ExportOptions& options) const;
  void keep_record(const DiskFolder& place, const images::FloppyUnit& floppy);
  // What the export did, for its last line.
  struct Totals {
    long disks = 0;
    long documents = 0;
    long lines = 0;
    long damaged = 0;
    long failures = 0;
  } totals_;
  bool progress_shown_ = false;
};

}  // namespace batch
