#include "platform/host_command_line.h"

#include <cstring>

#include "platform/host_disk_bios.h"

namespace platform {

const char usage_text[] = "usage: rupotxt [DISK0 [DISK1 [DISK2 [DISK3]]]]\n";

const char help_text[] =
    "usage: rupotxt [DISK0 [DISK1 [DISK2 [DISK3]]]]\n"
    "\n"
    "Copies documents from a Rupo word-processor floppy into Shift_JIS text\n"
    "files. Each DISK is put into floppy unit 0, 1, 2, 3 in turn, as a floppy\n"
    "into a drive; an empty argument ('') leaves its unit empty. The program\n"
    "then asks for the floppy, finds the unit that holds it, and lists its\n"
    "documents. Codes listed in MOJITAB.FIL (current directory) are replaced\n"
    "by the text given there.\n"
    "\n"
    "DISK is a disk image: D88 (.d88 .d77 .d98 .88d) or a raw image of\n"
    "16 sectors of 256 bytes per track (.img).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

const char version_text[] = "rupotxt 1.0.0\n";

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine command;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_ended && std::strcmp(argument, "--") == 0) {
      options_ended = true;
    } else if (!options_ended && std::strcmp(argument, "--help") == 0) {
      command.action = CommandLine::Action::show_help;
      return command;
    } else if (!options_ended && std::strcmp(argument, "--version") == 0) {
      command.action = CommandLine::Action::show_version;
      return command;
    } else if (!options_ended && argument[0] == '-' && argument[1] != 0) {
      command.action = CommandLine::Action::usage_error;
      command.problem = std::string("unknown option ") + argument;
      return command;
    } else {
      command.disks.push_back(argument);
    }
  }
  if (command.disks.size() > static_cast<std::size_t>(host_floppy_units)) {
    command.action = CommandLine::Action::usage_error;
    command.problem = "at most four disks, one for each floppy unit";
  }
  return command;
}

}  // namespace platform
