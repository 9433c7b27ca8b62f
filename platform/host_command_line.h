#pragma once
#include <string>
#include <vector>

namespace platform {

struct CommandLine {
  enum class Action { convert_interactively, show_help, show_version, usage_error };
  Action action = Action::convert_interactively;
  // The disks to put into units 0 to 3; an empty name leaves its unit empty.
  std::vector<std::string> disks;
  std::string problem;  // for usage_error
};

CommandLine parse_command_line(int argc, const char* const* argv);

extern const char usage_text[];
extern const char help_text[];
extern const char version_text[];

}  // namespace platform
