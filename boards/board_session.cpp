#include "boards/board_session.h"

#include <cstring>
#include <utility>

#include "images/format_row.h"

namespace boards {
namespace {

constexpr char board_prefix[] = "gw:";

// The folder of a path, as the system opens it: "." for a bare name, and a root kept whole ("/", "C:\").
std::string folder_of(const std::string& path, const BoardSystem& system) {
  const std::size_t start = system.name_start(path);
  if (start == 0) return ".";
  std::string folder = path.substr(0, start - 1);
  if (folder.empty() || folder.back() == ':') folder = path.substr(0, start);
  return folder;
}

// Writes a new file whole, as the export places its files: nobody sees it before it is complete, and it never
// takes the place of another.
bool write_new_file(BoardSystem& system, const std::string& path, const std::vector<std::uint8_t>& bytes, int& error) {
  const std::unique_ptr<platform::Folder> folder = system.open_folder(folder_of(path, system), error);
  if (!folder) return false;
  const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return folder->write_whole(path.substr(system.name_start(path)), whole, platform::Folder::Placing::new_name, error);
}

// The user's view of the read: progress and report on standard error, the files where the capture's name says.
class BoardReport final : public BoardHost {
 public:
  // The files' name is chosen now, when the board is named: the export's folder takes it too.
  BoardReport(std::unique_ptr<BoardSystem> system, const BoardSettings& settings)
      : system_(std::move(system)),
        named_(!settings.capture.empty()),
        base_(settings.capture.empty() ? system_->local_time("rupo-%Y%m%d-%H%M%S") : settings.capture),
        chosen_(free_name(base_)),
        capture_lost_(settings.capture_lost ? settings.capture_lost : [] {}),
        summary_line_(settings.summary_line),
        on_terminal_(system_->report_on_terminal()) {}

  BoardSystem& system() { return *system_; }
  bool capture_lost() const { return lost_; }

  void read_begins() override { system_->hold_stops(); }
  void read_ended() override { system_->release_stops(); }

  // The picture redrawn over the last one: up to its first line, each line cleared to its end. The size is
  // asked each time, so that a window made narrower never wraps a line (which would stack them).
  void progress(const ReadPicture& picture) override {
    if (!on_terminal_) return;
    int columns = 80, rows = 24;
    system_->terminal_size(columns, rows);
    const std::vector<std::string> lines = draw_read(picture, columns, rows);
    std::string shown = back_to_the_first_line();
    for (std::size_t i = 0; i < lines.size(); ++i) shown += (i > 0 ? "\n" : "") + lines[i] + "\033[K";
    // Fewer lines than before: what is below them goes too.
    shown += "\033[J";
    shown_lines_ = static_cast<int>(lines.size());
    system_->report(shown);
  }

  void clear_progress() override {
    if (!on_terminal_ || shown_lines_ == 0) return;
    const std::string cleared = back_to_the_first_line() + "\033[J";
    shown_lines_ = 0;
    system_->report(cleared);
  }

  // The captures an earlier read of this name kept (BASE.scp, BASE-2.scp, ...): a read stopped goes on from
  // them. Only for a name the user gave: a name of the date is never an earlier one's.
  std::vector<EarlierCapture> earlier_captures() {
    std::vector<EarlierCapture> found;
    if (!named_) return found;
    std::string name = base_;
    for (int number = 2; name != chosen_ && number < 1000; ++number) {
      EarlierCapture capture;
      capture.name = name + ".scp";
      if (system_->read_file(capture.name, images::largest_image, capture.scp)) {
        earlier_found_.push_back({capture.name, capture.scp.size(), system_->sha256(capture.scp), "SCP"});
        found.push_back(std::move(capture));
      }
      name = base_ + "-" + std::to_string(number);
    }
    return found;
  }
  // Of the earlier captures found, those named.
  std::vector<images::SourceFile> earlier_captures_named(const std::vector<std::string>& names) const {
    std::vector<images::SourceFile> named;
    for (const std::string& name : names) {
      for (const images::SourceFile& file : earlier_found_) {
        if (file.path == name) named.push_back(file);
      }
    }
    return named;
  }

