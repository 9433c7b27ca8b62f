#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "batch/batch_run.h"
#include "boards/board_session.h"
#include "encoding/console_sink.h"
#include "encoding/terminal_text.h"
#include "images/disk_host.h"
#include "images/floppy_unit.h"
#include "platform/clock.h"
#include "platform/disk_bios.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "platform/termination.h"
#include "platform/work_lane.h"

// The program once, above its hosts: the command line's face run to its end on whatever the host is. A host is
// what it alone knows (its streams, its paths, its terminal, how its names are spelled), given here through one
// small interface in the program's own types; nothing of an operating system shows through it.
namespace app {

class Host {
 public:
  // What every host has as objects of the program's own types.
  struct Parts {
    // Standard output and error as the program writes them.
    encoding::ConsoleSink& out;
    encoding::ConsoleSink& err;
    // The end of the run: every file closed (one being written dropped), the streams written out, the terminal
    // as it was, and the low 8 bits of the status the exit code.
    platform::RunTermination& termination;
    // The disks: what a name is, a file's bytes, a folder's files, a SHA-256, the host's own drives.
    images::DiskHost& disks;
    platform::Folders& folders;
    platform::Clock& clock;
    // Work off the main thread: an export's files written, and summed, while the next document converts; the next
    // image read while a disk is worked on. A host without threads to spare does each task as it is given.
    platform::WorkLane& writing;
    platform::WorkLane& summing;
    platform::WorkLane& reading;
    // The lines of the flux boards and the terminal their reads are shown on, made for each read that names one
    // (the read keeps them).
    std::unique_ptr<boards::LinesAndTerminal> (*boards)();
    // The date and time now in UTC, as a record of files written says it: "2026-12-20T20:30:00Z".
    std::string (*date)();
    // The calendar of a time in the system's time zone, as a board's capture is named; false when it has none.
    bool (*local_calendar)(std::time_t time, std::tm& calendar);
  };
  explicit Host(const Parts& parts) : parts_(parts) {}
  virtual ~Host() = default;

  encoding::ConsoleSink& out() { return parts_.out; }
  encoding::ConsoleSink& err() { return parts_.err; }
  [[noreturn]] void end(int status) { parts_.termination.end_program(status); }
  // A line for standard error when the run ends with that status, after all it wrote.
  void say_at_end(int status, std::string line) { parts_.termination.say_at_end(status, std::move(line)); }
  // A failure the system does not see (a board's capture not kept): the run ends with that status, not 0.
  void fail_at_end(int status) { parts_.termination.fail_at_end(status); }
  images::DiskHost& disks() { return parts_.disks; }
  platform::Folders& folders() { return parts_.folders; }
  platform::Clock& clock() { return parts_.clock; }
  platform::WorkLane& writing() { return parts_.writing; }
  platform::WorkLane& summing() { return parts_.summing; }
  platform::WorkLane& reading() { return parts_.reading; }
  // A board plugged in serves as the floppy drive when no disk is named and the host has none.
  std::unique_ptr<boards::BoardSystem> boards();
  std::string date() { return parts_.date(); }

  // How text of a floppy or of the user is shown on standard output and error (never as controls).
  virtual batch::StreamText out_text() = 0;
  virtual batch::StreamText err_text() = 0;
  // Writes standard output out: why what was written to it did not all arrive (an errno number), 0 when it did.
  virtual int output_error() = 0;

  // What the system runs on: its console, files and error report, made when the program first runs (a host may
  // say then what the user should know of its terminal). The files are written in the command line's encoding
  // and line ends.
  virtual platform::Platform platform(platform::DiskBios& disks, const CommandLine& command) = 0;

  // What is said when no disk is named and neither a drive nor a board is there.
  virtual std::string no_drive_words() = 0;

  // A regular file's bytes, at most most_bytes of them (the code table, for its sum and its check); false with
  // why otherwise. A pipe or a device is never read here, so that the conversion finds it as it was.
  virtual bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                         std::string& why) = 0;
  // A name as typed on the command line, in the system's Shift_JIS, to be compared with a directory's.
  virtual std::string system_name(const std::string& typed) = 0;
  // How the host's own file names are spelled: UTF-8, EUC-JP, or (any other) the system's own Shift_JIS bytes.
  virtual encoding::TerminalCodeset file_names() = 0;
  // Whether a long run's progress line may be drawn on standard error.
  virtual bool progress_shown() = 0;

  // Just before a batch face's work, and before the dialogue's: what the host does to its terminal for them (the
  // PC-9801 console's farewell, the line editing of its character set).
  virtual void batch_begins() = 0;
  virtual void dialogue_begins() = 0;

 private:
  Parts parts_;
};

// Runs what the command line asks, on the host, to the end of the run.
[[noreturn]] void run(Host& host, const CommandLine& command);

}  // namespace app
