/*
 * Holds the options of the command line as one table, with the functions that look things up in
 * it. find_option gives the row for a word, and the row's set function then writes the option's
 * meaning into the CommandLine, or returns false with the reason in problem. Rows that choose an
 * action carry it, and the others carry convert_interactively, which is how face_name tells them
 * apart. help_lines walks the same rows, so a row added to the table is found by name and shown in
 * the help without further code.
 */
#include "app/options.h"

#include "images/floppy_geometry.h"
#include "images/saved_image.h"
#include "platform/document_slots.h"

namespace app {
namespace {

using Action = CommandLine::Action;

// Signs, spaces and an empty text are refused, so "+5" and "" both fail. Callers also limit the
// length to two characters before std::stoi, which would throw on a text without digits or on a
// number too large for an int.
bool is_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// One of the words an option takes, or the problem that names them.
template <typename Value>
bool one_of(const std::string& value, std::initializer_list<std::pair<const char*, Value>> words, Value& into,
            std::string& problem, const char* said) {
  // The match is exact, capitals included. When no word matches, into keeps the value it had, so
  // an earlier setting or the default stays in place.
  for (const auto& [word, meaning] : words) {
    if (value == word) {
      into = meaning;
      return true;
    }
  }
  problem = said;
  return false;
}

// The set function of rows whose whole effect lies in the action they choose. A row needs a
// function here even when there is nothing to store.
bool nothing(CommandLine&, const std::string&, std::string&) { return true; }

// An option that chooses a face needs nothing more than its table entry; those with a folder or a file keep it.
bool keep_folder(CommandLine& command, const std::string& value, std::string&) {
  // --export and --recover share this one field; the action chosen tells which of them the folder
  // is for.
  command.export_directory = value;
  return true;
}

// The value is stored before it is checked, so after a false return the command still holds the
// refused name. The empty name is tested first to get a message of its own rather than the one
// about file endings.
bool keep_saved_image(CommandLine& command, const std::string& value, std::string& problem) {
  command.saved_image = value;
  if (value.empty()) {
    problem = "--save-image needs a file";
    return false;
  }
  if (images::saved_format_of(value) == images::SavedFormat::none) {
    problem = "--save-image writes a file ending in .img (raw), .imd (ImageDisk) or .d88";
    return false;
  }
  return true;
}

// The order of rows counts: help_lines prints a section's rows as they stand here, and face_name
// and find_option return the first that fits. The shown text is for the help alone and may name
// disks that are not the option's value: --list shows DISK... but takes no value, and --export
// takes just the DIR of "DIR DISK...". The lambdas must capture nothing, since set is a plain
// function pointer. The vector is built during static initialization, so a static initializer in
// another source file must not count on it being filled.
const std::vector<Option> table = {
    // The faces.
    {"--list", nullptr, false, "DISK...", list, Action::list_documents, HelpSection::batch,
     "list documents 1 to 21: name, start, sectors, lines\nand bytes to the end, and every sector that did not\nread",
     nothing},
    {"--export", nullptr, true, "DIR DISK...", exporting, Action::export_documents, HelpSection::batch,
     "convert every document of every DISK into a folder\nof DIR named after the disk (DIR/disk/, a board's\n"
     "read as its --capture), never overwriting a file:\nNAME.TXT, NAME~2.TXT, ...",
     keep_folder},
    {"--cat", nullptr, false, "DISK N|NAME", cat, Action::cat_document, HelpSection::batch,
     "document N, or the one named NAME, to standard output,\nas --export converts it", nothing},
    {"--recover", nullptr, true, "DIR DISK", recover, Action::recover_documents, HelpSection::batch,
     "text that no document reaches any more (a deleted\ndocument), each run of it as DIR/lost-Ccc-Sss.TXT",
     keep_folder},
    {"--map", nullptr, false, "DISK", map, Action::map_damage, HelpSection::batch,
     "the 77 x 16 sectors: read, damaged, missing, and\nthe documents whose walks cross them", nothing},
    {"--save-image", nullptr, true, "FILE DISK", save, Action::save_image, HelpSection::batch,
     "the sectors read of DISK (flux, a board, --merge)\nas FILE: .img raw (unread sectors as the bad-sector\n"
     "filler), .imd ImageDisk or .d88 (damage kept);\nnever over a file that is there",
     keep_saved_image},
    // A face of its own, and beside --export the report of what the export read.
    {"--report", nullptr, true, "DIR DISK...", reporting | exporting, Action::report_disks, HelpSection::batch,
     "a page per disk into DIR, to open in a browser: its\nsectors as a picture, its documents and the lines\n"
     "around their damage, what the read says of the disk\nand the drive; DIR/index.html lists every disk\n"
     "reported there (with --export: the disks exported)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       // The problem is written before the value is tested, here and in other rows below, so it
       // holds text even after a success. The returned bool alone tells whether the value was
       // taken.
       problem = "--report needs a folder";
       command.report_directory = value;
       return !value.empty();
     }},
    {"--report-forget", nullptr, true, "NAME", reporting, Action::convert_interactively, HelpSection::batch,
     "with --report: take the disk whose page is\nDIR/NAME.html out of the index, and its page\n"
     "with it; no DISK is needed",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--report-forget needs the name of a page of the index";
       // Each use of the option adds one more name, so several pages can be named in one command.
       command.forget.push_back(value);
       return !value.empty();
     }},
    {"--board-info", nullptr, false, "[gw[:DEVICE]]", board_info, Action::show_board, HelpSection::board,
     "the board and its drive, for a problem report:\nmodel, firmware, sample clock, track 0, the index and\n"
     "the speed of a turn, and what cylinder 0 holds",
     nothing},
    // What the faces take.
    {"--json", nullptr, false, "", list | map | exporting, Action::convert_interactively, HelpSection::batch,
     "with --list or --map: the same as one JSON document;\nwith --export: each disk's record and the sums",
     [](CommandLine& command, const std::string&, std::string&) {
       command.json = true;
       return true;
     }},
    {"--stop-at-damage", nullptr, false, "", exporting | cat | recover | reporting, Action::convert_interactively,
     HelpSection::batch,
     "a document ends at a sector that does not read (by\ndefault a marker line stands for it, and the rest\n"
     "of the document follows)",
     [](CommandLine& command, const std::string&, std::string&) {
       // --stop-at-damage and --salvage write the same field, so when both are given the one set
       // last holds.
       command.damage = layout::DamagePolicy::stop;
       return true;
     }},
    {"--salvage", nullptr, false, "", exporting | cat | recover | reporting, Action::convert_interactively,
     HelpSection::batch,
     "a damaged sector whose bytes the image still holds is\nconverted as it is, after a marker line",
     [](CommandLine& command, const std::string&, std::string&) {
       command.damage = layout::DamagePolicy::salvage;
       return true;
     }},
    {"--no-rebuild", nullptr, false, "", every_face, Action::convert_interactively, HelpSection::batch,
     "a flux sector that no read gave with a good CRC is\ndamage, never rebuilt from its damaged copies: an\n"
     "archive of only what read well",
     [](CommandLine& command, const std::string&, std::string&) {
       command.rebuild = false;
       return true;
     }},
    {"--merge", nullptr, false, "DISK...", every_face, Action::convert_interactively, HelpSection::batch,
     "the disks are several reads of one floppy: per sector\nthe good copy, as one disk (with any face)",
     [](CommandLine& command, const std::string&, std::string&) {
       command.merge = true;
       return true;
     }},
    {"--only", nullptr, true, "3,5-7", exporting, Action::convert_interactively, HelpSection::batch,
     "with --export: only these documents",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--only takes document numbers from 1 to " + std::to_string(platform::document_slots) + ": 3,5-7";
       // A repeated --only adds its numbers to those already there: "3" and then "5-7" leave 3, 5,
       // 6 and 7.
       return parse_document_numbers(value, command.only);
     }},
    {"--name", nullptr, true, "NAME", exporting, Action::convert_interactively, HelpSection::batch,
     "with --export: only the documents of that name",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--name takes a document's name";
       // Names pile up over repeated uses, as the numbers of --only do.
       command.names.push_back(value);
       return !value.empty();
     }},
    {"--quiet", nullptr, false, "", exporting, Action::convert_interactively, HelpSection::batch,
     "with --export: report only problems",
     [](CommandLine& command, const std::string&, std::string&) {
       // --quiet sets 0 and --verbose sets 2 in this one field, so the last one set decides, and
       // neither leaves a trace of the other.
       command.detail = 0;
       return true;
     }},
    {"--verbose", nullptr, false, "", exporting, Action::convert_interactively, HelpSection::batch,
     "with --export: report the skipped empty slots too",
     [](CommandLine& command, const std::string&, std::string&) {
       command.detail = 2;
       return true;
     }},
    {"--encoding", nullptr, true, "sjis|utf-8", dialogue | exporting | cat | recover | reporting,
     Action::convert_interactively, HelpSection::batch, "the files' encoding (Shift_JIS by default)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       return one_of(value, {std::pair{"sjis", batch::Encoding::shift_jis}, std::pair{"utf-8", batch::Encoding::utf8}},
                     command.encoding, problem, "--encoding takes sjis or utf-8");
     }},
    {"--newline", nullptr, true, "crlf|lf", dialogue | exporting | cat | recover | reporting,
     Action::convert_interactively, HelpSection::batch, "the files' line ends (CR LF by default)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       return one_of(value, {std::pair{"crlf", batch::Newline::crlf}, std::pair{"lf", batch::Newline::lf}},
                     command.newline, problem, "--newline takes crlf or lf");
     }},
    {"--table", nullptr, true, "FILE", dialogue | exporting | cat | recover | reporting, Action::convert_interactively,
     HelpSection::batch, "the code table to use instead of MOJITAB.FIL",
     [](CommandLine& command, const std::string& value, std::string&) {
       // An empty value is taken and has the effect of no --table: the run then falls back to the
       // default table name.
       command.code_table = value;
       return true;
     }},
    // A floppy on a board, with any face.
    {"--capture", nullptr, true, "BASE", every_face, Action::convert_interactively, HelpSection::board,
     "the flux as BASE.scp, the sectors as BASE.imd, the\nread's log as BASE.log (by default\nrupo-YYYYMMDD-HHMMSS in "
     "the current folder)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--capture needs a file name";
       command.capture = value;
       return !value.empty();
     }},
    {"--retries", nullptr, true, "N", every_face, Action::convert_interactively, HelpSection::board,
     "reads of a track again when a sector did not read (5)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--retries takes a number from 0 to " + std::to_string(boards::BoardOptions::most_retries);
       // The tests run from left to right, and std::stoi is reached only with one or two digits,
       // so it cannot throw. "05" passes as 5, "005" is refused for its length, and 0 is allowed:
       // no second read of a track.
       if (!is_digits(value) || value.size() > 2 || std::stoi(value) > boards::BoardOptions::most_retries) return false;
       command.board.retries = std::stoi(value);
       return true;
     }},
    {"--retry-all", nullptr, false, "", every_face, Action::convert_interactively, HelpSection::board,
     "retries every sector not read, not only the documents'",
     [](CommandLine& command, const std::string&, std::string&) {
       command.board.retry_all = true;
       return true;
     }},
    {"--revs", nullptr, true, "N", every_face, Action::convert_interactively, HelpSection::board,
     "turns of the floppy in each read of a track (3)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--revs takes a number from 1 to " + std::to_string(boards::BoardOptions::most_revolutions);
       // The same guards as for --retries, with a lower bound as well: "0" is refused, since a
       // read takes at least one turn.
       if (!is_digits(value) || value.size() > 2 || std::stoi(value) < 1 ||
           std::stoi(value) > boards::BoardOptions::most_revolutions)
         return false;
       command.board.revolutions = std::stoi(value);
       return true;
     }},
    {"--cylinders", nullptr, true, "A-B", every_face, Action::convert_interactively, HelpSection::board,
     "the cylinders read (0-76; 0-79 for a disk written on 80;\ncylinder 0 is always read)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--cylinders takes a range of cylinders from 0 to " +
                 std::to_string(images::geometry::cylinders_of_any_drive - 1) + ", as 0-79";
       // The first dash splits the range and both sides must be plain digits. "12" has no dash,
       // "-5" has an empty first side, and "1-2-3" leaves "2-3" as its last side, so all three are
       // refused.
       const std::size_t dash = value.find('-');
       if (dash == std::string::npos) return false;
       const std::string first = value.substr(0, dash), last = value.substr(dash + 1);
       if (!is_digits(first) || !is_digits(last) || first.size() > 2 || last.size() > 2) return false;
       const int from = std::stoi(first), to = std::stoi(last);
       // With from not above to, and to below the limit, both ends are in range; from needs no
       // test of its own, as digits alone cannot make a negative number.
       if (from > to || to >= images::geometry::cylinders_of_any_drive) return false;
       command.board.first_cylinder = from;
       // This is one past the last cylinder, not a count of those read: "10-20" stores 10 as
       // first_cylinder and 21 here.
       command.board.cylinders = to + 1;
       return true;
     }},
    {"--bus", nullptr, true, "ibm|shugart", every_face, Action::convert_interactively, HelpSection::board,
     "the board's bus (ibm)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       return one_of(value, {std::pair{"ibm", boards::gw::ibm_pc}, std::pair{"shugart", boards::gw::shugart}},
                     command.board.bus, problem, "--bus takes ibm or shugart");
     }},
    {"--drive", nullptr, true, "0-3", every_face, Action::convert_interactively, HelpSection::board,
     "the board's drive (0, A)",
     [](CommandLine& command, const std::string& value, std::string& problem) {
       problem = "--drive takes the board's drive 0 to 3 (A is 0, B is 1)";
       // Just one character from 0 to 3 passes, so its distance from '0' is the drive's number:
       // "2" gives 2. The letters in the message explain the numbers and are not taken as values.
       if (value.size() != 1 || value[0] < '0' || value[0] > '3') return false;
       command.board.unit = value[0] - '0';
       return true;
     }},
    {"--both-heads", nullptr, false, "", every_face, Action::convert_interactively, HelpSection::board,
     "reads head 1 too (these floppies are single-sided)",
     [](CommandLine& command, const std::string&, std::string&) {
       command.board.both_heads = true;
       return true;
     }},
    // What the program says of itself.
    {"--help", "-h", false, "", every_face, Action::show_help, HelpSection::information, "show this text", nothing},
    {"--version", "-V", false, "", every_face, Action::show_version, HelpSection::information, "show the version",
     nothing},
};

}  // namespace