  void say(const std::string& line) override {
    system_->report("rupotxt: " + (on_terminal_ ? system_->shown(line) : line) + "\n");
  }

  std::string keep(const std::vector<std::uint8_t>& scp, const std::vector<std::uint8_t>& imd,
                   const std::string& log) override {
    // Never over an earlier read: the next free name, if the one chosen at the start was taken meanwhile.
    const std::string chosen = free_name(chosen_);
    int scp_error = 0;
    int imd_error = 0;
    int log_error = 0;
    // Each file on its own: the small sectors' file may fit where the flux did not.
    const bool scp_kept = write_new_file(*system_, chosen + ".scp", scp, scp_error);
    const bool imd_kept = write_new_file(*system_, chosen + ".imd", imd, imd_error);
    const bool log_kept = write_new_file(*system_, chosen + ".log", {log.begin(), log.end()}, log_error);
    if (scp_kept) kept_.push_back({chosen + ".scp", scp.size(), system_->sha256(scp), "SCP"});
    if (imd_kept) kept_.push_back({chosen + ".imd", imd.size(), system_->sha256(imd), "ImageDisk"});
    if (!scp_kept || !imd_kept) {
      lost_ = true;
      capture_lost_();
    }
    // The log only tells of the read: without it the capture is whole, and it is said, not failed.
    const std::string log_said =
        log_kept ? ", the read's log in " + chosen + ".log"
                 : "; the read's log cannot be kept in " + chosen + ".log: " + std::strerror(log_error);
    if (scp_kept && imd_kept) {
      return "kept: the flux in " + chosen + ".scp, the sectors in " + chosen + ".imd (each converts again as a DISK)" +
             log_said;
    }
    const std::string flux = scp_kept ? "the flux is kept in " + chosen + ".scp"
                                      : "the flux cannot be kept in " + chosen + ".scp: " + std::strerror(scp_error);
    const std::string sectors = imd_kept
                                    ? "the sectors are kept in " + chosen + ".imd"
                                    : "the sectors cannot be kept in " + chosen + ".imd: " + std::strerror(imd_error);
    return flux + "; " + sectors + log_said;
  }

  void summed_up(const std::vector<std::string>& lines) override {
    if (!summary_line_) return;
    for (const std::string& line : lines) summary_line_("rupotxt: " + line);
  }

  // Before the drive turns: a capture that could not be kept would spin a fragile floppy for nothing.
  bool can_keep(std::string& reason) const {
    const std::string folder_path = folder_of(chosen_, *system_);
    int error = 0;
    const std::unique_ptr<platform::Folder> folder = system_->open_folder(folder_path, error);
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
    return name.substr(system_->name_start(name));
  }

  std::string timestamp() override { return system_->local_time("%d/%m/%Y %H:%M:%S"); }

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
  // BASE, or BASE-2, BASE-3...: the first of which neither file exists.
  std::string free_name(const std::string& base) const {
    std::string chosen = base;
    for (int number = 2; number < 1000; ++number) {
      if (!system_->exists(chosen + ".scp") && !system_->exists(chosen + ".imd") && !system_->exists(chosen + ".log"))
        break;
      chosen = base + "-" + std::to_string(number);
    }
    return chosen;
  }

