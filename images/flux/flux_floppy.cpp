#include "images/flux/flux_floppy.h"

#include "images/floppy_geometry.h"
#include "platform/bios_status.h"

namespace images::flux {

void FluxFloppy::count(const TrackResult& result, double cell_ns) {
  ++tracks_;
  cell_total_ns_ += cell_ns;
  conflicts_ += result.conflicts;
}

void FluxFloppy::add_track(int cylinder, int head, const std::vector<Revolution>& revolutions) {
  if (revolutions.empty()) return;
  double cell_ns = 0;
  const TrackResult result = decode_flux_track(revolutions, cylinder, head, *floppy_, cell_ns);
  if (head == 0) cylinder_present_[cylinder] = true;
  count(result, cell_ns);
  if (static_cast<int>(revolutions.size()) > most_revolutions_) most_revolutions_ = static_cast<int>(revolutions.size());
  for (const Revolution& revolution : revolutions) {
    if (revolution.duration_ns <= 0) continue;
    rotation_total_ms_ += revolution.duration_ns / 1e6;
    ++rotations_timed_;
  }
}

void FluxFloppy::add_cells(int cylinder, int head, const Cells& cells, double cell_ns) {
  const TrackResult result = decode_cells(cells, cylinder, head, *floppy_);
  if (head == 0) cylinder_present_[cylinder] = true;
  count(result, cell_ns);
  if (most_revolutions_ == 0) most_revolutions_ = 1;
}

DecodeSummary FluxFloppy::summary() const {
  DecodeSummary summary;
  summary.revolutions = most_revolutions_;
  summary.rotation_ms = rotations_timed_ > 0 ? rotation_total_ms_ / rotations_timed_ : 0;
  // Two cells make a bit of data.
  summary.data_rate_kbps = tracks_ > 0 ? 1e6 / (2 * cell_total_ns_ / tracks_) : 0;
  summary.conflicts = conflicts_;
  std::uint8_t bytes[geometry::sector_bytes];
  for (int cylinder = 0; cylinder < geometry::walked_cylinders; ++cylinder) {
    if (!cylinder_present_[cylinder]) continue;  // not captured: nothing was read wrong there
    for (int record = 1; record <= geometry::sectors_per_track; ++record) {
      const std::uint8_t status = floppy_->read_sector(
          {static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, bytes);
      if (status == bios_status::normal_end || status == bios_status::deleted_data) continue;
      ++summary.unread_sectors;
      if (summary.unread.size() < 8) summary.unread.push_back(std::to_string(cylinder) + "/" + std::to_string(record));
    }
  }
  return summary;
}

}  // namespace images::flux
