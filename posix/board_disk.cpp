#include "posix/board_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include "encoding/terminal_text.h"
#include "images/format_row.h"
#include "posix/disk_image.h"
#include "posix/host_console.h"
#include "posix/host_folders.h"
#include "posix/host_locale.h"
#include "posix/host_terminal.h"
#include "posix/serial_port.h"

namespace platform {
namespace {

constexpr char board_prefix[] = "gw:";

// The local time now, as strftime writes it.
std::string local_time(const char* format) {
  char stamp[64];
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, format, &local);
  return stamp;
}

// The folder and the name of a path.
std::pair<std::string, std::string> split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Writes a new file whole, as the export places its files: nobody sees it
// before it is complete (it has no name until then, where the file system
// allows), and it never takes the place of another.
bool write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes, int& error) {
  const auto [folder_path, name] = split_path(path);
  const std::unique_ptr<Folder> folder = open_existing_folder(folder_path, error);
  if (!folder) return false;
  const std::unique_ptr<PendingFile> file = folder->create_pending(error);
  return file && file->write(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error) &&
         file->place_new(name, error);
}

// The user's view of the read: progress and report on standard error, the files in the current folder.
class HostBoardReport final : public boards::BoardHost {
 public:
  // The files' name is chosen now, when the board is named: the export's folder takes it too.
  HostBoardReport(const std::string& capture, std::function<void()> capture_lost)
      : named_(!capture.empty()),
        base_(capture.empty() ? default_name() : capture),
        chosen_(free_name(base_)),
        capture_lost_(std::move(capture_lost)),
        on_terminal_(is_terminal(standard_error)),
        codeset_(host_codeset()) {}

  void read_begins() override { TerminalGuard::hold_stop_signals(); }
  void read_ended() override { TerminalGuard::release_stop_signals(); }

  // The picture redrawn over the last one: up to its first line, each line cleared to its end. The size is
  // asked each time, so that a window made narrower never wraps a line (which would stack them).
  void progress(const boards::ReadPicture& picture) override {
    if (!on_terminal_) return;
    int columns = 80, rows = 24;
    terminal_size(standard_error, columns, rows);
    const std::vector<std::string> lines = boards::draw_read(picture, columns, rows);
    std::string shown = back_to_the_first_line();
    for (std::size_t i = 0; i < lines.size(); ++i) shown += (i > 0 ? "\n" : "") + lines[i] + "\033[K";
    // Fewer lines than before: what is below them goes too.
    shown += "\033[J";
    shown_lines_ = static_cast<int>(lines.size());
    DescriptorSink(standard_error).emit(shown.data(), shown.size());
  }

  void clear_progress() override {
    if (!on_terminal_ || shown_lines_ == 0) return;
    const std::string shown = back_to_the_first_line() + "\033[J";
    shown_lines_ = 0;
    DescriptorSink(standard_error).emit(shown.data(), shown.size());
  }

  // The captures an earlier read of this name kept (BASE.scp, BASE-2.scp, ...): a read stopped goes on from
  // them. Only for a name the user gave: a name of the date is never an earlier one's.
  std::vector<boards::EarlierCapture> earlier_captures() const {
    std::vector<boards::EarlierCapture> found;
    if (!named_) return found;
    std::string name = base_;
    for (int number = 2; name != chosen_ && number < 1000; ++number) {
      boards::EarlierCapture capture;
      capture.name = name + ".scp";
      std::string reason;
      if (read_whole_file(capture.name, images::largest_image, true, capture.scp, reason)) {
        found.push_back(std::move(capture));
      }
      name = base_ + "-" + std::to_string(number);
    }
    return found;
  }

  void say(const std::string& line) override {
    const std::string said = "rupotxt: " + (on_terminal_ ? encoding::inert_host_text(line, codeset_) : line) + "\n";
    DescriptorSink(standard_error).emit(said.data(), said.size());
  }

  std::string keep(const std::vector<std::uint8_t>& scp, const std::vector<std::uint8_t>& imd) override {
    // Never over an earlier read: the next free name, if the one chosen at the start was taken meanwhile.
    std::string chosen = free_name(chosen_);
    int scp_error = 0;
    int imd_error = 0;
    // Each file on its own: the small sectors' file may fit where the flux did not.
    const bool scp_kept = write_new_file(chosen + ".scp", scp, scp_error);
    const bool imd_kept = write_new_file(chosen + ".imd", imd, imd_error);
    if (scp_kept) kept_.push_back({chosen + ".scp", scp.size(), sha256_of(scp.data(), scp.size()), "SCP"});
    if (imd_kept) kept_.push_back({chosen + ".imd", imd.size(), sha256_of(imd.data(), imd.size()), "ImageDisk"});
    if (!scp_kept || !imd_kept) capture_lost_();
    if (scp_kept && imd_kept) {
      return "kept: the flux in " + chosen + ".scp, the sectors in " + chosen + ".imd (each converts again as a DISK)";
    }
    const std::string flux = scp_kept ? "the flux is kept in " + chosen + ".scp"
                                      : "the flux cannot be kept in " + chosen + ".scp: " + std::strerror(scp_error);
    const std::string sectors = imd_kept
                                    ? "the sectors are kept in " + chosen + ".imd"
                                    : "the sectors cannot be kept in " + chosen + ".imd: " + std::strerror(imd_error);
    return flux + "; " + sectors;
  }

