// rupotxt: the system on a POSIX host. The command line puts disks into
// the floppy units, and everything else is the program's own dialogue; or
// it asks for the list or the export of whole disks without one.
#include <unistd.h>

#include <cstdio>
#include <cstring>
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
#include "platform/host_folders.h"
#include "platform/host_locale.h"
#include "platform/host_terminal.h"
#include "platform/host_termination.h"
#include "platform/pc98_console_renderer.h"
#include "platform/terminal_text.h"

namespace {

constexpr int wrong_command_line = 64;
constexpr int disk_not_opened = 66;
constexpr int output_not_written = 74;

// How text from a floppy or the command line goes to one of the standard streams.
batch::StreamText stream_text(int descriptor, platform::TerminalCodeset codeset) {
  batch::StreamText text;
  text.terminal = isatty(descriptor) != 0;
  // Off a terminal, names are UTF-8 text; on one, text of its own character set.
  text.codeset = text.terminal ? codeset : platform::TerminalCodeset::utf8;
  return text;
}

// Ends a face that wrote its result to standard output: a result that did not arrive is an error.
[[noreturn]] void end_after_output(platform::HostTermination& termination, int status) {
  int error = 0;
  if (!platform::standard_output_written(error)) {
    std::fprintf(stderr, "rupotxt: cannot write the standard output: %s\n", std::strerror(error));
    termination.end_program(output_not_written);
  }
  termination.end_program(status);
}

[[noreturn]] void run_batch(const platform::CommandLine& command, driver::Program& program,
                            platform::HostDiskBios& disk_bios, platform::HostTermination& termination,
                            platform::TerminalGuard& terminal, platform::TerminalCodeset codeset) {
  // Whatever a report writes, a terminal it went to is put back as it was.
  if (isatty(STDERR_FILENO)) terminal.set_farewell(platform::Pc98ConsoleRenderer::farewell, STDERR_FILENO);
  if (isatty(STDOUT_FILENO)) terminal.set_farewell(platform::Pc98ConsoleRenderer::farewell, STDOUT_FILENO);
  platform::HostFolders folders;
  batch::BatchRun run(program, disk_bios, folders);
  const batch::StreamText out = stream_text(STDOUT_FILENO, codeset);
  const batch::StreamText err = stream_text(STDERR_FILENO, codeset);
  if (command.action == platform::CommandLine::Action::list_documents) {
    end_after_output(termination, run.list_documents(command.disks[0], command.json, out, err));
  }
  batch::ExportOptions options;
  options.directory = command.export_directory;
  options.encoding = command.encoding == platform::CommandLine::Encoding::utf8 ? batch::Encoding::utf8
                                                                                : batch::Encoding::shift_jis;
  options.newline = command.newline == platform::CommandLine::Newline::lf ? batch::Newline::lf : batch::Newline::crlf;
  options.utf8_file_names = codeset == platform::TerminalCodeset::utf8;
  options.show_progress = err.terminal;
  termination.end_program(run.export_documents(command.disks, options, err));
}

}  // namespace

int main(int argc, char** argv) {
  const platform::TerminalCodeset codeset = platform::host_codeset();
  const bool utf8_host = codeset == platform::TerminalCodeset::utf8;
  platform::TerminalGuard terminal;
  platform::Utf8FileNames utf8_file_names;
  platform::HostFileSystem files(utf8_host ? &utf8_file_names : nullptr);
  platform::HostTermination termination(files, terminal);

  const platform::CommandLine command = platform::parse_command_line(argc, argv);
  switch (command.action) {
    case platform::CommandLine::Action::show_help:
      std::fputs(platform::help_text, stdout);
      end_after_output(termination, 0);
    case platform::CommandLine::Action::show_version:
      std::fputs(platform::version_text, stdout);
      end_after_output(termination, 0);
    case platform::CommandLine::Action::usage_error:
      std::fprintf(stderr, "rupotxt: %s\n%s", command.problem.c_str(), platform::usage_text);
      termination.end_program(wrong_command_line);
    case platform::CommandLine::Action::convert_interactively:
    case platform::CommandLine::Action::list_documents:
    case platform::CommandLine::Action::export_documents:
      break;
  }

  platform::HostDiskBios disk_bios;
  // On a UTF-8 terminal the PC-9801 console is played; elsewhere its bytes go out as they are.
  // On any terminal, names are shown and never obeyed.
  const bool on_terminal = isatty(STDOUT_FILENO) != 0;
  platform::DescriptorSink standard_output(STDOUT_FILENO);
  platform::Pc98ConsoleRenderer renderer(standard_output);
  const bool render = utf8_host && on_terminal;
  const platform::InertNames inert_names{standard_output, codeset};
  platform::Utf8TypedLines typed_lines;
  const bool transcode_typing = utf8_host && terminal.input_is_terminal();
  platform::HostConsole console(terminal, render ? static_cast<platform::ConsoleSink&>(renderer) : standard_output,
                                on_terminal ? &inert_names : nullptr, transcode_typing ? &typed_lines : nullptr);
  platform::HostClock clock;
  platform::HostErrorReport errors(isatty(STDERR_FILENO) ? &codeset : nullptr);
  platform::Platform host{disk_bios, console, clock, files, errors, termination};
  // A table the user named is opened by its own name, untranslated, and named so in the messages.
  const char* table_name = convert::code_table_file_name;
  if (!command.code_table.empty()) {
    table_name = command.code_table.c_str();
    files.redirect(table_name, command.code_table);
  }
  // Allocated once, for the whole run: every buffer and table of the system.
  driver::Program program(host, table_name);

  if (command.action != platform::CommandLine::Action::convert_interactively) {
    run_batch(command, program, disk_bios, termination, terminal, codeset);
  }

  const batch::StreamText err = stream_text(STDERR_FILENO, codeset);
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
      std::fprintf(stderr, "rupotxt: %s: %s\n", err.path(path).c_str(), reason.c_str());
      termination.end_program(disk_not_opened);
    }
    if (!note.empty()) std::fprintf(stderr, "rupotxt: %s: %s\n", err.path(path).c_str(), note.c_str());
    disk_bios.attach(static_cast<int>(unit), floppies[unit].get());
  }
  if (on_terminal) terminal.set_farewell(platform::Pc98ConsoleRenderer::farewell, STDOUT_FILENO);
  if (transcode_typing) terminal.use_utf8_line_editing();
  program.run();
}
