#pragma once
#include <memory>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/flux/mfm_decoder.h"
#include "images/sector_image.h"

namespace images::flux {

// What a track's revolutions showed: the lengths of their intervals, and their turns.
TrackFlux flux_of_track(int cylinder, int head, const std::vector<Revolution>& revolutions);

// Gathers the decoded tracks of a flux image into a floppy, and what the
// decoding found into a summary.
class FluxFloppy {
 public:
  void add_track(int cylinder, int head, const std::vector<Revolution>& revolutions);
  // The cells of one turn of a track that loops (an HFE track): decoded as a circle, so that a sector across
  // the index reads whole; the turn's time is its cells at that cell.
  void add_looping_cells(int cylinder, int head, Cells cells, double cell_ns);
  bool any_track() const { return tracks_ > 0; }
  bool any_id() const { return any_id_; }
  DecodeSummary summary() const;
  std::unique_ptr<SectorImage> take() { return std::move(floppy_); }

 private:
  void count(const TrackResult& result, double cell_ns);

  std::unique_ptr<SectorImage> floppy_ = std::make_unique<SectorImage>();
  int tracks_ = 0;
  bool cylinder_present_[geometry::cylinders_of_any_drive] = {};  // head 0 tracks the image has
  int most_revolutions_ = 0;
  std::vector<double> track_rotations_ms_;  // each timed track's turn, averaged over its revolutions
  double cell_total_ns_ = 0;
  int conflicts_ = 0;
  int reconstructed_ = 0;
  bool any_id_ = false;
  bool any_of_ours_ = false;  // an ID of a sector of 256 bytes, 1 to 16
  int other_size_code_ = -1;  // the other size found on most tracks, and the most of it a track
  int other_per_track_ = 0;
};

}  // namespace images::flux
