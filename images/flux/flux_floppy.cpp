#include "images/flux/flux_floppy.h"

#include <algorithm>

#include "images/floppy_geometry.h"
#include "platform/bios_status.h"

namespace images::flux {

TrackFlux flux_of_track(int cylinder, int head, const std::vector<Revolution>& revolutions) {
  TrackFlux track;
  track.cylinder = cylinder;
  track.head = head;
  for (const Revolution& revolution : revolutions) {
    for (const std::uint32_t ns : revolution.intervals_ns) track.count_interval(ns);
    track.turn_ms.push_back(revolution.duration_ns > 0 ? revolution.duration_ns / 1e6 : 0);
  }
  return track;
}

void FluxFloppy::count(const TrackResult& result, double cell_ns) {
  ++tracks_;
  cell_total_ns_ += cell_ns;
  conflicts_ += result.conflicts;
  reconstructed_ += result.reconstructed;
  any_id_ = any_id_ || result.ids_found > 0;
  any_of_ours_ = any_of_ours_ || result.our_ids > 0;
  if (result.other_sectors > other_per_track_) {
    other_per_track_ = result.other_sectors;
    other_size_code_ = result.other_size_code;
  }
}

void FluxFloppy::add_track(int cylinder, int head, const std::vector<Revolution>& revolutions) {
  if (revolutions.empty()) return;
  floppy_->keep_flux(flux_of_track(cylinder, head, revolutions));
  double cell_ns = 0;
  const TrackResult result = decode_flux_track(revolutions, cylinder, head, *floppy_, cell_ns);
  if (head == 0) cylinder_present_[cylinder] = true;
  count(result, cell_ns);
  if (static_cast<int>(revolutions.size()) > most_revolutions_)
    most_revolutions_ = static_cast<int>(revolutions.size());
  double total_ms = 0;
  int timed = 0;
  for (const Revolution& revolution : revolutions) {
    const double turn_ns = trusted_turn_ns(revolution);
    if (turn_ns <= 0) continue;
    total_ms += turn_ns / 1e6;
    ++timed;
  }
  if (timed > 0) track_rotations_ms_.push_back(total_ms / timed);
}

void FluxFloppy::add_looping_cells(int cylinder, int head, Cells cells, double cell_ns) {
  const std::size_t turn = cells.size();
  if (turn == 0) return;
  // The intervals are the runs of cells between ones; the turn is not measured (its time is the cells').
  TrackFlux flux;
  flux.cylinder = cylinder;
  flux.head = head;
  std::size_t since_one = 0;
  for (const std::uint8_t cell : cells) {
    ++since_one;
    if (cell == 0) continue;
    flux.count_interval(interval_ns_of(static_cast<double>(since_one) * cell_ns));
    since_one = 0;
  }
  floppy_->keep_flux(std::move(flux));
  // The turn twice over, its records taken only where they start in the first.
  cells.reserve(2 * turn);
  cells.insert(cells.end(), cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(turn));
  const TrackResult result = decode_cells(cells, cylinder, head, *floppy_, turn);
  if (head == 0) cylinder_present_[cylinder] = true;
  count(result, cell_ns);
  if (most_revolutions_ == 0) most_revolutions_ = 1;
  track_rotations_ms_.push_back(static_cast<double>(turn) * cell_ns / 1e6);
}

DecodeSummary FluxFloppy::summary() const {
  DecodeSummary summary;
  summary.revolutions = most_revolutions_;
  // The median track: a few tracks of another length (unformatted ones past the disk's end) say nothing of the speed.
  if (!track_rotations_ms_.empty()) {
    std::vector<double> sorted = track_rotations_ms_;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    summary.rotation_ms = sorted[sorted.size() / 2];
  }
  // Two cells make a bit of data.
  summary.data_rate_kbps = tracks_ > 0 ? 1e6 / (2 * cell_total_ns_ / tracks_) : 0;
  summary.conflicts = conflicts_;
  summary.reconstructed = reconstructed_;
  if (!any_of_ours_ && other_per_track_ > 0) {
    summary.other_sectors = other_sectors_text(other_size_code_, other_per_track_);
    return summary;  // none of its sectors is one the walk asks for: nothing was read wrong
  }
  std::uint8_t bytes[geometry::sector_bytes];
  for (int cylinder = 0; cylinder < geometry::walked_cylinders; ++cylinder) {
    if (!cylinder_present_[cylinder]) continue;  // not captured: nothing was read wrong there
    ++summary.captured_cylinders;
    for (int record = 1; record <= geometry::sectors_per_track; ++record) {
      const std::uint8_t status =
          floppy_->read_sector({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, bytes);
      if (bios_status::read_well(status)) continue;
      ++summary.unread_sectors;
      if (summary.unread.size() < 8) summary.unread.push_back(std::to_string(cylinder) + "/" + std::to_string(record));
    }
  }
  return summary;
}

}  // namespace images::flux
