#include "images/flux/flux_floppy.h"

#include <algorithm>
#include <cstdlib>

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

bool holds_another_cylinder(const TrackResult& result) {
  // IDs that name several cylinders, none of them most, are no one cylinder's track: noise, or another disk's layout.
  return result.ids_found == 0 && result.foreign_ids > 0 &&
         result.foreign_cylinder < geometry::cylinders_of_any_drive &&
         result.foreign_ids * 4 >= result.all_foreign_ids * 3;
}

std::string cylinders_off_text(int offset) {
  const int by = std::abs(offset);
  return by == 1 ? "one cylinder" : std::to_string(by) + " cylinders";
}

namespace {

// "the IDs of 77 tracks name the cylinder before their own: ...".
std::string written_off_text(int offset, int tracks) {
  const int by = std::abs(offset);
  const std::string named = (by == 1 ? std::string("the cylinder") : "the cylinder " + std::to_string(by)) +
                            (offset > 0 ? " before" : " after");
  return "the IDs of " + std::to_string(tracks) + " tracks name " + named + " their own: the floppy was written " +
         cylinders_off_text(offset) + " off, and its sectors are taken where their IDs say";
}

// How well a sector was read, for taking the better of two reads: a good CRC, rebuilt from its copies, damaged bytes
// kept, none.
int how_well_read(const SectorImage& sectors, int cylinder, int head, int record) {
  std::uint8_t status = 0;
  const std::uint8_t* bytes = nullptr;
  if (!sectors.get(cylinder, head, record, status, bytes)) return 0;
  if (!bios_status::read_well(status)) return bios_status::bytes_kept(status) ? 1 : 0;
  const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                       static_cast<std::uint8_t>(record), 1};
  return sectors.rebuilt(id).copies > 0 ? 2 : 3;
}

}  // namespace

void FluxFloppy::count(const TrackResult& result, double cell_ns) {
  ++tracks_;
  cell_total_ns_ += cell_ns;
  conflicts_ += result.conflicts;
  reconstructed_ += result.reconstructed;
  if (result.ids_found > 0) ++own_tracks_;
  any_id_ = any_id_ || result.ids_found > 0 || holds_another_cylinder(result);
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
  const TrackResult result = decode_flux_track(revolutions, cylinder, head, *floppy_, cell_ns, rebuild_);
  if (holds_another_cylinder(result)) {
    Displaced& moved = displaced(cylinder, result);
    double moved_cell_ns = 0;
    moved.conflicts +=
        decode_flux_track(revolutions, result.foreign_cylinder, head, moved.sectors, moved_cell_ns, rebuild_).conflicts;
  }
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
  const TrackResult result = decode_cells(cells, cylinder, head, *floppy_, turn, nullptr, rebuild_);
  if (holds_another_cylinder(result)) {
    Displaced& moved = displaced(cylinder, result);
    moved.conflicts +=
        decode_cells(cells, result.foreign_cylinder, head, moved.sectors, turn, nullptr, rebuild_).conflicts;
  }
  if (head == 0) cylinder_present_[cylinder] = true;
  count(result, cell_ns);
  if (most_revolutions_ == 0) most_revolutions_ = 1;
  track_rotations_ms_.push_back(static_cast<double>(turn) * cell_ns / 1e6);
}

FluxFloppy::Displaced& FluxFloppy::displaced(int cylinder, const TrackResult& result) {
  Displaced& moved = displaced_[cylinder - result.foreign_cylinder];
  ++moved.tracks;
  return moved;
}

void FluxFloppy::settle() {
  if (settled_) return;
  settled_ = true;
  int displaced_tracks = 0;
  auto most = displaced_.end();
  for (auto at = displaced_.begin(); at != displaced_.end(); ++at) {
    displaced_tracks += at->second.tracks;
    if (most == displaced_.end() || at->second.tracks > most->second.tracks) most = at;
  }
  // A stray track of another cylinder (another disk's leftovers, a track formatted on its own) moves nothing: only
  // a floppy most of whose tracks are displaced, by one offset, was written off its cylinders.
  if (most == displaced_.end() || most->second.tracks < 2 ||
      most->second.tracks * 2 <= own_tracks_ + displaced_tracks) {
    return;
  }
  cylinder_offset_ = most->first;
  offset_tracks_ = most->second.tracks;
  conflicts_ += most->second.conflicts;
  any_of_ours_ = true;
  // A cylinder whose own track holds its IDs too (one the offset drive never wrote, with what it held before) keeps
  // the sectors that it reads better; where both read as well, the displaced track's are the floppy's.
  const SectorImage& moved = most->second.sectors;
  for (int cylinder = 0; cylinder < geometry::cylinders_of_any_drive; ++cylinder) {
    for (int head = 0; head < geometry::heads; ++head) {
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        if (!moved.get(cylinder, head, record, status, bytes)) continue;
        const int moved_read = how_well_read(moved, cylinder, head, record);
        const int own_read = how_well_read(*floppy_, cylinder, head, record);
        if (moved_read < own_read || (moved_read == 0 && floppy_->has(cylinder, head, record))) continue;
        if (own_read == 2) --reconstructed_;
        floppy_->put(cylinder, head, record, status, bytes);
        if (moved_read == 2) {
          const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                               static_cast<std::uint8_t>(record), 1};
          floppy_->mark_rebuilt(cylinder, head, record, moved.rebuilt(id));
          ++reconstructed_;
        }
      }
    }
  }
}

DecodeSummary FluxFloppy::summary() {
  settle();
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
  if (cylinder_offset_ != 0) summary.written_off = written_off_text(cylinder_offset_, offset_tracks_);
  if (!any_of_ours_ && other_per_track_ > 0) {
    summary.other_sectors = other_sectors_text(other_size_code_, other_per_track_);
    return summary;  // none of its sectors is one the walk asks for: nothing was read wrong
  }
  std::uint8_t bytes[geometry::sector_bytes];
  for (int cylinder = 0; cylinder < geometry::walked_cylinders; ++cylinder) {
    // Not captured: nothing was read wrong there. On a floppy written off, a cylinder lies on the track of another,
    // unless its own track holds its IDs too.
    const int track = cylinder + cylinder_offset_;
    const bool captured = (track >= 0 && track < geometry::cylinders_of_any_drive && cylinder_present_[track]) ||
                          (cylinder_present_[cylinder] && floppy_->has(cylinder, 0, 1));
    if (!captured) continue;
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
