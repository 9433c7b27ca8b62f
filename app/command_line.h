#pragma once
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/export_file.h"
#include "boards/board_floppy.h"
#include "layout/document_walk.h"

namespace app {

struct CommandLine {
  enum class Action {
    convert_interactively,
    list_documents,
    export_documents,
    map_damage,
    recover_documents,
    cat_document,
    save_image,
    show_board,
    report_disks,
    // Only what says something, and no face of its own, from here on.
    show_help,
    show_version,
    usage_error
  };

  Action action = Action::convert_interactively;
  // False for help, the version and a wrong command line, which only say something: the actions from help on.
  bool runs_the_program() const { return action < Action::show_help; }
  // The disks: for the dialogue, those of units 0 to 3 (an empty name
  // leaves its unit empty); for --list one, for --export one or more.
  std::vector<std::string> disks;
  std::string problem;  // for usage_error

  bool json = false;
  std::string export_directory;
  std::string saved_image;       // --save-image: the file of the disk's sectors
  std::string report_directory;  // --report: the folder of the rescue report's pages
  // --report-forget: the pages to take out of the index.
  std::vector<std::string> forget;
  batch::Encoding encoding = batch::Encoding::shift_jis;
  batch::Newline newline = batch::Newline::crlf;
  std::string code_table;  // another file than MOJITAB.FIL of the current directory
  // What the export does at a sector that does not read.
  layout::DamagePolicy damage = layout::DamagePolicy::mark;
  // The disks named are reads of one floppy, taken as one.
  bool merge = false;
  // A flux sector that no read gave with a good CRC may be rebuilt from its damaged copies; else it is damage.
  bool rebuild = true;
  std::vector<int> only;                  // --only: the documents to export, by number
  std::vector<std::string> names;         // --name: by name, as typed
  int detail = 1;                         // --quiet 0, --verbose 2
  int cat_document = 0;                   // --cat: the document to write out
  std::vector<std::string> merged_reads;  // with merge: every read; disks then holds the first, which names them
  // How a floppy on a flux board (gw:DEVICE) is read, and where what was read is kept.
  boards::BoardOptions board;
  std::string capture;  // BASE of BASE.scp and BASE.imd; empty: rupo-YYYYMMDD-HHMMSS in the current folder
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The arguments (the program's name first) with each disk's wildcard pattern (* and ?: box\*.d88) replaced by the
// names it matches, in the order matches gives them, as a shell does on a system whose shell leaves that to the
// program (Windows). An option's value stays as it is, and so does a pattern that matches nothing, to be said.
std::vector<std::string> with_disk_patterns_expanded(
    const std::vector<std::string>& arguments,
    const std::function<std::vector<std::string>(const std::string& pattern)>& matches);

// What the batch faces take of the command line; the host adds what only it knows (its names' character set, a
// terminal, the code table's bytes, the date, the names as typed in the system's encoding).
batch::ExportOptions export_options(const CommandLine& command);

std::string usage_text();
std::string help_text();
extern const char version_text[];

}  // namespace app
