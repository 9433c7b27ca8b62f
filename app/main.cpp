// rupotxt on a POSIX host: the program of app/run.cpp over what only this host has, its locale's character set,
// its terminal and the PC-9801 console played on it.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/run.h"
#include "encoding/cp932.h"
#include "encoding/host_termination.h"
#include "encoding/pc98_console_renderer.h"
#include "encoding/terminal_text.h"
#include "platform/host_clock.h"
#include "platform/thread_lane.h"
#include "posix/board_lines.h"
#include "posix/host_console.h"
#include "posix/host_files.h"
#include "posix/host_folders.h"
#include "posix/host_locale.h"
#include "posix/host_paths.h"
#include "posix/host_terminal.h"
#include "posix/host_termination.h"

namespace {

using encoding::TerminalCodeset;

// How text from a floppy or the command line goes to one of the standard streams.
batch::StreamText stream_text(int descriptor, TerminalCodeset codeset) {
  batch::StreamText text;
  text.terminal = posix::is_terminal(descriptor);
  // Off a terminal, names are UTF-8 text; on one, text of its own character set.
  text.codeset = text.terminal ? codeset : TerminalCodeset::utf8;
  text.file_names = codeset;
  return text;
}

// The dialogue's console: on a UTF-8 terminal the PC-9801 console is played, and on an EUC-JP one too, converted
// on the way out; elsewhere its bytes go out as they are. On any terminal, names are shown and never obeyed.
struct Console {
  Console(posix::TerminalGuard& terminal, TerminalCodeset codeset)
      : utf8(codeset == TerminalCodeset::utf8),
        euc_jp(codeset == TerminalCodeset::euc_jp),
        on_terminal(posix::is_terminal(posix::standard_output)),
        inert_names{standard_output, codeset},
        console(posix::host_console(
            terminal, (utf8 || euc_jp) && on_terminal ? static_cast<encoding::ConsoleSink&>(renderer) : standard_output,
            on_terminal ? &inert_names : nullptr,
            !terminal.input_is_terminal() ? nullptr
            : utf8                        ? static_cast<posix::LineTranscoder*>(&utf8_typing)
            : euc_jp                      ? &euc_jp_typing
                                          : nullptr)) {}
  const bool utf8, euc_jp, on_terminal;
  posix::DescriptorSink standard_output{posix::standard_output};
  posix::TerminalTranscoder euc_jp_output{standard_output, "EUC-JP"};
  encoding::Pc98ConsoleRenderer renderer{euc_jp ? static_cast<encoding::ConsoleSink&>(euc_jp_output) : standard_output};
  const posix::InertNames inert_names;
  posix::Utf8TypedLines utf8_typing;
  posix::EucJpTypedLines euc_jp_typing;
  const std::unique_ptr<platform::Console> console;
};

// What the POSIX host has, made before the host that is given it.
struct PosixParts {
  std::string locale_not_installed_;
  const TerminalCodeset codeset_ = posix::host_codeset(&locale_not_installed_);
  const bool utf8_ = codeset_ == TerminalCodeset::utf8;
  const bool euc_jp_ = codeset_ == TerminalCodeset::euc_jp;
  posix::TerminalGuard terminal_;
  posix::LocaleFileNames file_names_{codeset_};
  posix::HostFileSystem files_{utf8_ || euc_jp_ ? &file_names_ : nullptr};
  encoding::HostTermination<posix::HostFileSystem> termination_{files_, terminal_, posix::say_last,
                                                                posix::exit_program};
  platform::HostClock clock_;
  const std::unique_ptr<images::DiskHost> paths_ = posix::host_paths();
  platform::FoldersOpenedBy folders_{posix::open_or_make_folder, posix::open_existing_folder};
  posix::StreamSink out_{stdout};
  posix::StreamSink err_{stderr};
  // Files are written and summed while the next document converts, and the next image is read meanwhile; the
  // host's signals reach the main thread alone.
  platform::ThreadLane writing_{posix::keep_signals_off_this_thread};
  platform::ThreadLane summing_{posix::keep_signals_off_this_thread};
  platform::ThreadLane reading_{posix::keep_signals_off_this_thread};
  std::optional<Console> console_;
  std::optional<posix::HostErrorReport> errors_;
};

class PosixHost final : private PosixParts, public app::Host {
 public:
  PosixHost()
      : app::Host({out_, err_, termination_, *paths_, folders_, clock_, writing_, summing_, reading_,
                   posix::board_lines, posix::utc_date_now, posix::local_calendar}) {}

  batch::StreamText out_text() override { return stream_text(posix::standard_output, codeset_); }
  batch::StreamText err_text() override { return stream_text(posix::standard_error, codeset_); }
  int output_error() override {
    int error = 0;
    return posix::standard_output_written(error) ? 0 : error;
  }

  platform::Platform platform(platform::DiskBios& disks, const app::CommandLine& command) override {
    console_.emplace(terminal_, codeset_);
    if (!locale_not_installed_.empty() && posix::is_terminal(posix::standard_error)) {
      std::fprintf(stderr, "rupotxt: the locale %s is not installed here: the terminal is taken to be %s\n",
                   encoding::inert_host_text(locale_not_installed_, TerminalCodeset::other).c_str(),
                   utf8_ ? "UTF-8" : "what its name says");
    }
    errors_.emplace(posix::is_terminal(posix::standard_error) ? &codeset_ : nullptr);
    files_.set_text_form(command.encoding, command.newline);
    return {disks, *console_->console, clock_, files_, *errors_, termination_};
  }
  std::string no_drive_words() override {
    return "rupotxt: this machine has no floppy drive (/dev/fd0 to /dev/fd3): name an image of the floppy, for "
           "example: rupotxt disk.imd (see rupotxt --help)\n";
  }
  // Only a regular file: a FIFO read here would give the conversion nothing.
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& why) override {
    return posix::read_whole_file(path, most_bytes, true, bytes, why);
  }
  std::string system_name(const std::string& typed) override {
    char name[64];
    if (utf8_) {
      encoding::utf8_line_to_cp932(typed.c_str(), name, sizeof name);
    } else if (euc_jp_) {
      posix::EucJpTypedLines().to_system(typed.c_str(), name, sizeof name);
    } else {
      std::snprintf(name, sizeof name, "%s", typed.c_str());
    }
    return name;
  }
  TerminalCodeset file_names() override { return codeset_; }
  bool progress_shown() override { return posix::is_terminal(posix::standard_error); }
  // Whatever a report writes, a terminal it went to is put back as it was.
  void batch_begins() override {
    if (posix::is_terminal(posix::standard_error))
      terminal_.set_farewell(encoding::Pc98ConsoleRenderer::farewell, posix::standard_error);
    if (posix::is_terminal(posix::standard_output))
      terminal_.set_farewell(encoding::Pc98ConsoleRenderer::farewell, posix::standard_output);
  }
  void dialogue_begins() override {
    if (posix::is_terminal(posix::standard_output))
      terminal_.set_farewell(encoding::Pc98ConsoleRenderer::farewell, posix::standard_output);
    if (utf8_ && terminal_.input_is_terminal()) terminal_.use_utf8_line_editing();
  }
};

}  // namespace

int main(int argc, char** argv) {
  PosixHost host;
  app::run(host, app::parse_command_line(argc, argv));
}