// Cuts the text at its commas and appends each number or range in the order typed: "3,5-7" adds 3,
// 5, 6 and 7. Repeated numbers are kept twice. The numbers are appended as the parts are read, so
// after a false return those of the parts before the bad one remain in the list.
bool parse_document_numbers(const std::string& text, std::vector<int>& numbers) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    const std::size_t dash = part.find('-');
    // Without a dash, substr up to npos takes the whole part, and last_text copies it, so a single
    // number is handled as a range from itself to itself.
    const std::string first_text = part.substr(0, dash);
    const std::string last_text = dash == std::string::npos ? first_text : part.substr(dash + 1);
    // An empty part, as in "3,,5", or an open range such as "5-" fails in is_digits. The limit of
    // two characters keeps std::stoi within an int.
    if (!is_digits(first_text) || !is_digits(last_text) || first_text.size() > 2 || last_text.size() > 2) return false;
    const int first = std::stoi(first_text);
    const int last = std::stoi(last_text);
    // Checking the low end of first, the high end of last and their order is enough to keep every
    // number between them within the slots.
    if (first < 1 || last > platform::document_slots || first > last) return false;
    for (int number = first; number <= last; ++number) numbers.push_back(number);
    // Steps over the comma. After the last part, end is the size of the text, so this goes past it
    // and ends the loop.
    at = end + 1;
  }
  return !numbers.empty();
}

