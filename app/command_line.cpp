/*
 * Turns the program's arguments into a CommandLine and builds the usage, help and version texts,
 * with the parser and the texts drawing on the same option table. Parsing is one pass in which
 * each option stores its value through its own set function and may choose the face. After the
 * pass the options are checked against that face, then a merge is folded, then the disks are
 * counted. The first problem found ends the parse with a usage_error command that carries the
 * message. export_options later copies the batch settings out of the finished command.
 */
#include "app/command_line.h"

#include "app/options.h"

#include <cstring>

#include "images/image_formats.h"
#include "images/unit_disk_bios.h"
#include "platform/document_slots.h"

namespace app {

std::string usage_text() {
  std::string usage = "usage: rupotxt [OPTIONS] [DISK0 [DISK1 [DISK2 [DISK3]]]]   (a DISK may be gw:DEVICE)\n";
  for (const Option& option : options()) {
    // An option whose chooses is convert_interactively chooses no face of its own, so only the
    // options that enter a batch face get a usage line.
    if (option.chooses == CommandLine::Action::convert_interactively || option.section != HelpSection::batch) continue;
    // An option's own value comes right after it: --export DIR [OPTIONS] DISK...
    const std::string shown = option.shown;
    // For a shown of "DIR DISK..." the split is at 3: DIR goes before [OPTIONS], and the text from
    // 4 on, DISK..., goes after it. An option without a value has value_end 0, so its whole shown
    // text follows [OPTIONS].
    const std::size_t value_end = option.takes_value ? shown.find(' ') : 0;
    usage.append("       rupotxt ").append(option.name);
    if (value_end > 0) usage.append(" ").append(shown.substr(0, value_end));
    usage.append(" [OPTIONS] ").append(shown.substr(value_end == 0 ? 0 : value_end + 1)).append("\n");
  }
  return usage + "(rupotxt --help tells the options that each takes)\n";
}

namespace {

// The formats this program reads, from the format table itself.
std::string format_lines() {
  std::string lines;
  for (const images::ImageFormat& format : images::image_formats()) {
    if (!format.is_read()) continue;
    lines.append("  ").append(format.name);
    if (format.files[0] != 0) lines.append(" (").append(format.files).append(")");
    lines.append("\n");
  }
  return lines;
}

// Ends in a colon because help_text puts the format lines right after it; help_after_formats then
// carries on that list.
const char help_before_formats[] =
    "usage: rupotxt [DISK0 [DISK1 [DISK2 [DISK3]]]]\n"
    "\n"
    "Copies documents from a Rupo word-processor floppy into Shift_JIS text\n"
    "files. Each DISK is put into floppy unit 0, 1, 2, 3 in turn, as a floppy\n"
    "into a drive; an empty argument ('') leaves its unit empty. Without any\n"
    "DISK, the units are the PC's own floppy drives /dev/fd0 to /dev/fd3.\n"
    "The program then asks for the floppy, finds the unit that holds it, and\n"
    "lists its documents. Codes listed in MOJITAB.FIL (current directory) are\n"
    "replaced by the text given there.\n"
    "\n"
    "A DISK is a disk image, told by its structure, not its name:\n";

const char help_after_formats[] =
    "(raw sectors: 16 of 256 bytes per track), a pipe too: <(zcat disk.imd.gz),\n"
    "and - for standard input (zcat disk.d88.gz | rupotxt --list -);\n"
    "or /dev/fd0 to /dev/fd3, a drive on the PC's own floppy controller.\n"
    "USB floppy drives cannot read these disks: they read only the standard\n"
    "PC formats. Capture the flux with a flux reader (Greaseweazle, KryoFlux,\n"
    "FluxEngine, SuperCard Pro) at its defaults and give the file to this\n"
    "program, which decodes it itself, for example:\n"
    "  gw read --revs=3 --tracks=c=0-76:h=0 disk.scp && rupotxt disk.scp\n"
    "KryoFlux streams: name the folder of the set, or one of its files.\n"
    "\n"
    "A floppy in a drive on a Greaseweazle board is a DISK too: gw:DEVICE\n"
    "(gw:/dev/ttyACM0; gw:COM5 on Windows), or gw for the first board\n"
    "plugged in; without any DISK and without a floppy controller, a board\n"
    "plugged in is unit 0.\n"
    "The program reads the floppy when it asks for it (cylinders 0 to 76,\n"
    "3 turns each) and keeps what it read, to be converted again later:\n";

const char help_before_batch[] =
    "\n"
    "Without a dialogue, for scripts and for a whole box of floppies:\n";

const char help_before_information[] =
    "A report goes to standard error. Exit status: 0 all converted whole,\n"
    "64 a wrong command line, 65 a document damaged or not converted whole\n"
    "(or a disk of another machine), 66 a disk that cannot be opened, 71 the\n"
    "memory ran out, 73 an output file that cannot be created or written, 74\n"
    "the standard output that cannot be written, 75 a board's read cut short\n"
    "(the same command goes on from it), 141 the standard output's reader gone\n"
    "(| head).\n"
    "\n";

const char help_at_end[] =
    "Options take their value as --option VALUE or --option=VALUE; -- ends the\n"
    "options, so that a disk may be named -x.img.\n";

}  // namespace

std::string help_text() {
  return help_before_formats + format_lines() + help_after_formats + help_lines(HelpSection::board) +
         help_before_batch + help_lines(HelpSection::batch) + help_before_information +
         help_lines(HelpSection::information) + help_at_end;
}

const char version_text[] = "rupotxt " RUPOTXT_VERSION "\n";

namespace {

CommandLine usage_error(const std::string& problem) {
  CommandLine command;
  command.action = CommandLine::Action::usage_error;
  command.problem = problem;
  return command;
}

// "--export", "--export or --cat", "the dialogue, --export or --cat": the faces that take an option.
std::string faces_text(unsigned faces) {
  std::vector<std::string> names;
  for (unsigned face = 1; face <= every_face; face <<= 1) {
    if ((faces & face) != 0) names.push_back(face_name(face));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name. Of three names A, B and C, the second gets a comma and
    // the last gets "or", giving "A, B or C"; of two, the second is already the last, giving "A or
    // B".
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return text;
}

// What each face takes besides its options: the disks, and what they must be.
std::string disks_problem(CommandLine& command) {
  using Action = CommandLine::Action;
  // Counted once, before a case changes command.disks. An empty return means the disks are right;
  // on the way, the cat and board cases also rewrite the command for their face.
  const std::size_t disks = command.disks.size();
  switch (command.action) {
    case Action::convert_interactively:
      return disks > static_cast<std::size_t>(images::floppy_units) ? "at most four disks, one for each floppy unit"
                                                                    : "";
    case Action::list_documents: return disks == 0 ? "--list takes one disk or more" : "";
    case Action::export_documents: return disks == 0 ? "--export needs a folder and at least one disk" : "";
    case Action::cat_document: {
      // The last argument is the document's number.
      // Or the document's name, when the last argument is no number.
      std::vector<int> number;
      const std::string wanted = "--cat takes a disk and a document: its number from 1 to " +
                                 std::to_string(platform::document_slots) + ", or its name";
      if (disks != 2) return wanted;
      // A single number, such as 3, goes to cat_document. Anything with a character besides
      // digits, commas and hyphens is taken as a name, and cat_document keeps its 0. What is left,
      // such as an empty argument or 2,5, is refused rather than looked up as a name.
      if (parse_document_numbers(command.disks[1], number) && number.size() == 1) {
        command.cat_document = number[0];
      } else if (!command.disks[1].empty() && command.disks[1].find_first_not_of("0123456789,-") != std::string::npos) {
        command.names.push_back(command.disks[1]);
      } else {
        return wanted;
      }
      // The document leaves the list, so that disks[0] is the only disk when the face is entered.
      command.disks.pop_back();
      return "";
    }
    case Action::recover_documents: return disks != 1 ? "--recover takes a folder and one disk" : "";
    case Action::save_image:
      return disks != 1 ? "--save-image takes a file and one disk (or --merge and its reads)" : "";
    case Action::map_damage: return disks != 1 ? "--map takes one disk" : "";
    case Action::report_disks:
      // Taking pages out of the index is work enough by itself, so no disk is needed when forget
      // has entries.
      return disks == 0 && command.forget.empty() ? "--report needs a folder and at least one disk" : "";
    case Action::show_board:
      // The count taken above stays 0, so the board filled in by default passes the check that
      // follows.
      if (disks == 0) command.disks.push_back("gw");
      return disks > 1 ? "--board-info takes one board (gw, gw:DEVICE)" : "";
    default: return "";
  }
}

}  // namespace

std::vector<std::string> with_disk_patterns_expanded(
    const std::vector<std::string>& arguments,
    const std::function<std::vector<std::string>(const std::string& pattern)>& matches) {
  std::vector<std::string> expanded;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Kept at first and taken back below only if matches finds names, so a pattern without a match
    // passes on as typed.
    expanded.push_back(argument);
    if (i == 0) continue;  // the program's name
    // The same test as in parse_command_line, so that both agree on which arguments are disks: a
    // lone - is a disk, and after -- a name such as -x*.img is a pattern.
    if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      options_ended = argument == "--";
      const Option* option = find_option(argument);
      // Its value, when it follows as the next argument, is no disk.
      if (option != nullptr && option->takes_value && i + 1 < arguments.size()) expanded.push_back(arguments[++i]);
      continue;
    }
    if (argument.find_first_of("*?") == std::string::npos) continue;
    const std::vector<std::string> names = matches(argument);
    if (names.empty()) continue;
    expanded.pop_back();
    expanded.insert(expanded.end(), names.begin(), names.end());
  }
  return expanded;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine command;
  bool options_ended = false;
  const Option* face_option = nullptr;  // the option that chose the face
  std::vector<const Option*> given;     // every option given, to be checked against the face
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    if (!is_option) {
      command.disks.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // "--option=value" as well as "--option value".
    std::string value;
    bool has_attached = false;
    // Only the first equals sign splits: --export=a=b gives the value a=b, and --export= gives an
    // empty value that still counts as attached. An option with a single dash is looked up whole.
    const std::size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      has_attached = true;
    }
    const Option* option = find_option(argument);
    if (option == nullptr) return usage_error("unknown option " + argument + " (rupotxt --help lists the options)");
    // Help and the version end the parse at once: later arguments are not read, and neither the
    // face nor the disks are checked.
    if (option->chooses == CommandLine::Action::show_help || option->chooses == CommandLine::Action::show_version) {
      command.action = option->chooses;
      return command;
    }
    if (has_attached && !option->takes_value) return usage_error(argument + " takes no value");
    if (option->takes_value && !has_attached) {
      if (i + 1 >= argc) {
        return usage_error(std::string(option->name) + " needs its value (" + option->name + " " + option->shown + ")");
      }
      // The next argument is the value whatever it looks like, even with a leading dash; moving i
      // on keeps the loop from reading it again as an option or a disk.
      value = argv[++i];
    }
    if (option->chooses != CommandLine::Action::convert_interactively) {
      // A face's option that goes with the other face too (--report beside --export) leaves the other face chosen.
      if (face_option != nullptr && face_option != option) {
        // When --report lists the face of --export but not the reverse, either order ends in the
        // export face. With --export first, --report is set here and the face stays. With --report
        // first, the next condition lets --export through to take over the face, and --report,
        // already in given, is checked against it after the loop.
        if ((option->faces & face_of(face_option->chooses)) != 0) {
          std::string problem;
          if (!option->set(command, value, problem)) return usage_error(problem);
          continue;
        }
        if ((face_option->faces & face_of(option->chooses)) == 0)
          return usage_error(std::string(face_option->name) + " and " + option->name + " are two faces: choose one");
      }
      face_option = option;
      command.action = option->chooses;
    }
    std::string problem;
    if (!option->set(command, value, problem)) return usage_error(problem);
    given.push_back(option);
  }
  // Checked only after the last argument, since an option may come before the one that chooses its
  // face, as in --json --list.
  const unsigned face = face_of(command.action);
  for (const Option* option : given) {
    if ((option->faces & face) == 0) {
      return usage_error(std::string(option->name) + " goes with " + faces_text(option->faces) + ", not with " +
                         face_name(face) + " (rupotxt --help lists the options)");
    }
  }
  if (command.merge) {
    if (command.disks.size() < 2) return usage_error("--merge takes two reads of one floppy or more");
    // Folded before the disks are counted: a face that takes one disk, such as --map, then finds
    // just the first read in disks, while merged_reads keeps the full list.
    command.merged_reads = command.disks;
    command.disks = {command.merged_reads[0]};
  }
  const std::string problem = disks_problem(command);
  if (!problem.empty()) return usage_error(problem);
  return command;
}

batch::ExportOptions export_options(const CommandLine& command) {
  batch::ExportOptions options;
  options.directory = command.export_directory;
  options.report_directory = command.report_directory;
  options.forget = command.forget;
  options.encoding = command.encoding;
  options.newline = command.newline;
  options.damage = command.damage;
  options.rebuild = command.rebuild;
  options.only = command.only;
  options.json = command.json;
  // The length less one leaves out the newline that ends version_text.
  options.program = std::string(version_text, std::strlen(version_text) - 1);
  options.table = command.code_table.empty() ? convert::code_table_file_name : command.code_table;
  // 0 is quiet and 2 is verbose; any other value, the default 1 included, is normal.
  options.detail = command.detail == 0   ? batch::ExportOptions::Detail::quiet
                   : command.detail == 2 ? batch::ExportOptions::Detail::verbose
                                         : batch::ExportOptions::Detail::normal;
  return options;
}

}  // namespace app