  std::unique_ptr<BoardSystem> system_;
  bool named_;
  std::string base_;
  std::string chosen_;
  std::function<void()> capture_lost_;
  std::function<void(const std::string&)> summary_line_;
  int shown_lines_ = 0;
  std::vector<images::SourceFile> kept_;
  std::vector<images::SourceFile> earlier_found_;
  bool lost_ = false;
  bool on_terminal_;
};

// The floppy on the board, with the report it talks through.
class ReportedBoardFloppy final : public images::FloppyUnit {
 public:
  ReportedBoardFloppy(std::unique_ptr<platform::SerialLink> line, std::unique_ptr<Greaseweazle> board,
                      std::unique_ptr<BoardReport> report, const BoardSettings& settings, const std::string& name)
      : report_(std::move(report)),
        floppy_(std::move(line), std::move(board), settings.options, *report_, name, report_->earlier_captures()) {}
  std::uint8_t read_sector(const images::SectorId& id, std::uint8_t* buffer) override {
    return floppy_.read_sector(id, buffer);
  }
  std::string own_name() const override { return report_->name(); }
  images::Rebuilt rebuilt(const images::SectorId& id) const override { return floppy_.rebuilt(id); }
  void follow_documents(images::NeedsOfDocuments needs) override { floppy_.follow_documents(std::move(needs)); }
  bool read_in_a_drive() const override { return true; }
  std::string read_cut_short() const override { return floppy_.read_cut_short(); }
  images::Provenance provenance() const override {
    images::Provenance provenance = report_->provenance();
    provenance.earlier = report_->earlier_captures_named(floppy_.captures_gone_on_from());
    return provenance;
  }
  const std::vector<images::TrackFlux>* flux() const override { return floppy_.flux(); }
  bool track_read(int cylinder, int head) const override { return floppy_.track_read(cylinder, head); }
  bool capture_lost() const override { return report_->capture_lost(); }

 private:
  std::unique_ptr<BoardReport> report_;  // first: the floppy's read talks through it until its end
  BoardFloppy floppy_;
};

// The board that name names, spoken to: its line and the conversation on it.
struct ConnectedBoard {
  std::unique_ptr<platform::SerialLink> line;
  std::unique_ptr<Greaseweazle> board;
  std::string device;
};

bool connect_board(const std::string& name, const BoardSettings& settings, BoardSystem& system,
                   ConnectedBoard& connected, std::string& reason) {
  std::string device = name == "gw" ? "" : name.substr(sizeof board_prefix - 1);
  if (name == "gw") {
    const std::vector<std::string> found = system.plugged_in_boards();
    if (found.empty()) {
      reason = "no Greaseweazle board is plugged in (none of the USB serial devices is 1209:4d69)";
      return false;
    }
    device = found[0];
  }
  if (device.empty()) {
    reason = "gw: names no device (" + system.board_example() + ")";
    return false;
  }
  auto line = system.open_line(device, reason);
  if (!line) {
    if (name == "gw") reason = device + ": " + reason;
    return false;
  }
  auto board = std::make_unique<Greaseweazle>(*line);
  if (!board->connect() || !board->set_bus_type(settings.options.bus)) {
    reason = (name == "gw" ? device + ": " : std::string()) + board->fault().message;
    return false;
  }
  connected = {std::move(line), std::move(board), device};
  return true;
}

}  // namespace

bool names_a_board(const std::string& name, BoardSystem& system) {
  if (name != "gw" && name.rfind(board_prefix, 0) != 0) return false;
  return !system.exists(name);
}

std::unique_ptr<images::FloppyUnit> open_board(const std::string& name, const BoardSettings& settings,
                                               std::unique_ptr<BoardSystem> system, std::string& reason) {
  auto report = std::make_unique<BoardReport>(std::move(system), settings);
  if (!report->can_keep(reason)) return nullptr;
  ConnectedBoard connected;
  if (!connect_board(name, settings, report->system(), connected, reason)) return nullptr;
  return std::make_unique<ReportedBoardFloppy>(std::move(connected.line), std::move(connected.board), std::move(report),
                                               settings, board_prefix + connected.device);
}

bool describe_board(const std::string& name, const BoardSettings& settings, BoardSystem& system, std::string& said) {
  ConnectedBoard connected;
  std::string reason;
  if (!connect_board(name, settings, system, connected, reason)) {
    said = "rupotxt: " + name + ": " + reason + "\n";
    return false;
  }
  said = board_report(*connected.board, settings.options, board_prefix + connected.device);
  return true;
}

}  // namespace boards
