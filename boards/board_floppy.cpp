#include "boards/board_floppy.h"

#include <cstdio>

#include "images/flux/mfm_decoder.h"
#include "images/format_row.h"
#include "images/imd_writer.h"
#include "platform/bios_status.h"

namespace boards {
namespace {

constexpr double longest_turn_s = 0.25;  // 240 rpm: the slowest a drive turns

using images::geometry::sectors_per_track;

std::string count_of(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

BoardFloppy::BoardFloppy(std::unique_ptr<platform::SerialLink> link, std::unique_ptr<Greaseweazle> board,
                         const BoardOptions& options, BoardHost& host, std::string name)
    : link_(std::move(link)), board_(std::move(board)), options_(options), host_(host), name_(std::move(name)) {}

BoardFloppy::~BoardFloppy() { finish_with_board(); }

std::uint8_t BoardFloppy::read_sector(const images::SectorId& id, std::uint8_t* buffer) {
  if (!read_) {
    read_ = true;
    try {
      read_disk();
    } catch (...) {
      // Out of memory or any other way out: the drive stops first, and a stop held meanwhile is let go.
      finish_with_board();
      host_.progress("");
      host_.read_ended();
      throw;
    }
  }
  if (status_of_everything_ != 0) return status_of_everything_;
  return sectors_.read_sector(id, buffer);
}

int BoardFloppy::good_sectors(int cylinder, int head) const {
  int good = 0;
  for (int record = 1; record <= sectors_per_track; ++record) {
    std::uint8_t status = 0;
    const std::uint8_t* bytes = nullptr;
    if (sectors_.get(cylinder, head, record, status, bytes) && bios_status::read_well(status)) ++good;
  }
  return good;
}

void BoardFloppy::show_progress(int cylinder) {
  host_.progress("reading cylinder " + std::to_string(cylinder) + " of " + std::to_string(options_.cylinders - 1) +
                 ": " + count_of(good_, "sector", "sectors") + " read well" +
                 (retries_ > 0 ? ", " + count_of(retries_, "retry", "retries") : ""));
}

bool BoardFloppy::move_to(int cylinder, int head) {
  if (cylinder_ != cylinder) {
    cylinder_ = -1;
    if (!board_->seek(cylinder)) return false;
    cylinder_ = cylinder;
  }
  if (head_ != head) {
    head_ = -1;
    if (!board_->head(head)) return false;
    head_ = head;
  }
  return true;
}

BoardFloppy::TrackRead BoardFloppy::read_track(int cylinder, int head) {
  track_revolutions_.clear();
  const double sample_hz = board_->info().sample_hz;
  // Enough for the turns asked for and the one before the first index, even on a slow drive.
  const auto tick_limit = static_cast<std::uint32_t>(sample_hz * 0.25 * (options_.revolutions + 2));
  std::vector<std::uint8_t> stream;
  for (int attempt = 0;; ++attempt) {
    if (link_->stop_requested()) return TrackRead::stopped;
    if (link_->milliseconds() > read_deadline_ms_) return TrackRead::over_budget;
    if (attempt > 0) {
      ++retries_;
      // Coming to the track again from a neighbour lets the head settle on it anew.
      const int neighbour = cylinder > 0 ? cylinder - 1 : cylinder + 1;
      if (!move_to(neighbour, head)) return TrackRead::fault;
    }
    if (!move_to(cylinder, head)) return TrackRead::fault;
    if (!board_->read_flux(options_.revolutions, tick_limit, stream)) {
      const BoardFault& fault = board_->fault();
      if (fault.kind != BoardFault::Kind::board_error) return TrackRead::fault;
      if (fault.ack == gw::no_index) return TrackRead::no_index;
      // The USB link fell behind the drive: the read is simply made again.
      if (fault.ack == gw::flux_overflow && attempt < options_.retries) {
        board_->clear_board_error();
        continue;
      }
      return TrackRead::fault;
    }
    StreamBounds bounds;
    bounds.revolutions = options_.revolutions;
    bounds.longest_interval = static_cast<std::uint64_t>(sample_hz * 2 * longest_turn_s);
    bounds.ticks = tick_limit;
    BoardFlux flux = decode_flux_stream(stream.data(), stream.size(), bounds);
    if (!flux.garbled.empty()) {
      garbled_ = "the board's flux stream is garbled (" + flux.garbled + ")";
      return TrackRead::garbled;
    }
    if (flux.index_pulses == 0) return TrackRead::no_index;
    if (!flux.revolutions.empty() && cylinder >= cylinders_read_) cylinders_read_ = cylinder + 1;
    for (std::size_t r = 0; r < flux.revolutions.size(); ++r) {
      // The capture stays a file this program reads again: past its size, a read is decoded but not kept.
      if (!flux_.add_revolution(cylinder, head, flux.revolutions[r], flux.revolution_ticks[r], sample_hz,
                                images::largest_image)) {
        ++revolutions_not_kept_;
      }
      if (track_revolutions_.size() >= static_cast<std::size_t>(images::flux::most_revolutions_decoded)) continue;
      images::flux::Revolution revolution;
      revolution.duration_ns = static_cast<double>(flux.revolution_ticks[r]) * 1e9 / sample_hz;
      revolution.intervals_ns.reserve(flux.revolutions[r].size());
      for (const std::uint32_t ticks : flux.revolutions[r]) {
        const double ns = ticks * 1e9 / sample_hz;
        revolution.intervals_ns.push_back(images::flux::interval_ns_of(ns));
      }
      track_revolutions_.push_back(std::move(revolution));
    }
    // Every read of the track so far, decoded together: each sector's good copies from all of them.
    const int good_before = good_sectors(cylinder, head);
    double cell_ns = 0;
    const images::flux::TrackResult result =
        images::flux::decode_flux_track(track_revolutions_, cylinder, head, sectors_, cell_ns);
    const int good_now = good_sectors(cylinder, head);
    good_ += good_now - good_before;
    show_progress(cylinder);
    // A track without a single sector ID is not formatted: reading it again finds none either.
    if (good_now == sectors_per_track || result.ids_found == 0 || attempt >= options_.retries) return TrackRead::done;
  }
}

void BoardFloppy::finish_with_board() {
  if (!selected_) return;
  selected_ = false;
  if (board_->fault().kind == BoardFault::Kind::gone) return;
  board_->clear_board_error();
  const bool stopped = board_->usable() && board_->motor(options_.unit, false) && board_->deselect();
  // A board that does not take the commands is reset: that too stops the motor and deselects.
  if (!stopped) board_->reset_line();
}

std::string BoardFloppy::unread_summary(int cylinders, int heads) const {
  int unread = 0;
  std::string which;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int head = 0; head < heads; ++head) {
      for (int record = 1; record <= sectors_per_track; ++record) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        if (sectors_.get(cylinder, head, record, status, bytes) && bios_status::read_well(status)) continue;
        if (++unread > 8) continue;
        // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
        which.append(" ").append(std::to_string(cylinder));
        if (heads > 1) which.append("/").append(std::to_string(head));
        which.append("/").append(std::to_string(record));
      }
    }
  }
  if (unread == 0) return "every sector read well";
  std::string said = count_of(unread, "sector", "sectors");
  said.append(" could not be read (cylinder/").append(heads > 1 ? "head/" : "").append("sector:").append(which);
  return said.append(unread > 8 ? " ..." : "").append(")");
}

