#include "app/run.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "app/board_system.h"
#include "app/faces.h"
#include "app/open_disk.h"
#include "batch/table_check.h"
#include "driver/noted_console.h"
#include "driver/program.h"
#include "images/merged_floppy.h"
#include "images/unit_disk_bios.h"
#include "platform/code_table_source.h"
#include "platform/exit_status.h"

namespace app {
namespace {

// The code table a face that converts takes at most: more is no table (its sum is then not recorded).
constexpr std::size_t largest_table = 1 << 20;

void say(encoding::ConsoleSink& stream, const std::string& text) { stream.emit(text.data(), text.size()); }

// Ends a face that wrote its result to standard output: a result that did not arrive is an error.
[[noreturn]] void end_after_output(Host& host, int status) {
  const int error = host.output_error();
  // A reader that closed the pipe (| head) took what it wanted: ended quietly, with the status a shell gives a
  // program SIGPIPE ended, as cat ends.
  if (error == EPIPE) host.end(exit_status::reader_gone);
  if (error != 0) {
    say(host.err(), std::string("rupotxt: cannot write the standard output: ") + std::strerror(error) + "\n");
    host.end(exit_status::output_not_written);
  }
  host.end(status);
}

[[noreturn]] void show_information(Host& host, const CommandLine& command) {
  using Action = CommandLine::Action;
  if (command.action == Action::usage_error) {
    say(host.err(), "rupotxt: " + command.problem + "\n" + usage_text());
    host.end(exit_status::wrong_command_line);
  }
  say(host.out(), command.action == Action::show_help ? help_text() : std::string(version_text));
  end_after_output(host, exit_status::success);
}

// The state of one run of the program: the disks the command line names and the units they go into.
class Run {
 public:
  Run(Host& host, const CommandLine& command)
      : host_(host),
        command_(command),
        each_disk_(
            host.disks(), [&host] { return host.boards(); }, &host.reading()) {
    each_disk_.board = {command.board, command.capture, [&host] { host.fail_at_end(exit_status::output_not_created); },
                        [this](const std::string& line) { notes_.add(line); }};
    // --no-rebuild holds for every read: a file, a board's, each of a merge.
    each_disk_.rebuild = each_disk_.board.options.rebuild = command.rebuild;
  }

  [[noreturn]] void show_board() {
    std::string said;
    const bool spoken = boards::describe_board(command_.disks[0], each_disk_.board, *host_.boards(), said);
    say(spoken ? host_.out() : host_.err(), said);
    end_after_output(host_, spoken ? exit_status::success : exit_status::disk_not_opened);
  }

  [[noreturn]] void run_program() {
    const platform::Platform host_platform = host_.platform(disk_bios_, command_);
    // What the dialogue's screen wipes is said again below it.
    driver::NotedConsole noted_console(host_platform.console, notes_, host_platform.errors);
    platform::Platform platform{host_platform.disk_bios, noted_console,        host_platform.clock,
                                host_platform.files,     host_platform.errors, host_platform.termination};
    // A table the user named is opened by its own path, and named so in the messages.
    platform::CodeTableSource table(platform.files,
                                    command_.code_table.empty() ? convert::code_table_file_name : command_.code_table);
    // Allocated once, for the whole run: every buffer and table of the system.
    driver::Program program(platform, &table);
    // Memory that a damaged image asks for and the system does not have ends the run with a word, after the
    // unwinding has stopped a board's drive and closed what was open.
    try {
      if (command_.action == CommandLine::Action::convert_interactively) run_dialogue(program, table);
      run_batch(program, table);
    } catch (const std::bad_alloc&) {
      say(host_.err(), "rupotxt: not enough memory for this disk\n");
      host_.end(exit_status::out_of_memory);
    }
  }

 private:
  // The opener of the disks the command line names: one by one, or all its reads as one floppy.
  images::DiskOpener& disk_opener(bool reads_alone) {
    if (!command_.merge || reads_alone) return each_disk_;
    merging_ = std::make_unique<images::MergingOpener>(each_disk_, command_.merged_reads, command_.rebuild);
    return *merging_;
  }

  // A floppy read as it turns reads first and hardest what its documents need.
  void insert(int unit, std::unique_ptr<images::FloppyUnit>& floppy, driver::Program& program) {
    if (!floppy) host_.end(exit_status::disk_not_opened);
    floppy->follow_documents(
        [&program](images::FloppyUnit& read_so_far) { return batch::documents_needs(program, read_so_far); });
    disk_bios_.attach(unit, floppy.get());
  }

