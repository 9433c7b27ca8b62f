// rupotxt: the system on a POSIX host. The command line puts disks into
// the floppy units, and everything else is the program's own dialogue; or
// it asks for the list or the export of whole disks without one. main is
// where the host, the system and the batch face are put together.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/command_line.h"
#include "app/open_disk.h"
#include "batch/batch_run.h"
#include "batch/table_check.h"
#include "driver/program.h"
#include "encoding/cp932.h"
#include "encoding/pc98_console_renderer.h"
#include "encoding/terminal_text.h"
#include "images/merged_floppy.h"
#include "images/unit_disk_bios.h"
#include "platform/exit_status.h"
#include "platform/host_clock.h"
#include "posix/board_system.h"
#include "posix/host_paths.h"
#include "posix/host_console.h"
#include "posix/host_files.h"
#include "posix/host_folders.h"
#include "posix/host_locale.h"
#include "posix/host_terminal.h"
#include "posix/host_termination.h"

namespace {

using encoding::TerminalCodeset;

// The host as the whole run sees it: locale, terminal, files, termination.
struct Host {
  std::string locale_not_installed;
  const TerminalCodeset codeset = platform::host_codeset(&locale_not_installed);
  const bool utf8 = codeset == TerminalCodeset::utf8;
  const bool euc_jp = codeset == TerminalCodeset::euc_jp;
  platform::TerminalGuard terminal;
  platform::LocaleFileNames file_names{codeset};
  platform::HostFileSystem files{utf8 || euc_jp ? &file_names : nullptr};
  platform::HostTermination termination{files, terminal};
  platform::HostClock clock;
  platform::HostPaths paths;
  app::DiskNameOpener each_disk{paths, [] { return std::make_unique<platform::HostBoardSystem>(); }};
  images::UnitDiskBios disk_bios;
};

// The opener of the disks the command line names: one by one, or all its reads as one floppy.
images::DiskOpener& disk_opener(Host& host, const app::CommandLine& command,
                                std::unique_ptr<images::MergingOpener>& merging) {
  if (!command.merge) return host.each_disk;
  merging = std::make_unique<images::MergingOpener>(host.each_disk, command.merged_reads, command.rebuild);
  return *merging;
}

// How text from a floppy or the command line goes to one of the standard streams.
batch::StreamText stream_text(int descriptor, TerminalCodeset codeset) {
  batch::StreamText text;
  text.terminal = platform::is_terminal(descriptor);
  // Off a terminal, names are UTF-8 text; on one, text of its own character set.
  text.codeset = text.terminal ? codeset : TerminalCodeset::utf8;
  return text;
}

// Ends a face that wrote its result to standard output: a result that did not arrive is an error.
[[noreturn]] void end_after_output(Host& host, int status) {
  int error = 0;
  if (!platform::standard_output_written(error)) {
    // A reader that closed the pipe (| head) took what it wanted: ended quietly, with the status a shell gives a
    // program SIGPIPE ended, as cat ends.
    if (error == EPIPE) host.termination.end_program(exit_status::reader_gone);
    std::fprintf(stderr, "rupotxt: cannot write the standard output: %s\n", std::strerror(error));
    host.termination.end_program(exit_status::output_not_written);
  }
  host.termination.end_program(status);
}

[[noreturn]] void show_information(Host& host, const app::CommandLine& command) {
  using Action = app::CommandLine::Action;
  if (command.action == Action::usage_error) {
    std::fprintf(stderr, "rupotxt: %s\n%s", command.problem.c_str(), app::usage_text().c_str());
    host.termination.end_program(exit_status::wrong_command_line);
  }
  const std::string text = command.action == Action::show_help ? app::help_text() : app::version_text;
  platform::StreamSink(stdout).emit(text.data(), text.size());
  end_after_output(host, exit_status::success);
}

[[noreturn]] void run_batch(Host& host, const app::CommandLine& command, driver::Program& program) {
  // Whatever a report writes, a terminal it went to is put back as it was.
  if (platform::is_terminal(platform::standard_error))
    host.terminal.set_farewell(encoding::Pc98ConsoleRenderer::farewell, platform::standard_error);
  if (platform::is_terminal(platform::standard_output))
    host.terminal.set_farewell(encoding::Pc98ConsoleRenderer::farewell, platform::standard_output);
  platform::HostFolders folders;
  platform::StreamSink out(stdout);
  platform::StreamSink err(stderr);
  std::unique_ptr<images::MergingOpener> merging;
  // The report opens each read itself, to show each beside them all together.
  const bool reporting = command.action == app::CommandLine::Action::report_disks;
  batch::BatchRun run(
      program, host.disk_bios,
      {reporting ? host.each_disk : disk_opener(host, command, merging), folders, out, err, host.clock});
  const batch::StreamText out_text = stream_text(platform::standard_output, host.codeset);
  const batch::StreamText err_text = stream_text(platform::standard_error, host.codeset);
  if (command.action == app::CommandLine::Action::list_documents) {
    end_after_output(host, run.list_documents(command.disks, command.json, out_text, err_text));
  }
  if (command.action == app::CommandLine::Action::save_image) {
    host.termination.end_program(run.save_image(command.disks[0], command.saved_image, err_text));
  }
  if (command.action == app::CommandLine::Action::map_damage) {
    end_after_output(host, run.map_damage(command.disks[0], command.json, err_text));
  }
  batch::ExportOptions options = app::export_options(command);
  options.file_names = host.codeset;
  options.show_progress = err_text.terminal;
  // The faces that convert tell what the code table holds that the loader takes without a word; the export
  // records it.
  std::vector<std::uint8_t> table;
  std::string why;
  if (platform::read_whole_file(options.table, 1 << 20, true, table, why)) {
    options.table_sha256 = platform::sha256_of(table.data(), table.size());
    const std::string shown = err_text.path(options.table);
    for (const std::string& problem : batch::table_problems(std::string(table.begin(), table.end()), shown))
      std::fprintf(stderr, "rupotxt: %s\n", problem.c_str());
  }
  options.date = platform::utc_date_now();
  options.sha256 = [](const std::string& bytes) {
    return platform::sha256_of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  // Names as typed, in the system's Shift_JIS, to be compared with the directory's.
  for (const std::string& name : command.names) {
    char system_name[64];
    if (host.utf8) {
      encoding::utf8_line_to_cp932(name.c_str(), system_name, sizeof system_name);
    } else if (host.euc_jp) {
      platform::EucJpTypedLines().to_system(name.c_str(), system_name, sizeof system_name);
    } else {
      std::snprintf(system_name, sizeof system_name, "%s", name.c_str());
    }
    options.names.push_back(system_name);
  }
  if (command.action == app::CommandLine::Action::cat_document) {
    end_after_output(host, run.cat_document(command.disks[0], command.cat_document, options, err_text));
  }
  if (command.action == app::CommandLine::Action::recover_documents) {
    host.termination.end_program(run.recover_documents(command.disks[0], options, err_text));
  }
  if (reporting) {
    host.termination.end_program(
        run.report_disks(command.merge ? command.merged_reads : command.disks, command.merge, options, err_text));
  }
  end_after_output(host, run.export_documents(command.disks, options, err_text));
}

// Puts the named disks into units 0 to 3, or the host's own drives when none is named.
void insert_disks(Host& host, const app::CommandLine& command, driver::Program& program,
                  std::unique_ptr<images::FloppyUnit> (&floppies)[images::floppy_units]) {
  // A floppy read as it turns reads first and hardest what its documents need.
  const auto follow_documents = [&program](images::FloppyUnit& floppy) {
    floppy.follow_documents(
        [&program](images::FloppyUnit& read_so_far) { return batch::documents_needs(program, read_so_far); });
  };
  const batch::StreamText err = stream_text(platform::standard_error, host.codeset);
  if (command.disks.empty()) {
    // As on the original machine: the floppy goes into a drive of the PC.
    bool any_drive = false;
    for (int unit = 0; unit < images::floppy_units; ++unit) {
      floppies[unit] = host.paths.own_drive(unit);
      host.disk_bios.attach(unit, floppies[unit].get());
      any_drive = any_drive || floppies[unit] != nullptr;
    }
    // Today's floppy drive is a flux board: one plugged in serves as unit 0.
    if (!any_drive && !platform::HostBoardSystem().plugged_in_boards().empty()) {
      platform::StreamSink reports(stderr);
      floppies[0] = batch::open_and_report(host.each_disk, "gw", err, reports);
      if (!floppies[0]) host.termination.end_program(exit_status::disk_not_opened);
      follow_documents(*floppies[0]);
      host.disk_bios.attach(0, floppies[0].get());
      return;
    }
    if (!any_drive) {
      host.termination.say_at_end(exit_status::no_document_floppy,
                                  "rupotxt: this machine has no floppy drive (/dev/fd0 to /dev/fd3): name an image "
                                  "of the floppy, for example: rupotxt disk.imd (see rupotxt --help)\n");
    }
    return;
  }
  platform::StreamSink reports(stderr);
  std::unique_ptr<images::MergingOpener> merging;
  images::DiskOpener& opener = disk_opener(host, command, merging);
  for (std::size_t unit = 0; unit < command.disks.size(); ++unit) {
    if (command.disks[unit].empty()) continue;
    floppies[unit] = batch::open_and_report(opener, command.disks[unit], err, reports);
    if (!floppies[unit]) host.termination.end_program(exit_status::disk_not_opened);
    follow_documents(*floppies[unit]);
    host.disk_bios.attach(static_cast<int>(unit), floppies[unit].get());
  }
}

[[noreturn]] void run_dialogue(Host& host, const app::CommandLine& command, driver::Program& program,
                               const char* table_name) {
  std::unique_ptr<images::FloppyUnit> floppies[images::floppy_units];
  insert_disks(host, command, program, floppies);
  // The dialogue meets the code table only at its first conversion: a missing one is said now.
  if (const int error = host.files.read_error(table_name)) {
    const batch::StreamText err = stream_text(platform::standard_error, host.codeset);
    std::fprintf(stderr,
                 "rupotxt: %s cannot be read (%s): the first conversion would end the program; create it "
                 "(it may be empty), or name another with --table\n",
                 err.path(table_name).c_str(), std::strerror(error));
  }
  if (platform::is_terminal(platform::standard_output))
    host.terminal.set_farewell(encoding::Pc98ConsoleRenderer::farewell, platform::standard_output);
  if (host.utf8 && host.terminal.input_is_terminal()) host.terminal.use_utf8_line_editing();
  program.run();
}

}  // namespace

int main(int argc, char** argv) {
  Host host;
  const app::CommandLine command = app::parse_command_line(argc, argv);
  if (!command.runs_the_program()) show_information(host, command);
  host.each_disk.board = {command.board, command.capture,
                          [&host] { host.termination.fail_at_end(exit_status::output_not_created); }};
  // --no-rebuild holds for every read: a file, a board's, each of a merge.
  host.each_disk.rebuild = host.each_disk.board.options.rebuild = command.rebuild;
  if (command.action == app::CommandLine::Action::show_board) {
    std::string said;
    platform::HostBoardSystem boards_here;
    const bool spoken = boards::describe_board(command.disks[0], host.each_disk.board, boards_here, said);
    platform::StreamSink(spoken ? stdout : stderr).emit(said.data(), said.size());
    end_after_output(host, spoken ? exit_status::success : exit_status::disk_not_opened);
  }

  // On a UTF-8 terminal the PC-9801 console is played, and on an EUC-JP one too, converted on the way
  // out; elsewhere its bytes go out as they are. On any terminal, names are shown and never obeyed.
  const bool on_terminal = platform::is_terminal(platform::standard_output);
  platform::DescriptorSink standard_output(platform::standard_output);
  platform::TerminalTranscoder euc_jp_output(standard_output, "EUC-JP");
  encoding::Pc98ConsoleRenderer renderer(host.euc_jp ? static_cast<encoding::ConsoleSink&>(euc_jp_output)
                                                     : standard_output);
  const platform::InertNames inert_names{standard_output, host.codeset};
  platform::Utf8TypedLines utf8_typing;
  platform::EucJpTypedLines euc_jp_typing;
  platform::LineTranscoder* typing = !host.terminal.input_is_terminal() ? nullptr
                                     : host.utf8   ? static_cast<platform::LineTranscoder*>(&utf8_typing)
                                     : host.euc_jp ? &euc_jp_typing
                                                   : nullptr;
  const bool rendered = (host.utf8 || host.euc_jp) && on_terminal;
  platform::HostConsole console(host.terminal,
                                rendered ? static_cast<encoding::ConsoleSink&>(renderer) : standard_output,
                                on_terminal ? &inert_names : nullptr, typing);
  if (!host.locale_not_installed.empty() && platform::is_terminal(platform::standard_error)) {
    std::fprintf(stderr, "rupotxt: the locale %s is not installed here: the terminal is taken to be %s\n",
                 encoding::inert_host_text(host.locale_not_installed, TerminalCodeset::other).c_str(),
                 host.utf8 ? "UTF-8" : "what its name says");
  }
  platform::HostErrorReport errors(platform::is_terminal(platform::standard_error) ? &host.codeset : nullptr);
  platform::Platform platform{host.disk_bios, console, host.clock, host.files, errors, host.termination};
  // A table the user named is opened by its own name, untranslated, and named so in the messages.
  const char* table_name = command.code_table.empty() ? convert::code_table_file_name : command.code_table.c_str();
  if (!command.code_table.empty()) host.files.redirect(table_name, command.code_table);
  host.files.set_text_form(command.encoding, command.newline);
  // Allocated once, for the whole run: every buffer and table of the system.
  driver::Program program(platform, table_name);

  // Memory that a damaged image asks for and the system does not have ends the run with a word, after the
  // unwinding has stopped a board's drive and closed what was open.
  try {
    if (command.action == app::CommandLine::Action::convert_interactively)
      run_dialogue(host, command, program, table_name);
    run_batch(host, command, program);
  } catch (const std::bad_alloc&) {
    std::fputs("rupotxt: not enough memory for this disk\n", stderr);
    host.termination.end_program(exit_status::out_of_memory);
  }
}
