#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_geometry.h"
#include "images/provenance.h"
#include "images/track_flux.h"
#include "platform/document_slots.h"

namespace images {

// The ID field of a sector: what a READ DATA command asks the controller to find.
struct SectorId {
  std::uint8_t cylinder;
  std::uint8_t head;
  std::uint8_t record;
  std::uint8_t size_code;  // N: 128 << N bytes
};

class FloppyUnit;

// What the bytes of a sector that no read gave with a good CRC were rebuilt from. Rebuilt bytes are consistent with
// the sector's CRC, which makes them likely the floppy's, never certainly.
struct Rebuilt {
  int copies = 0;         // the damaged copies; 0 for a sector that was not rebuilt
  int bits_in_doubt = 0;  // the bits of its record that the copies' vote left in doubt
};

// What a floppy's documents need of it, as far as what is read of it tells: for each sector of head 0 of the
// walked cylinders, the document whose walk crosses it (1 to 21; 0 for none), and each document's name as the
// directory holds it (Shift_JIS). Not known while the directory does not read: every sector is needed then.
struct DocumentNeeds {
  static constexpr int documents = platform::document_slots;
  bool known = false;
  int document[geometry::walked_cylinders][geometry::sectors_per_track] = {};
  std::string names[documents + 1];
  int at(int cylinder, int record) const {
    return cylinder < geometry::walked_cylinders && record >= 1 && record <= geometry::sectors_per_track
               ? document[cylinder][record - 1]
               : 0;
  }
};
// Asked with what is read so far, as a unit that reads as it goes finds out more.
using NeedsOfDocuments = std::function<DocumentNeeds(FloppyUnit& read_so_far)>;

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
  // For a sector that reads well only because its bytes were rebuilt from damaged copies: what from; no copies
  // for any other.
  virtual Rebuilt rebuilt(const SectorId&) const { return {}; }

  // A floppy read now, turning in a drive: what its documents need is read first and hardest, when it is told.
  virtual void follow_documents(NeedsOfDocuments) {}
  // True for a floppy read now in a drive: a directory it cannot give is a disk that could not be opened (no
  // floppy, a blank one), not a damaged document.
  virtual bool read_in_a_drive() const { return false; }
  // Why the read of a floppy in a drive ended before the whole disk was read (unplugged, a board error, stopped);
  // empty when it did not.
  virtual std::string read_cut_short() const { return {}; }
  // Where its sectors came from; empty where the opener does not say.
  virtual Provenance provenance() const { return {}; }
  // For a floppy decoded from its flux: what each track's flux showed, in the order read; nullptr for any other.
  virtual const std::vector<TrackFlux>* flux() const { return nullptr; }
  // False for a track that no read of the floppy reached (a capture without it): its sectors are not damaged, only
  // never read. A floppy decoded from its flux has read the tracks its flux holds.
  virtual bool track_read(int cylinder, int head) const {
    const std::vector<TrackFlux>* tracks = flux();
    if (tracks == nullptr) return true;
    for (const TrackFlux& track : *tracks) {
      if (track.cylinder == cylinder && track.head == head) return true;
    }
    return false;
  }
  // For a floppy read in a drive: true once what was read could not all be kept (its capture's files).
  virtual bool capture_lost() const { return false; }
};

// A floppy with what its opener knows of where it came from.
class SourcedUnit final : public FloppyUnit {
 public:
  SourcedUnit(std::unique_ptr<FloppyUnit> unit, Provenance provenance)
      : unit_(std::move(unit)), provenance_(std::move(provenance)) {}
  std::uint8_t read_sector(const SectorId& id, std::uint8_t* buffer) override { return unit_->read_sector(id, buffer); }
  std::string own_name() const override { return unit_->own_name(); }
  Rebuilt rebuilt(const SectorId& id) const override { return unit_->rebuilt(id); }
  void follow_documents(NeedsOfDocuments needs) override { unit_->follow_documents(std::move(needs)); }
  bool read_in_a_drive() const override { return unit_->read_in_a_drive(); }
  std::string read_cut_short() const override { return unit_->read_cut_short(); }
  Provenance provenance() const override { return provenance_; }
  const std::vector<TrackFlux>* flux() const override { return unit_->flux(); }
  bool track_read(int cylinder, int head) const override { return unit_->track_read(cylinder, head); }
  bool capture_lost() const override { return unit_->capture_lost(); }

 private:
  std::unique_ptr<FloppyUnit> unit_;
  Provenance provenance_;
};

}  // namespace images
