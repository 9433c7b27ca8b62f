#pragma once
#include <cstdint>
#include <string>

namespace images {

// The ID field of a sector: what a READ DATA command asks the controller to find.
struct SectorId {
  std::uint8_t cylinder;
  std::uint8_t head;
  std::uint8_t record;
  std::uint8_t size_code;  // N: 128 << N bytes
};

// One floppy drive with its disk: a disk image, a real drive, or nothing.
class FloppyUnit {
 public:
  virtual ~FloppyUnit() = default;
  // Reads the sector with that ID on physical cylinder id.cylinder, head
  // id.head into buffer (128 << N bytes); returns a disk BIOS status byte.
  virtual std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) = 0;
  // The name a floppy gives itself, for the folder of its export: a read
  // from a board is named as the files it is kept in. Empty: the floppy is
  // named by the image or drive it came from.
  virtual std::string own_name() const { return {}; }
  // For a sector that reads well only because its bytes were rebuilt from damaged copies and proven by its CRC:
  // how many copies it was rebuilt from; 0 for any other.
  virtual int reconstructed_from(const SectorId&) const { return 0; }
};

}  // namespace images
