#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/floppy_unit.h"
#include "images/work_meter.h"

namespace images {

// A floppy held in memory as what was read of it: for each 256-byte sector
// of head 0 and 1 the disk BIOS status of its read and the bytes it gave
// (kept for damaged sectors too). Formats that have to be read by someone
// else's code hand their sectors over in this form. Sectors of another
// size, or numbered past 16, are kept too, for telling another machine's
// disk by what it holds.
class SectorImage final : public FloppyUnit {
 public:
  static constexpr int max_cylinders = geometry::cylinders_of_any_drive;
  static constexpr int heads = geometry::heads;
  static constexpr int records = geometry::sectors_per_track;
  static constexpr int sector_bytes = geometry::sector_bytes;

  // The work of putting its sectors is counted in the meter, where one is given.
  explicit SectorImage(WorkMeter* meter = nullptr);

  // Records the outcome of reading sector record (1 to 16) of that track.
  void put(int cylinder, int head, int record, std::uint8_t status, const std::uint8_t* bytes);

  // Records a sector of another size, or numbered past 16 (size codes 0 to 3 only; the rest are not kept).
  void put_other(int cylinder, int head, int record, int size_code, std::uint8_t status, const std::uint8_t* bytes);

  // A sector as an image of another tool keeps it, under its ID: where the ID names another track, a controller
  // asked for this track's sectors does not find it, and where an ID comes twice on a track the first is the one
  // found. Sizes past 1024 bytes are not kept.
  void put_found(int cylinder, int head, const SectorId& id, std::uint8_t status, const std::uint8_t* bytes);

  // True once a sector of that number has been put on that track.
  bool has(int cylinder, int head, int record) const;

  // Says that the sector put there was rebuilt from its damaged copies (until a sector is put there again).
  void mark_rebuilt(int cylinder, int head, int record, Rebuilt from);
  Rebuilt rebuilt(const SectorId& id) const override;

  // What was put for that sector: false when nothing was.
  bool get(int cylinder, int head, int record, std::uint8_t& status, const std::uint8_t*& bytes) const;

  // Keeps what a track's flux showed; a track read again replaces what it showed before, in its place in the order.
  void keep_flux(TrackFlux track);
  const std::vector<TrackFlux>* flux() const override { return flux_.empty() ? nullptr : &flux_; }

  // A sector not there is C0h on a track that holds other sectors, as a controller finds it, and E0h on a
  // track that holds none.
  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override;

  // The most sectors of other sizes a floppy keeps: more than any disk holds.
  static constexpr std::size_t most_other_sectors = max_cylinders * heads * 64;

 private:
  struct Sector {
    bool present = false;
    std::uint8_t status = 0;
    std::uint8_t rebuilt_copies = 0;
    std::uint16_t bits_in_doubt = 0;
    std::array<std::uint8_t, sector_bytes> bytes;
  };
  // A track's sectors come into being with the first one put there: a floppy
  // costs the memory of what was read of it, and nothing is cleared twice.
  using Track = std::array<Sector, records>;
  const Sector* find(int cylinder, int head, int record) const;

  struct OtherSector {
    std::uint8_t status;
    std::vector<std::uint8_t> bytes;
  };
  static std::uint32_t other_key(int cylinder, int head, int record, int size_code) {
    return static_cast<std::uint32_t>(((cylinder * heads + head) << 16) | (record << 8) | size_code);
  }

  std::array<std::unique_ptr<Track>, max_cylinders * heads> tracks_;
  std::map<std::uint32_t, OtherSector> others_;
  std::array<bool, max_cylinders * heads> track_has_sectors_{};
  std::vector<TrackFlux> flux_;
  WorkMeter* meter_;
};

// What a disk of sectors of another size holds, for the user: "512-byte sectors (9 a track): a PC or
// another machine's disk"; for sectors of 256 bytes, the track's count past 16.
std::string other_sectors_text(int size_code, int per_track);

}  // namespace images
