#pragma once
#include <string>
#include <vector>

namespace platform {

struct CommandLine {
  enum class Action { convert_interactively, list_documents, export_documents, show_help, show_version, usage_error };
  enum class Encoding { shift_jis, utf8 };
  enum class Newline { crlf, lf };

  Action action = Action::convert_interactively;
  // The disks: for the dialogue, those of units 0 to 3 (an empty name
  // leaves its unit empty); for --list one, for --export one or more.
  std::vector<std::string> disks;
  std::string problem;  // for usage_error

  bool json = false;
  std::string export_directory;
  Encoding encoding = Encoding::shift_jis;
  Newline newline = Newline::crlf;
  std::string code_table;  // another file than MOJITAB.FIL of the current directory
};

CommandLine parse_command_line(int argc, const char* const* argv);

extern const char usage_text[];
extern const char help_text[];
extern const char version_text[];

}  // namespace platform
