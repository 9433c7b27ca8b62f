#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/floppy_unit.h"

namespace images {

inline constexpr std::size_t raw_track_bytes = geometry::track_bytes;
// Up to this many tracks an image is taken as single-sided, beyond as double-sided.
inline constexpr std::size_t raw_single_sided_tracks = geometry::cylinders_of_any_drive;

// A raw sector image: 16 sectors of 256 bytes per track, tracks in
// cylinder order (with the two sides alternating on a double-sided image).
class RawImage final : public FloppyUnit {
 public:
  static std::unique_ptr<RawImage> open(std::vector<std::uint8_t> file, std::string& reason);

  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override;

  int cylinders() const { return cylinders_; }
  int heads() const { return heads_; }

 private:
  RawImage() = default;
  std::vector<std::uint8_t> file_;
  int cylinders_ = 0;
  int heads_ = 1;
};

// Greaseweazle fills the sectors it could not read with this text, repeated.
bool is_unread_sector_filler(const std::uint8_t* sector, std::size_t length);

}  // namespace images