std::string BoardFloppy::why_the_read_ends(TrackRead read, int cylinder, long long budget_ms) const {
  const std::string at = "at cylinder " + std::to_string(cylinder) + ": ";
  switch (read) {
    case TrackRead::done: return "";
    case TrackRead::stopped: return "stopped at cylinder " + std::to_string(cylinder) + ", as asked";
    case TrackRead::no_index: return (cylinder > 0 ? at : std::string()) + ack_meaning(gw::no_index);
    case TrackRead::fault: return at + board_->fault().message;
    case TrackRead::garbled: return at + garbled_;
    case TrackRead::over_budget:
      return "stopped at cylinder " + std::to_string(cylinder) + ": the board is slower than any drive (the read had " +
             std::to_string(budget_ms / 1000) + " s)";
  }
  return "";
}

std::string BoardFloppy::cylinder_0_problem() const {
  // The directory first: a wrong or blank floppy is told before the whole disk turns under the head.
  bool directory = true;
  for (int record = images::geometry::first_directory_sector;
       record < images::geometry::first_directory_sector + images::geometry::directory_sectors; ++record) {
    std::uint8_t status = 0;
    const std::uint8_t* bytes = nullptr;
    directory = directory && sectors_.get(0, 0, record, status, bytes) && bios_status::read_well(status);
  }
  if (good_sectors(0, 0) == 0) {
    return "no sector read on cylinder 0: a blank or unformatted floppy, or not a floppy of this word processor";
  }
  if (!directory) {
    return "the directory (cylinder 0, sectors 5 to 7) cannot be read: not a document floppy, or a damaged one";
  }
  return "";
}

