// rupotxt: the system on a POSIX host. The command line puts disks into
// the floppy units, and everything else is the program's own dialogue; or
// it asks for the list or the export of whole disks without one.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "batch/batch_run.h"
#include "driver/program.h"
#include "platform/disk_image.h"
#include "platform/host_clock.h"
#include "platform/host_command_line.h"
#include "platform/host_console.h"
#include "platform/host_disk_bios.h"
#include "platform/host_files.h"
#include "platform/host_locale.h"
#include "platform/host_terminal.h"
#include "platform/host_termination.h"
#include "platform/pc98_console_renderer.h"

int main(int argc, char** argv) {
  const bool utf8_host = platform::host_locale_is_utf8();
  platform::TerminalGuard terminal;
  platform::Utf8FileNames utf8_file_names;
  platform::HostFileSystem files(utf8_host ? &utf8_file_names : nullptr);
  platform::HostTermination termination(files, terminal);

  const platform::CommandLine command = platform::parse_command_line(argc, argv);
  switch (command.action) {
    case platform::CommandLine::Action::show_help:
      std::fputs(platform::help_text, stdout);
      termination.end_program(0);
    case platform::CommandLine::Action::show_version:
      std::fputs(platform::version_text, stdout);
      termination.end_program(0);
    case platform::CommandLine::Action::usage_error:
      std::fprintf(stderr, "rupotxt: %s\n%s", command.problem.c_str(), platform::usage_text);
      termination.end_program(64);
    case platform::CommandLine::Action::convert_interactively:
    case platform::CommandLine::Action::list_documents:
    case platform::CommandLine::Action::export_documents:
      break;
  }

  platform::HostDiskBios disk_bios;
  // On a UTF-8 terminal the PC-9801 console is played; elsewhere its bytes go out as they are.
  platform::DescriptorSink standard_output(STDOUT_FILENO);
  platform::Pc98ConsoleRenderer renderer(standard_output);
  const bool render = utf8_host && isatty(STDOUT_FILENO);
  platform::Utf8TypedLines typed_lines;
  const bool transcode_typing = utf8_host && terminal.input_is_terminal();
  platform::HostConsole console(terminal, render ? static_cast<platform::ConsoleSink&>(renderer) : standard_output,
                                transcode_typing ? &typed_lines : nullptr);
  platform::HostClock clock;
  platform::HostErrorReport errors;
  platform::Platform host{disk_bios, console, clock, files, errors, termination};
  // Allocated once, for the whole run: every buffer and table of the system.
  driver::Program program(host);

  if (command.action != platform::CommandLine::Action::convert_interactively) {
    if (!command.code_table.empty()) files.redirect(convert::code_table_file_name, command.code_table);
    batch::BatchRun run(program, disk_bios);
    if (command.action == platform::CommandLine::Action::list_documents) {
      termination.end_program(run.list_documents(command.disks[0], command.json,
                                                 {isatty(STDOUT_FILENO) != 0 && !utf8_host}));
    }
    batch::ExportOptions options;
    options.directory = command.export_directory;
    options.encoding = command.encoding == platform::CommandLine::Encoding::utf8 ? batch::Encoding::utf8
                                                                                  : batch::Encoding::shift_jis;
    options.newline = command.newline == platform::CommandLine::Newline::lf ? batch::Newline::lf : batch::Newline::crlf;
    options.utf8_file_names = utf8_host;
    termination.end_program(run.export_documents(command.disks, options, {isatty(STDERR_FILENO) != 0 && !utf8_host}));
  }

  std::unique_ptr<platform::FloppyUnit> floppies[platform::host_floppy_units];
  // Without disks named, the units are the host's own floppy drives, as on the original machine.
  if (command.disks.empty()) {
    for (int unit = 0; unit < platform::host_floppy_units; ++unit) {
      floppies[unit] = platform::open_host_drive(unit);
      disk_bios.attach(unit, floppies[unit].get());
    }
  }
  for (std::size_t unit = 0; unit < command.disks.size(); ++unit) {
    const std::string& path = command.disks[unit];
    if (path.empty()) continue;
    std::string reason;
    std::string note;
    floppies[unit] = platform::open_disk(path, reason, note);
    if (!floppies[unit]) {
      std::fprintf(stderr, "rupotxt: %s: %s\n", path.c_str(), reason.c_str());
      termination.end_program(66);
    }
    if (!note.empty()) std::fprintf(stderr, "rupotxt: %s: %s\n", path.c_str(), note.c_str());
    disk_bios.attach(static_cast<int>(unit), floppies[unit].get());
  }
  if (render) terminal.set_farewell(platform::Pc98ConsoleRenderer::farewell);
  if (transcode_typing) terminal.use_utf8_line_editing();
  program.run();
}