  // Puts the named disks into units 0 to 3, or the host's own drives when none is named.
  void insert_disks(driver::Program& program) {
    const batch::StreamText err = host_.err_text();
    if (command_.disks.empty()) {
      // As on the original machine: the floppy goes into a drive of the PC.
      bool any_drive = false;
      for (int unit = 0; unit < images::floppy_units; ++unit) {
        floppies_[unit] = host_.disks().own_drive(unit);
        disk_bios_.attach(unit, floppies_[unit].get());
        any_drive = any_drive || floppies_[unit] != nullptr;
      }
      if (any_drive) return;
      // Today's floppy drive is a flux board: one plugged in serves as unit 0.
      if (!host_.boards()->plugged_in_boards().empty()) {
        floppies_[0] = batch::open_and_report(each_disk_, "gw", {err, host_.err()});
        insert(0, floppies_[0], program);
        return;
      }
      host_.say_at_end(exit_status::no_document_floppy, host_.no_drive_words());
      return;
    }
    images::DiskOpener& opener = disk_opener(false);
    for (std::size_t unit = 0; unit < command_.disks.size(); ++unit) {
      if (command_.disks[unit].empty()) continue;
      floppies_[unit] = batch::open_and_report(opener, command_.disks[unit], {err, host_.err()});
      insert(static_cast<int>(unit), floppies_[unit], program);
    }
  }

  [[noreturn]] void run_dialogue(driver::Program& program, platform::CodeTableSource& table) {
    insert_disks(program);
    // The dialogue meets the code table only at its first conversion: a missing one is said now.
    if (const int error = table.read_error()) {
      say(host_.err(), "rupotxt: " + host_.err_text().path(table.name()) + " cannot be read (" + std::strerror(error) +
                           "): the first conversion would end the program; create it (it may be empty), or name "
                           "another with --table\n");
    }
    host_.dialogue_begins();
    program.run();
  }

  // What a face that converts takes besides the command line: the names' character set, the progress line, the
  // code table's sum and what it holds that the loader takes without a word, the date, the names as typed. A table
  // that is a regular file is read here once: the bytes summed are the bytes that convert, whatever becomes of the
  // file meanwhile. Any other (none, a folder, a pipe, a device) is left to the loader, which says what it meets.
  batch::ExportOptions converting_options(const batch::StreamText& err, platform::CodeTableSource& table_source) {
    batch::ExportOptions options = export_options(command_);
    options.file_names = host_.file_names();
    options.show_progress = host_.progress_shown();
    std::vector<std::uint8_t> table;
    std::string why;
    if (host_.read_file(table_source.name(), largest_table, table, why)) {
      options.table_sha256 = host_.disks().sha256(table.data(), table.size());
      std::string bytes(table.begin(), table.end());
      for (const std::string& problem : batch::table_problems(bytes, err.path(options.table)))
        say(host_.err(), "rupotxt: " + problem + "\n");
      table_source.hold(std::move(bytes));
    }
    options.date = host_.date();
    images::DiskHost& disks = host_.disks();
    options.sha256 = [&disks](const std::string& bytes) {
      return disks.sha256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    for (const std::string& name : command_.names) options.names.push_back(host_.system_name(name));
    return options;
  }

  [[noreturn]] void run_batch(driver::Program& program, platform::CodeTableSource& table) {
    const FaceRow* face = face_row(command_.action);
    if (face == nullptr) host_.end(exit_status::wrong_command_line);
    host_.batch_begins();
    batch::BatchRun run(program, disk_bios_,
                        {disk_opener(face->reads_alone), host_.folders(), host_.out(), host_.err(), host_.clock(),
                         &host_.writing(), &host_.summing()});
    const batch::StreamText out = host_.out_text();
    const batch::StreamText err = host_.err_text();
    const batch::ExportOptions options = face->converts ? converting_options(err, table) : batch::ExportOptions{};
    const int status = face->enter({run, command_, options, out, err});
    if (face->writes_output) end_after_output(host_, status);
    host_.end(status);
  }

  Host& host_;
  const CommandLine& command_;
  DiskNameOpener each_disk_;
  std::unique_ptr<images::MergingOpener> merging_;
  images::UnitDiskBios disk_bios_;
  std::unique_ptr<images::FloppyUnit> floppies_[images::floppy_units];
  driver::PendingNotes notes_;  // what the dialogue's screen wipes, said again below it
};

}  // namespace

std::unique_ptr<boards::BoardSystem> Host::boards() {
  const BoardFiles files{disks(), folders(),
                         [this](const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                                std::string& why) { return read_file(path, most_bytes, bytes, why); },
                         parts_.local_calendar};
  return board_system(files, parts_.boards());
}

void run(Host& host, const CommandLine& command) {
  if (!command.runs_the_program()) show_information(host, command);
  Run run(host, command);
  if (command.action == CommandLine::Action::show_board) run.show_board();
  run.run_program();
}

}  // namespace app
