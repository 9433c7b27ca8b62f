#include "app/command_line.h"

#include <cstring>

#include "images/image_formats.h"
#include "images/saved_image.h"
#include "images/unit_disk_bios.h"

namespace app {

const char usage_text[] =
    "usage: rupotxt [--table FILE] [--encoding sjis|utf-8] [--newline crlf|lf]\n"
    "               [DISK0 [DISK1 [DISK2 [DISK3]]]]   (a DISK may be gw:DEVICE)\n"
    "       rupotxt --list [--json] DISK...\n"
    "       rupotxt --export DIR [--encoding sjis|utf-8] [--newline crlf|lf] [--table FILE]\n"
    "                    [--stop-at-damage | --salvage] DISK...\n"
    "       rupotxt --map [--json] DISK\n"
    "       rupotxt --recover DIR DISK\n"
    "       rupotxt --cat [--encoding ...] [--newline ...] DISK N\n"
    "       rupotxt --save-image FILE.img|FILE.imd|FILE.d88 DISK\n";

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
    "(raw sectors: 16 of 256 bytes per track), a pipe too: <(zcat disk.imd.gz);\n"
    "or /dev/fd0 to /dev/fd3, a drive on the PC's own floppy controller.\n"
    "USB floppy drives cannot read these disks: they read only the standard\n"
    "PC formats. Capture the flux with a flux reader (Greaseweazle, KryoFlux,\n"
    "FluxEngine, SuperCard Pro) at its defaults and give the file to this\n"
    "program, which decodes it itself, for example:\n"
    "  gw read --revs=3 --tracks=c=0-76:h=0 disk.scp && rupotxt disk.scp\n"
    "KryoFlux streams: name the folder of the set, or one of its files.\n"
    "\n"
    "A floppy in a drive on a Greaseweazle board is a DISK too: gw:DEVICE\n"
    "(gw:/dev/ttyACM0), or gw for the first board plugged in; without any\n"
    "DISK and without a floppy controller, a board plugged in is unit 0.\n"
    "The program reads the floppy when it asks for it (cylinders 0 to 76,\n"
    "3 turns each) and keeps what it read, to be converted again later:\n"
    "  --capture BASE     the flux as BASE.scp and the sectors as BASE.imd\n"
    "                     (by default rupo-YYYYMMDD-HHMMSS in the current folder)\n"
    "  --retries N        reads of a track again when a sector did not read (5)\n"
    "  --bus ibm|shugart  the board's bus (ibm), --drive 0-3 its drive (0, A)\n"
    "  --both-heads       reads head 1 too (these floppies are single-sided)\n"
    "\n"
    "Without a dialogue, for scripts and for a whole box of floppies:\n"
    "  --list DISK        list documents 1 to 21: name, start, sectors, and\n"
    "                     whether every sector read\n"
    "  --json             with --list: the same as one JSON document\n"
    "  --export DIR DISK...\n"
    "                     convert every document of every DISK into a folder\n"
    "                     of DIR named after the disk (DIR/disk/, a board's\n"
    "                     read as its --capture), never overwriting a file:\n"
    "                     NAME.TXT, NAME~2.TXT, ...\n"
    "  --stop-at-damage   a document ends at a sector that does not read (by\n"
    "                     default a marker line stands for it, and the rest\n"
    "                     of the document follows)\n"
    "  --salvage          a damaged sector whose bytes the image still holds is\n"
    "                     converted as it is, after a marker line\n"
    "  --merge DISK...    the disks are several reads of one floppy: per sector\n"
    "                     the good copy, as one disk (with any face)\n"
    "  --cat DISK N       document N to standard output, as --export converts it\n"
    "  --only 3,5-7       with --export: only these documents\n"
    "  --name NAME        with --export: only the documents of that name\n"
    "  --quiet, --verbose with --export: report only problems; or the skipped\n"
    "                     empty slots too\n"
    "  --recover DIR DISK  text that no document reaches any more (a deleted\n"
    "                     document), each run of it as DIR/lost-Ccc-Sss.TXT\n"
    "  --map [--json] DISK  the 77 x 16 sectors: read, damaged, missing, and\n"
    "                     the documents whose walks cross them\n"
    "  --save-image FILE DISK  the sectors read of DISK (flux, a board, --merge)\n"
    "                     as FILE: .img raw (unread sectors as the bad-sector\n"
    "                     filler), .imd ImageDisk or .d88 (damage kept);\n"
    "                     never over a file that is there\n"
    "  --encoding sjis|utf-8  the files' encoding (Shift_JIS by default)\n"
    "  --newline crlf|lf  the files' line ends (CR LF by default)\n"
    "  --table FILE       the code table to use instead of MOJITAB.FIL\n"
    "A report goes to standard error. Exit status: 0 all converted whole,\n"
    "65 a document damaged or not converted whole, 66 a disk that cannot be\n"
    "opened, 73 an output file that cannot be created or written, 74 the\n"
    "standard output that cannot be written.\n"
    "\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version\n"
    "Options take their value as --option VALUE or --option=VALUE; -- ends the\n"
    "options, so that a disk may be named -x.img.\n";

}  // namespace

