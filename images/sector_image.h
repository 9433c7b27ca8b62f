#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "images/floppy_geometry.h"
#include "images/floppy_unit.h"

namespace images {

// A floppy held in memory as what was read of it: for each 256-byte sector
// of head 0 and 1 the disk BIOS status of its read and the bytes it gave
// (kept for damaged sectors too). Formats that have to be read by someone
// else's code hand their sectors over in this form.
class SectorImage final : public FloppyUnit {
 public:
  static constexpr int max_cylinders = geometry::cylinders_of_any_drive;
  static constexpr int heads = geometry::heads;
  static constexpr int records = geometry::sectors_per_track;
  static constexpr int sector_bytes = geometry::sector_bytes;

  SectorImage();

  // Records the outcome of reading sector record (1 to 16) of that track.
  void put(int cylinder, int head, int record, std::uint8_t status, const std::uint8_t* bytes);

  // True once a sector of that number has been put on that track.
  bool has(int cylinder, int head, int record) const;

  // What was put for that sector: false when nothing was.
  bool get(int cylinder, int head, int record, std::uint8_t& status, const std::uint8_t*& bytes) const;

  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override;

 private:
  struct Sector {
    bool present = false;
    std::uint8_t status = 0;
    std::array<std::uint8_t, sector_bytes> bytes;
  };
  // A track's sectors come into being with the first one put there: a floppy
  // costs the memory of what was read of it, and nothing is cleared twice.
  using Track = std::array<Sector, records>;
  const Sector* find(int cylinder, int head, int record) const;

  std::array<std::unique_ptr<Track>, max_cylinders * heads> tracks_;
};

}  // namespace images
