// rupotxt on Windows: the program of app/run.cpp over what only this host has. The command line comes in UTF-16
// and every name goes on as UTF-8; the console shows UTF-8 through the wide API, with its VT sequences where
// Windows has them; a pipe or a file gets the program's bytes exactly.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "encoding/cp932.h"
#include "encoding/host_termination.h"
#include "encoding/pc98_console_renderer.h"
#include "platform/host_clock.h"
#include "platform/thread_lane.h"
#include "windows/board_lines.h"
#include "windows/host_cleanup.h"
#include "windows/host_console.h"
#include "windows/host_files.h"
#include "windows/host_folders.h"
#include "windows/host_paths.h"
#include "windows/host_termination.h"
#include "windows/wide_text.h"

namespace {

using encoding::TerminalCodeset;

batch::StreamText stream_text(const windows::HandleSink& sink) {
  batch::StreamText text;
  text.terminal = sink.is_console();
  text.codeset = TerminalCodeset::utf8;
  return text;
}

// The dialogue's console: on a console the PC-9801 console is played, through its VT sequences where it takes
// them, through its own calls where not. Off a console its bytes go out as they are.
struct Console {
  Console(windows::ConsoleGuard& guard, windows::HandleSink& out)
      : rendered(out.is_console()),
        legacy_console(out),
        renderer(guard.vt_output() ? static_cast<encoding::ConsoleSink&>(out) : legacy_console),
        console(windows::host_console(guard, rendered ? static_cast<encoding::ConsoleSink&>(renderer) : out,
                                      rendered ? &out : nullptr)) {}
  const bool rendered;
  windows::LegacyConsoleSink legacy_console;
  encoding::Pc98ConsoleRenderer renderer;
  const std::unique_ptr<platform::Console> console;
};

// What the Windows host has, made before the host that is given it.
struct WindowsParts {
  windows::ConsoleGuard guard_;
  windows::HostFileSystem files_;
  encoding::HostTermination<windows::HostFileSystem> termination_{files_, guard_, windows::say_last,
                                                                  windows::exit_program};
  platform::HostClock clock_;
  const std::unique_ptr<images::DiskHost> paths_ = windows::host_paths();
  platform::FoldersOpenedBy folders_{windows::open_or_make_folder, windows::open_existing_folder};
  windows::HandleSink out_{windows::StandardStream::output};
  windows::HandleSink err_{windows::StandardStream::error};
  windows::HostErrorReport errors_;
  // Files are written and summed while the next document converts, and the next image is read meanwhile.
  platform::ThreadLane writing_;
  platform::ThreadLane summing_;
  platform::ThreadLane reading_;
  std::optional<Console> console_;
};

class WindowsHost final : private WindowsParts, public app::Host {
 public:
  WindowsHost()
      : app::Host({out_, err_, termination_, *paths_, folders_, clock_, writing_, summing_, reading_,
                   windows::board_lines, windows::utc_date_now, windows::local_calendar}) {
    windows::end_at_interrupt(termination_);
  }

  batch::StreamText out_text() override { return stream_text(out_); }
  batch::StreamText err_text() override { return stream_text(err_); }
  int output_error() override {
    std::fflush(stdout);
    return out_.first_error();
  }

  platform::Platform platform(platform::DiskBios& disks, const app::CommandLine& command) override {
    if (out_.is_console()) guard_.set_farewell(encoding::Pc98ConsoleRenderer::farewell);
    console_.emplace(guard_, out_);
    files_.set_text_form(command.encoding, command.newline);
    return {disks, *console_->console, clock_, files_, errors_, termination_};
  }
  std::string no_drive_words() override {
    return "rupotxt: name an image of the floppy, for example: rupotxt disk.imd, or plug in a Greaseweazle board "
           "(rupotxt --help tells the formats)\r\n";
  }
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& why) override {
    return windows::read_whole_file(path, most_bytes, bytes, why);
  }
  // Typed in UTF-16, made UTF-8 with the command line.
  std::string system_name(const std::string& typed) override {
    char name[64];
    encoding::utf8_line_to_cp932(typed.c_str(), name, sizeof name);
    return name;
  }
  // Windows' own names are Unicode.
  TerminalCodeset file_names() override { return TerminalCodeset::utf8; }
  bool progress_shown() override { return err_.is_console() && guard_.vt_error(); }
  // The console's farewell is set with the console itself; its line editing is Windows' own.
  void batch_begins() override {}
  void dialogue_begins() override {}
};

}  // namespace

int main() {
  WindowsHost host;
  // Windows' shells leave a disk's wildcards (*.d88) to the program.
  const std::vector<std::string> arguments =
      app::with_disk_patterns_expanded(windows::command_line_arguments(), windows::files_matching);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  app::run(host, app::parse_command_line(static_cast<int>(argv.size()), argv.data()));
}