std::string help_text() { return help_before_formats + format_lines() + help_after_formats; }



const char version_text[] = "rupotxt " RUPOTXT_VERSION "\n";

namespace {

// "3,5-7": document numbers from 1 to 21.
bool parse_numbers(const std::string& text, std::vector<int>& numbers) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    const std::size_t dash = part.find('-');
    const std::string first_text = part.substr(0, dash);
    const std::string last_text = dash == std::string::npos ? first_text : part.substr(dash + 1);
    if (first_text.empty() || last_text.empty() || first_text.size() > 2 || last_text.size() > 2 ||
        first_text.find_first_not_of("0123456789") != std::string::npos ||
        last_text.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const int first = std::stoi(first_text);
    const int last = std::stoi(last_text);
    if (first < 1 || last > 21 || first > last) return false;
    for (int number = first; number <= last; ++number) numbers.push_back(number);
    at = end + 1;
  }
  return !numbers.empty();
}

CommandLine usage_error(const std::string& problem) {
  CommandLine command;
  command.action = CommandLine::Action::usage_error;
  command.problem = problem;
  return command;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine command;
  bool options_ended = false;
  bool export_option = false;  // one that only the export takes
  bool table_option = false;   // --table, which the dialogue takes too
  bool text_form_option = false;  // --encoding and --newline: the dialogue's files and the export's
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    const bool is_option = !options_ended && argument.size() > 1 && argument[0] == '-';
    // "--option=value" as well as "--option value".
    std::string attached;
    bool has_attached = false;
    const std::size_t equals = argument.find('=');
    if (is_option && argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      attached = argument.substr(equals + 1);
      argument.resize(equals);
      has_attached = true;
    }
    auto value = [&](std::string& into) {
      if (has_attached) {
        into = attached;
        has_attached = false;
        return true;
      }
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (!is_option) {
      command.disks.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      command.action = CommandLine::Action::show_help;
      return command;
    } else if (argument == "--version" || argument == "-V") {
      command.action = CommandLine::Action::show_version;
      return command;
    } else if (argument == "--list") {
      command.action = CommandLine::Action::list_documents;
    } else if (argument == "--export") {
      command.action = CommandLine::Action::export_documents;
      if (!value(command.export_directory)) return usage_error("--export needs a folder");
    } else if (argument == "--recover") {
      command.action = CommandLine::Action::recover_documents;
      if (!value(command.export_directory)) return usage_error("--recover needs a folder");
    } else if (argument == "--save-image") {
      command.action = CommandLine::Action::save_image;
      if (!value(command.saved_image) || command.saved_image.empty()) return usage_error("--save-image needs a file");
      if (images::saved_format_of(command.saved_image) == images::SavedFormat::none) {
        return usage_error("--save-image writes a file ending in .img (raw), .imd (ImageDisk) or .d88");
      }
    } else if (argument == "--cat") {
      command.action = CommandLine::Action::cat_document;
    } else if (argument == "--only") {
      std::string numbers;
      if (!value(numbers) || !parse_numbers(numbers, command.only)) {
        return usage_error("--only takes document numbers from 1 to 21: 3,5-7");
      }
      export_option = true;
    } else if (argument == "--name") {
      std::string name;
      if (!value(name) || name.empty()) return usage_error("--name takes a document's name");
      command.names.push_back(name);
      export_option = true;
    } else if (argument == "--quiet" || argument == "--verbose") {
      command.detail = argument == "--quiet" ? 0 : 2;
      export_option = true;
    } else if (argument == "--merge") {
      command.merge = true;
    } else if (argument == "--map") {
      command.action = CommandLine::Action::map_damage;
    } else if (argument == "--stop-at-damage" || argument == "--salvage") {
      command.damage = argument == "--salvage" ? layout::DamagePolicy::salvage : layout::DamagePolicy::stop;
      export_option = true;
    } else if (argument == "--json") {
      command.json = true;
    } else if (argument == "--encoding") {
      std::string encoding;
      if (!value(encoding) || (encoding != "sjis" && encoding != "utf-8")) {
        return usage_error("--encoding takes sjis or utf-8");
      }
      command.encoding = encoding == "sjis" ? batch::Encoding::shift_jis : batch::Encoding::utf8;
      text_form_option = true;
    } else if (argument == "--newline") {
      std::string newline;
      if (!value(newline) || (newline != "crlf" && newline != "lf")) return usage_error("--newline takes crlf or lf");
      command.newline = newline == "crlf" ? batch::Newline::crlf : batch::Newline::lf;
      text_form_option = true;
    } else if (argument == "--bus") {
      std::string bus;
      if (!value(bus) || (bus != "ibm" && bus != "shugart")) return usage_error("--bus takes ibm or shugart");
      command.board.bus = bus == "ibm" ? boards::gw::ibm_pc : boards::gw::shugart;
    } else if (argument == "--drive") {
      std::string drive;
      if (!value(drive) || drive.size() != 1 || drive[0] < '0' || drive[0] > '3') {
        return usage_error("--drive takes the board's drive 0 to 3 (A is 0, B is 1)");
      }
      command.board.unit = drive[0] - '0';
    } else if (argument == "--both-heads") {
      command.board.both_heads = true;
    } else if (argument == "--retries") {
      std::string retries;
      if (!value(retries) || retries.empty() || retries.size() > 2 ||
          retries.find_first_not_of("0123456789") != std::string::npos) {
        return usage_error("--retries takes a number from 0 to 99");
      }
      command.board.retries = std::stoi(retries);
    } else if (argument == "--capture") {
      if (!value(command.capture) || command.capture.empty()) return usage_error("--capture needs a file name");
    } else if (argument == "--table") {
      if (!value(command.code_table)) return usage_error("--table needs a file");
      table_option = true;
    } else {
      return usage_error("unknown option " + argument + " (rupotxt --help lists the options)");
    }
    if (has_attached) return usage_error(argument + " takes no value");
  }
  if (command.merge) {
    if (command.disks.size() < 2) return usage_error("--merge takes two reads of one floppy or more");
    command.merged_reads = command.disks;
    command.disks = {command.merged_reads[0]};
  }
  switch (command.action) {
    case CommandLine::Action::convert_interactively:
      if (command.json || export_option) {
        return usage_error("that option goes with --list or --export (rupotxt --help lists the options)");
      }
      if (command.disks.size() > static_cast<std::size_t>(images::floppy_units)) {
        return usage_error("at most four disks, one for each floppy unit");
      }
      break;
    case CommandLine::Action::list_documents:
      if (command.disks.empty()) return usage_error("--list takes one disk or more");
      if (export_option || table_option || text_form_option) {
        return usage_error("--encoding, --newline, --table, --salvage and --stop-at-damage go with --export");
      }
      break;
    case CommandLine::Action::cat_document: {
      // The last argument is the document's number.
      std::vector<int> number;
      if (command.disks.size() != 2 || !parse_numbers(command.disks[1], number) || number.size() != 1) {
        return usage_error("--cat takes a disk and a document number from 1 to 21");
      }
      command.cat_document = number[0];
      command.disks.pop_back();
      if (command.json) return usage_error("--json goes with --list or --map");
      break;
    }
    case CommandLine::Action::recover_documents:
      if (command.disks.size() != 1) return usage_error("--recover takes a folder and one disk");
      if (command.json) return usage_error("--json goes with --list or --map");
      break;
    case CommandLine::Action::save_image:
      if (command.disks.size() != 1) return usage_error("--save-image takes a file and one disk (or --merge and its reads)");
      if (command.json || export_option || table_option || text_form_option) {
        return usage_error("--save-image takes no other option than --merge and a board's");
      }
      break;
    case CommandLine::Action::map_damage:
      if (command.disks.size() != 1) return usage_error("--map takes one disk");
      if (export_option || table_option || text_form_option) {
        return usage_error("that option goes with --export");
      }
      break;
    case CommandLine::Action::export_documents:
      if (command.disks.empty()) return usage_error("--export needs a folder and at least one disk");
      if (command.json) return usage_error("--json goes with --list");
      break;
    default:
      break;
  }
  return command;
}

}  // namespace app