void BoardFloppy::read_disk() {
  host_.read_begins();
  const int heads = options_.both_heads ? 2 : 1;
  std::string ending;
  selected_ = true;  // from here on the drive is deselected whatever happens
  // However slowly a board answers within each answer's bound, the whole read ends: the time every read of every
  // track, with its retries, takes on a drive (a second to seek and settle, and the turns), and a margin.
  const long long attempts = static_cast<long long>(options_.cylinders) * heads * (options_.retries + 1);
  const long long budget_ms = attempts * (1000 + (options_.revolutions + 2) * 250) + 30000;
  read_deadline_ms_ = link_->milliseconds() + budget_ms;
  if (!board_->select(options_.unit) || !board_->motor(options_.unit, true)) {
    ending = board_->fault().message;
    status_of_everything_ = bios_status::not_ready;
  }
  for (int cylinder = 0; ending.empty() && cylinder < options_.cylinders; ++cylinder) {
    for (int head = 0; ending.empty() && head < heads; ++head) {
      ending = why_the_read_ends(read_track(cylinder, head), cylinder, budget_ms);
      if (ending.empty() && cylinder == 0 && head == 0) ending = cylinder_0_problem();
    }
  }
  finish_with_board();
  host_.progress("");
  report_and_keep(ending, heads);
  host_.read_ended();
}

void BoardFloppy::report_and_keep(const std::string& ending, int heads) {
  if (flux_.empty()) {
    status_of_everything_ = bios_status::not_ready;
    host_.say(name_ + ": " + (ending.empty() ? "nothing read" : ending));
    return;
  }
  const int cylinders_seen = ending.empty() ? options_.cylinders : cylinders_read_;
  std::string report = name_ + ": ";
  if (!ending.empty()) report += ending + "; ";
  report += "read " + (cylinders_seen < options_.cylinders ? std::to_string(cylinders_seen) + " of " : std::string()) +
            count_of(options_.cylinders, "cylinder", "cylinders") + ", " + unread_summary(cylinders_seen, heads);
  if (retries_ > 0) report += ", after " + count_of(retries_, "retry", "retries");
  if (revolutions_not_kept_ > 0) {
    report += "; the flux file is full at 64 MB: " + count_of(revolutions_not_kept_, "turn", "turns") +
              " read after it were decoded, not kept";
  }
  host_.say(report);
  const std::vector<std::uint8_t> imd =
      images::imd_file(sectors_, cylinders_seen, heads, host_.timestamp(), "read from a flux board by rupotxt");
  host_.say(host_.keep(flux_.take_file(heads == 1), imd));
}

}  // namespace boards
