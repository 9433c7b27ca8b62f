#pragma once
#include <string>
#include <vector>

#include "app/command_line.h"

// Every option of the command line, once: its name, its value, the faces
// that take it, its help, and what it sets. The parser, the checks, --help
// and (through a test) the man page and the completion follow this table.
namespace app {

// The face an action runs, as a bit of its own; 0 for help, the version and an error.
constexpr unsigned face_of(CommandLine::Action action) {
  return action < CommandLine::Action::show_help ? 1u << static_cast<unsigned>(action) : 0;
}

// The program's faces, as bits: the dialogue and the batch faces.
enum Face : unsigned {
  dialogue = face_of(CommandLine::Action::convert_interactively),
  list = face_of(CommandLine::Action::list_documents),
  exporting = face_of(CommandLine::Action::export_documents),
  map = face_of(CommandLine::Action::map_damage),
  recover = face_of(CommandLine::Action::recover_documents),
  cat = face_of(CommandLine::Action::cat_document),
  save = face_of(CommandLine::Action::save_image),
  board_info = face_of(CommandLine::Action::show_board),
  reporting = face_of(CommandLine::Action::report_disks),
};
// Every action before help runs the program: a face of its own.
inline constexpr unsigned every_face = (1u << static_cast<unsigned>(CommandLine::Action::show_help)) - 1;
// How a face is named to the user: "--export", "the dialogue".
const char* face_name(unsigned face);

// Where an option's line stands in --help.
enum class HelpSection { board, batch, information };

struct Option {
  const char* name;             // "--only"
  const char* short_name;       // "-h", or nullptr
  bool takes_value;             // its value follows it, or comes after "="
  const char* shown;            // what follows the name in --help ("3,5-7", "DIR DISK..."); "" for nothing
  unsigned faces;               // the faces that take it; an option that chooses a face has that face alone
  CommandLine::Action chooses;  // the face it chooses; convert_interactively for an option of a face
  HelpSection section;
  const char* help;  // its lines in --help, "\n" between them
  // Sets what it means from its value; false, with what is wrong, when the value is not one it takes.
  bool (*set)(CommandLine& command, const std::string& value, std::string& problem);
};

const std::vector<Option>& options();
// The option of that name ("--only", "-h"), or nullptr.
const Option* find_option(const std::string& name);

// "3,5-7": document numbers from 1 to 21, added to numbers; false when the text is not such a list.
bool parse_document_numbers(const std::string& text, std::vector<int>& numbers);

// The lines of --help for a section, each option's help set beside its name.
std::string help_lines(HelpSection section);

}  // namespace app
