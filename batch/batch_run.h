#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_parts.h"
#include "batch/disk_session.h"
#include "batch/export_file.h"
#include "driver/program.h"
#include "encoding/console_sink.h"
#include "encoding/terminal_text.h"
#include "images/disk_opener.h"
#include "images/unit_disk_bios.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/work_lane.h"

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

// What every batch face works over: the disk session of the unit, the host's streams, folders and lanes, and the
// lines said on standard error (over the progress line when one is shown).
class BatchRun {
 public:
  BatchRun(driver::Program& program, images::UnitDiskBios& bios, const BatchHost& host)
      : program_(program), bios_(bios), host_(host) {}

  // The disk in the unit, and the host's streams and folders.
  DiskSession& session() { return session_; }
  const BatchHost& host() const { return host_; }
  // Opens a disk the user named into the unit (said when it cannot be), the progress line put away first.
  bool insert(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy, const StreamText& err);
  // One disk's work: whatever fails in it (the memory a damaged file asks for, an error of the host) is that
  // disk's failure, said; false then, and the next disk goes on.
  bool survived(const std::string& disk, const StreamText& err, const std::function<void()>& work);
  // A line on standard error, over the progress line when one is shown.
  void report(const std::string& line);
  // The progress line of a long run, in place of the last one; put away before the lines that follow it.
  void progress(const std::string& line);
  void put_progress_away() {
    if (progress_shown_) report("");
  }

  // Where files are written, and their bytes summed, while the next document converts (at once where the host
  // gives no lane); waited for before what they write into goes.
  platform::WorkLane& writing() { return host_.writing != nullptr ? *host_.writing : same_thread_; }
  platform::WorkLane& summing() { return host_.summing != nullptr ? *host_.summing : same_thread_; }
  void wait_for_the_lanes() {
    writing().wait();
    summing().wait();
  }

 private:
  driver::Program& program_;
  images::UnitDiskBios& bios_;
  BatchHost host_;
  DiskSession session_{program_, bios_, host_.disks, [this](const std::string& line) { report(line); }};
  platform::SameThreadLane same_thread_;
  bool progress_shown_ = false;
};

}  // namespace batch
