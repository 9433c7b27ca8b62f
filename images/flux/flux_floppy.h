#pragma once
#include <memory>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/flux/mfm_decoder.h"
#include "images/sector_image.h"

namespace images::flux {

// Gathers the decoded tracks of a flux image into a floppy, and what the
// decoding found into a summary.
class FluxFloppy {
 public:
  void add_track(int cylinder, int head, const std::vector<Revolution>& revolutions);
  void add_cells(int cylinder, int head, const Cells& cells, double cell_ns);
  bool any_track() const { return tracks_ > 0; }
  DecodeSummary summary() const;
  std::unique_ptr<SectorImage> take() { return std::move(floppy_); }

 private:
  void count(const TrackResult& result, double cell_ns);

  std::unique_ptr<SectorImage> floppy_ = std::make_unique<SectorImage>();
  int tracks_ = 0;
  bool cylinder_present_[geometry::cylinders_of_any_drive] = {};  // head 0 tracks the image has
  int most_revolutions_ = 0;
  double rotation_total_ms_ = 0;
  int rotations_timed_ = 0;
  double cell_total_ns_ = 0;
  int conflicts_ = 0;
};

}  // namespace images::flux
