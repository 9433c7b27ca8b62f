// rupotxt on Windows: the same system, dialogue and batch faces as on the POSIX host, put together here over the
// Windows host. The command line comes in UTF-16 and every name goes on as UTF-8; the console shows UTF-8 through
// the wide API, with its VT sequences where Windows has them; a pipe or a file gets the program's bytes exactly.

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/open_disk.h"
#include "batch/batch_run.h"
#include "batch/table_check.h"
#include "driver/program.h"
#include "encoding/pc98_console_renderer.h"
#include "images/merged_floppy.h"
#include "images/unit_disk_bios.h"
#include "platform/exit_status.h"
#include "platform/host_clock.h"
#include "windows/board_system.h"
#include "windows/host_paths.h"
#include "windows/host_console.h"
#include "windows/host_files.h"
#include "windows/host_folders.h"

namespace {

using encoding::TerminalCodeset;

// The host as the whole run sees it.
struct Host {
  platform::ConsoleGuard console;
  platform::HostFileSystem files;
  platform::HostTermination termination{files, console};
  platform::HostClock clock;
  platform::HostPaths paths;
  app::DiskNameOpener each_disk{paths, [] { return std::make_unique<platform::HostBoardSystem>(); }};
  images::UnitDiskBios disk_bios;
  platform::HandleSink out{platform::StandardStream::output};
  platform::HandleSink err{platform::StandardStream::error};
};

batch::StreamText stream_text(const platform::HandleSink& sink) {
  batch::StreamText text;
  text.terminal = sink.is_console();
  text.codeset = TerminalCodeset::utf8;
  return text;
}

[[noreturn]] void end_after_output(Host& host, int status) {
  std::fflush(stdout);
  if (host.out.first_error() == EPIPE) host.termination.end_program(exit_status::reader_gone);
  if (host.out.first_error() != 0) {
    const std::string line =
        std::string("rupotxt: cannot write the standard output: ") + std::strerror(host.out.first_error()) + "\n";
    host.err.emit(line.data(), line.size());
    host.termination.end_program(exit_status::output_not_written);
  }
  host.termination.end_program(status);
}

images::DiskOpener& disk_opener(Host& host, const app::CommandLine& command,
                                std::unique_ptr<images::MergingOpener>& merging) {
  if (!command.merge) return host.each_disk;
  merging = std::make_unique<images::MergingOpener>(host.each_disk, command.merged_reads, command.rebuild);
  return *merging;
}

[[noreturn]] void run_batch(Host& host, const app::CommandLine& command, driver::Program& program) {
  platform::HostFolders folders;
  std::unique_ptr<images::MergingOpener> merging;
  using Action = app::CommandLine::Action;
  const bool reporting = command.action == Action::report_disks;
  batch::BatchRun run(
      program, host.disk_bios,
      {reporting ? host.each_disk : disk_opener(host, command, merging), folders, host.out, host.err, host.clock});
  const batch::StreamText out_text = stream_text(host.out);
  const batch::StreamText err_text = stream_text(host.err);
  if (command.action == Action::list_documents)
    end_after_output(host, run.list_documents(command.disks, command.json, out_text, err_text));
  if (command.action == Action::save_image)
    host.termination.end_program(run.save_image(command.disks[0], command.saved_image, err_text));
  if (command.action == Action::map_damage)
    end_after_output(host, run.map_damage(command.disks[0], command.json, err_text));
  batch::ExportOptions options = app::export_options(command);
  options.file_names = TerminalCodeset::utf8;  // Windows' own names are Unicode
  options.show_progress = err_text.terminal && host.console.vt_error();
  std::vector<std::uint8_t> table;
  std::string why;
  if (platform::read_whole_file(options.table, 1 << 20, table, why)) {
    options.table_sha256 = platform::sha256_of(table.data(), table.size());
    for (const std::string& problem :
         batch::table_problems(std::string(table.begin(), table.end()), err_text.path(options.table))) {
      const std::string line = "rupotxt: " + problem + "\n";
      host.err.emit(line.data(), line.size());
    }
  }
  options.date = platform::utc_date_now();
  options.sha256 = [](const std::string& bytes) {
    return platform::sha256_of(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  };
  for (const std::string& name : command.names) {
    char system_name[64];
    encoding::utf8_line_to_cp932(name.c_str(), system_name, sizeof system_name);
    options.names.push_back(system_name);
  }
  if (command.action == Action::cat_document)
    end_after_output(host, run.cat_document(command.disks[0], command.cat_document, options, err_text));
  if (command.action == Action::recover_documents)
    host.termination.end_program(run.recover_documents(command.disks[0], options, err_text));
  if (reporting) {
    host.termination.end_program(
        run.report_disks(command.merge ? command.merged_reads : command.disks, command.merge, options, err_text));
  }
  end_after_output(host, run.export_documents(command.disks, options, err_text));
}

[[noreturn]] void run_dialogue(Host& host, const app::CommandLine& command, driver::Program& program,
                               const char* table_name) {
  std::unique_ptr<images::FloppyUnit> floppies[images::floppy_units];
  const batch::StreamText err = stream_text(host.err);
  // A floppy read as it turns reads first and hardest what its documents need.
  const auto follow_documents = [&program](images::FloppyUnit& floppy) {
    floppy.follow_documents(
        [&program](images::FloppyUnit& read_so_far) { return batch::documents_needs(program, read_so_far); });
  };
  if (command.disks.empty()) {
    // Today's floppy drive is a flux board: one plugged in serves as unit 0.
    if (!platform::HostBoardSystem().plugged_in_boards().empty()) {
      floppies[0] = batch::open_and_report(host.each_disk, "gw", err, host.err);
      if (!floppies[0]) host.termination.end_program(exit_status::disk_not_opened);
      follow_documents(*floppies[0]);
      host.disk_bios.attach(0, floppies[0].get());
    } else {
      host.termination.say_at_end(exit_status::no_document_floppy,
                                  "rupotxt: name an image of the floppy, for example: rupotxt disk.imd, or plug in "
                                  "a Greaseweazle board (rupotxt --help tells the formats)\r\n");
    }
  }
  std::unique_ptr<images::MergingOpener> merging;
  images::DiskOpener& opener = disk_opener(host, command, merging);
  for (std::size_t unit = 0; unit < command.disks.size(); ++unit) {
    if (command.disks[unit].empty()) continue;
    floppies[unit] = batch::open_and_report(opener, command.disks[unit], err, host.err);
    if (!floppies[unit]) host.termination.end_program(exit_status::disk_not_opened);
    follow_documents(*floppies[unit]);
    host.disk_bios.attach(static_cast<int>(unit), floppies[unit].get());
  }
  if (const int error = host.files.read_error(table_name)) {
    const std::string line = std::string("rupotxt: ") + err.path(table_name) + " cannot be read (" +
                             std::strerror(error) +
                             "): the first conversion would end the program; create it (it may be empty), or name "
                             "another with --table\n";
    host.err.emit(line.data(), line.size());
  }
  program.run();
}

}  // namespace

int main() {
  Host host;
  platform::end_at_interrupt(host.termination);
  // Windows' shells leave a disk's wildcards (*.d88) to the program.
  const std::vector<std::string> arguments =
      app::with_disk_patterns_expanded(platform::command_line_arguments(), platform::files_matching);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  const app::CommandLine command = app::parse_command_line(static_cast<int>(argv.size()), argv.data());
  using Action = app::CommandLine::Action;
  if (!command.runs_the_program()) {
    if (command.action == Action::usage_error) {
      const std::string text = "rupotxt: " + command.problem + "\n" + app::usage_text();
      host.err.emit(text.data(), text.size());
      host.termination.end_program(exit_status::wrong_command_line);
    }
    const std::string text = command.action == Action::show_help ? app::help_text() : app::version_text;
    host.out.emit(text.data(), text.size());
    end_after_output(host, exit_status::success);
  }
  host.each_disk.board = {command.board, command.capture,
                          [&host] { host.termination.fail_at_end(exit_status::output_not_created); }};
  // --no-rebuild holds for every read: a file, a board's, each of a merge.
  host.each_disk.rebuild = host.each_disk.board.options.rebuild = command.rebuild;
  if (command.action == Action::show_board) {
    std::string said;
    platform::HostBoardSystem boards_here;
    const bool spoken = boards::describe_board(command.disks[0], host.each_disk.board, boards_here, said);
    (spoken ? host.out : host.err).emit(said.data(), said.size());
    end_after_output(host, spoken ? exit_status::success : exit_status::disk_not_opened);
  }
  // On a console the PC-9801 console is played: through its VT sequences where it takes them, through its own
  // calls where not. Off a console its bytes go out as they are.
  const bool rendered = host.out.is_console();
  if (rendered) host.console.set_farewell(encoding::Pc98ConsoleRenderer::farewell);
  platform::LegacyConsoleSink legacy_console(host.out);
  encoding::Pc98ConsoleRenderer renderer(host.console.vt_output() ? static_cast<encoding::ConsoleSink&>(host.out)
                                                                  : legacy_console);
  platform::HostConsole console(host.console, rendered ? static_cast<encoding::ConsoleSink&>(renderer) : host.out,
                                rendered ? &host.out : nullptr);
  platform::HostErrorReport errors;
  platform::Platform platform{host.disk_bios, console, host.clock, host.files, errors, host.termination};
  const char* table_name = command.code_table.empty() ? convert::code_table_file_name : command.code_table.c_str();
  if (!command.code_table.empty()) host.files.redirect(table_name, command.code_table);
  host.files.set_text_form(command.encoding, command.newline);
  driver::Program program(platform, table_name);
  try {
    if (command.action == Action::convert_interactively) run_dialogue(host, command, program, table_name);
    run_batch(host, command, program);
  } catch (const std::bad_alloc&) {
    const char line[] = "rupotxt: not enough memory for this disk\n";
    host.err.emit(line, sizeof line - 1);
    host.termination.end_program(exit_status::out_of_memory);
  }
}