  // Before the drive turns: a capture that could not be kept would spin a fragile floppy for nothing.
  bool can_keep(std::string& reason) const {
    const std::string folder_path = split_path(chosen_).first;
    int error = 0;
    const std::unique_ptr<Folder> folder = open_existing_folder(folder_path, error);
    if (!folder || !folder->create_pending(error)) {
      reason = "the capture cannot be kept in " + folder_path + ": " + std::strerror(error) +
               " (name a folder that is there and can be written, with --capture)";
      return false;
    }
    return true;
  }

  // The name of the files, without its folder and without the number of a later read: the floppy's own name.
  std::string name() const {
    const std::string& name = named_ ? base_ : chosen_;
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
  }

  std::string timestamp() override { return local_time("%d/%m/%Y %H:%M:%S"); }

  // A read of the floppy is known by its capture's name: a read that goes on is the same floppy (its directory
  // says so), whatever board and port read it.
  images::Provenance provenance() const {
    images::Provenance provenance;
    provenance.source.path = name();
    provenance.source.format = "Greaseweazle read";
    provenance.kept = kept_;
    return provenance;
  }

 private:
  // The cursor to the start of the picture's first line.
  std::string back_to_the_first_line() const {
    return shown_lines_ > 1 ? "\r\033[" + std::to_string(shown_lines_ - 1) + "A" : "\r";
  }
  static std::string default_name() { return local_time("rupo-%Y%m%d-%H%M%S"); }
  // BASE, or BASE-2, BASE-3...: the first of which neither file exists.
  static std::string free_name(const std::string& base) {
    std::string chosen = base;
    for (int number = 2; number < 1000; ++number) {
      struct stat info;
      if (lstat((chosen + ".scp").c_str(), &info) != 0 && lstat((chosen + ".imd").c_str(), &info) != 0) break;
      chosen = base + "-" + std::to_string(number);
    }
    return chosen;
  }

  bool named_;
  std::string base_;
  std::string chosen_;
  std::function<void()> capture_lost_;
  int shown_lines_ = 0;
  std::vector<images::SourceFile> kept_;
  bool on_terminal_;
  encoding::TerminalCodeset codeset_;
};

// The floppy on the board, with the report it talks through.
class HostBoardFloppy final : public images::FloppyUnit {
 public:
  HostBoardFloppy(std::unique_ptr<SerialPort> port, std::unique_ptr<boards::Greaseweazle> board, HostBoardReport report,
                  const BoardSettings& settings, const std::string& name)
      : report_(std::move(report)),
        floppy_(std::move(port), std::move(board), settings.options, report_, name, report_.earlier_captures()) {}
  std::uint8_t read_sector(const images::SectorId& id, std::uint8_t* buffer) override {
    return floppy_.read_sector(id, buffer);
  }
  std::string own_name() const override { return report_.name(); }
  int reconstructed_from(const images::SectorId& id) const override { return floppy_.reconstructed_from(id); }
  void follow_documents(images::NeedsOfDocuments needs) override { floppy_.follow_documents(std::move(needs)); }
  bool read_in_a_drive() const override { return true; }
  std::string read_cut_short() const override { return floppy_.read_cut_short(); }
  images::Provenance provenance() const override { return report_.provenance(); }
  const std::vector<images::TrackFlux>* flux() const override { return floppy_.flux(); }

 private:
  HostBoardReport report_;
  boards::BoardFloppy floppy_;
};

}  // namespace

bool names_a_board(const std::string& name) {
  if (name != "gw" && name.rfind(board_prefix, 0) != 0) return false;
  struct stat info;
  return lstat(name.c_str(), &info) != 0;
}

namespace {

// The board that name names, spoken to: its line and the conversation on it, or false and why.
struct ConnectedBoard {
  std::unique_ptr<SerialPort> port;
  std::unique_ptr<boards::Greaseweazle> board;
  std::string device;
};

bool connect_board(const std::string& name, const BoardSettings& settings, ConnectedBoard& connected,
                   std::string& reason) {
  std::string device = name == "gw" ? "" : name.substr(sizeof board_prefix - 1);
  if (name == "gw") {
    const std::vector<std::string> found = find_flux_boards();
    if (found.empty()) {
      reason = "no Greaseweazle board is plugged in (none of the USB serial devices is 1209:4d69)";
      return false;
    }
    device = found[0];
  }
  if (device.empty()) {
    reason = "gw: names no device (gw:/dev/ttyACM0)";
    return false;
  }
  auto port = SerialPort::open(device, reason);
  if (!port) {
    if (name == "gw") reason = device + ": " + reason;
    return false;
  }
  auto board = std::make_unique<boards::Greaseweazle>(*port);
  if (!board->connect() || !board->set_bus_type(settings.options.bus)) {
    reason = (name == "gw" ? device + ": " : std::string()) + board->fault().message;
    return false;
  }
  connected = {std::move(port), std::move(board), device};
  return true;
}

}  // namespace

std::unique_ptr<images::FloppyUnit> open_board(const std::string& name, const BoardSettings& settings,
                                               std::string& reason) {
  HostBoardReport report(
      settings.capture, settings.capture_lost ? settings.capture_lost : [] {});
  if (!report.can_keep(reason)) return nullptr;
  ConnectedBoard connected;
  if (!connect_board(name, settings, connected, reason)) return nullptr;
  return std::make_unique<HostBoardFloppy>(std::move(connected.port), std::move(connected.board), std::move(report),
                                           settings, "gw:" + connected.device);
}

bool describe_board(const std::string& name, const BoardSettings& settings, std::string& said) {
  ConnectedBoard connected;
  std::string reason;
  if (!connect_board(name, settings, connected, reason)) {
    said = "rupotxt: " + name + ": " + reason + "\n";
    return false;
  }
  said = boards::board_report(*connected.board, settings.options, "gw:" + connected.device);
  return true;
}

}  // namespace platform