// Expects the bit of one face. A mask of several bits equals no row's face and would come out as
// the dialogue. Rows with convert_interactively are passed over because they belong to a face
// without choosing it; without that test, the dialogue would be named after the first such row.
const char* face_name(unsigned face) {
  for (const Option& option : table) {
    if (option.chooses != Action::convert_interactively && face_of(option.chooses) == face) return option.name;
  }
  return "the dialogue";
}

const std::vector<Option>& options() { return table; }

// The whole word must match, so a value joined with "=" has to be cut off before the call. The
// pointer leads into the table and stays good as long as the table does. A missing short name is
// tested first because comparing a std::string with a null pointer is undefined.
const Option* find_option(const std::string& name) {
  for (const Option& option : table) {
    if (name == option.name || (option.short_name != nullptr && name == option.short_name)) return &option;
  }
  return nullptr;
}

std::string help_lines(HelpSection section) {
  constexpr std::size_t help_column = 21;
  std::string lines;
  for (const Option& option : table) {
    if (option.section != section) continue;
    std::string usage = "  ";
    if (option.short_name != nullptr) usage.append(option.short_name).append(", ");
    usage.append(option.name);
    if (option.shown[0] != 0) usage.append(" ").append(option.shown);
    // Pads the usage up to the help column, or puts two spaces after a usage too long for it. "
    // --only 3,5-7" has 14 characters and gets 7 spaces, to reach 21; "  --export DIR DISK..." has
    // 22, so its first help line starts at 24. Either way at least two spaces stand between them.
    usage.append(usage.size() + 1 < help_column ? help_column - usage.size() : 2, ' ');
    std::string help = option.help;
    // Indents the further lines of the help to the same column, even when a long usage pushed the
    // first one to the right. The search goes on just after the newline found, and the spaces put
    // in hold no newline, so each break is handled once.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
      help.insert(at + 1, help_column, ' ');
    }
    lines.append(usage).append(help).append("\n");
  }
  return lines;
}

}  // namespace app
