#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/flux/mfm_decoder.h"
#include "images/sector_image.h"

namespace images::flux {

// What a track's revolutions showed: the lengths of their intervals, and their turns.
TrackFlux flux_of_track(int cylinder, int head, const std::vector<Revolution>& revolutions);

// Whether a track holds the sectors of another cylinder than its own, written there by a drive whose head stood off:
// no ID of its own cylinder, and good IDs of our sectors all, or all but a few, naming one other (foreign_cylinder).
bool holds_another_cylinder(const TrackResult& result);

// How far off its cylinders a floppy was written, for the user: "one cylinder", "2 cylinders".
std::string cylinders_off_text(int offset);

// Gathers the decoded tracks of a flux image into a floppy, and what the
// decoding found into a summary.
class FluxFloppy {
 public:
  // Without rebuild, a sector that no read gave with a good CRC stays damaged: never rebuilt from its copies.
  explicit FluxFloppy(bool rebuild = true) : rebuild_(rebuild) {}
  void add_track(int cylinder, int head, const std::vector<Revolution>& revolutions);
  // The cells of one turn of a track that loops (an HFE track): decoded as a circle, so that a sector across
  // the index reads whole; the turn's time is its cells at that cell.
  void add_looping_cells(int cylinder, int head, Cells cells, double cell_ns);
  bool any_track() const { return tracks_ > 0; }
  bool any_id() const { return any_id_; }
  DecodeSummary summary();
  std::unique_ptr<SectorImage> take() {
    settle();
    return std::move(floppy_);
  }

 private:
  // The sectors of the tracks that hold another cylinder's, all of one offset (the physical cylinder less the
  // one their IDs name), at the cylinders their IDs name.
  struct Displaced {
    SectorImage sectors;
    int tracks = 0;
    int conflicts = 0;
  };
  void count(const TrackResult& result, double cell_ns);
  // A track that holds another cylinder's sectors, decoded again as that cylinder's.
  Displaced& displaced(int cylinder, const TrackResult& result);
  // Once every track is in: the displaced tracks' sectors taken where their IDs say, when the floppy was written
  // off its cylinders (most of its tracks are displaced, by one offset); else left out.
  void settle();

  bool rebuild_;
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
  int own_tracks_ = 0;                  // tracks that hold IDs of their own cylinder
  std::map<int, Displaced> displaced_;  // by offset
  bool settled_ = false;
  int cylinder_offset_ = 0;  // the offset the floppy was written at, once settled: 0 for one written straight
  int offset_tracks_ = 0;
};

}  // namespace images::flux
