/*
 * Turns the arguments into a CommandLine and holds the texts for help, version and usage. The
 * parser prints nothing and does not exit: the caller acts on the action and, for a usage error,
 * shows the problem. Arguments are taken from left to right, and the first help, version or
 * unknown option ends the parse.
 */
#include "platform/host_command_line.h"

#include <cstring>

#include "platform/host_disk_bios.h"

namespace platform {

// The extern declaration in the header gives this constant external linkage; without it a const
// array would be private to this source file.
const char usage_text[] = "usage: rupotxt [DISK0 [DISK1 [DISK2 [DISK3]]]]\n";

// The first line repeats usage_text, so a change to the synopsis belongs in both. What it says of
// empty arguments and of four units rests on parse_command_line.
const char help_text[] =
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
    "A DISK is a disk image or a floppy drive:\n"
    "  D88 (.d88 .d77 .d98 .88d), raw images of 16 sectors of 256 bytes per\n"
    "  track (.img), ImageDisk (.imd), LDBS (.ldbs), TeleDisk (.td0),\n"
    "  CopyQM (.cqm), CPCEMU (.dsk, .edsk), APRIDISK, CFI;\n"
    "  /dev/fd0 to /dev/fd3, a drive on the PC's own floppy controller.\n"
    "USB floppy drives cannot read these disks: they read only the standard\n"
    "PC formats. Dump the disk with a flux reader (Greaseweazle, FluxEngine,\n"
    "KryoFlux) instead, and convert flux files (HFE, SCP, KryoFlux streams)\n"
    "to ImageDisk, for example:\n"
    "  gw read --diskdefs=wp.cfg --format=wp.2dd.ss disk.imd\n"
    "  gw convert --diskdefs=wp.cfg --format=wp.2dd.ss disk.scp disk.imd\n"
    "with wp.cfg describing 77 cylinders, 1 head, 16 sectors of 256 bytes,\n"
    "MFM at 250 kbps and 300 rpm (see the README).\n"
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
      // From here on a leading dash means nothing, so "-- -x.img" names the disk -x.img, and a
      // second "--" would itself be a disk.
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
      // Position decides the unit, so an empty argument is kept: a.d88 '' b.d88 fills units 0 and
      // 2. A lone "-" also counts as a disk name.
      command.disks.push_back(argument);
    }
  }
  // Counted after the loop, so five disks followed by --help still show the help.
  if (command.disks.size() > static_cast<std::size_t>(host_floppy_units)) {
    command.action = CommandLine::Action::usage_error;
    command.problem = "at most four disks, one for each floppy unit";
  }
  return command;
}

}  // namespace platform
