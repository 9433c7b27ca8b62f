/*
 * Keeps what was read of a floppy and answers read_sector from it as a controller would. The
 * disk's own 256-byte sectors have fixed slots in tracks_, and the others go to a map. put and
 * put_other replace what was there, while put_found keeps the first sector of an ID and passes new
 * ones to those two. Storing a sector also sets track_has_sectors_, which later decides how a
 * missing sector is reported.
 */
#include "images/sector_image.h"

#include <algorithm>
#include <cstring>

#include "platform/bios_status.h"

namespace images {

SectorImage::SectorImage(WorkMeter* meter) : meter_(meter) {}

void SectorImage::put(int cylinder, int head, int record, std::uint8_t status, const std::uint8_t* bytes) {
  // The work is counted before the range check, so a sector that is turned away still costs its
  // share.
  count_work(meter_, 1, sector_bytes);
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 1 || record > records) {
    return;
  }
  std::unique_ptr<Track>& track = tracks_[cylinder * heads + head];
  if (!track) {
    // The sectors' bytes are left uninitialised, so present must be checked before they are read;
    // put fills them and sets it.
    track = std::make_unique_for_overwrite<Track>();
    for (Sector& sector : *track) sector.present = false;
  }
  track_has_sectors_[cylinder * heads + head] = true;
  Sector& sector = (*track)[record - 1];
  sector.present = true;
  sector.status = status;
  // A new put forgets any rebuilding, so mark_rebuilt has to come after the put it describes.
  sector.rebuilt_copies = 0;
  sector.bits_in_doubt = 0;
  std::memcpy(sector.bytes.data(), bytes, sector_bytes);
}

void SectorImage::mark_rebuilt(int cylinder, int head, int record, Rebuilt from) {
  // find also checks the ranges and that the track exists, which the indexing below relies on.
  if (find(cylinder, head, record) == nullptr) return;
  Sector& sector = (*tracks_[cylinder * heads + head])[record - 1];
  // Values too large stay at the limit: 300 copies are kept as 255, where a bare cast would give
  // 44.
  sector.rebuilt_copies = static_cast<std::uint8_t>(std::clamp(from.copies, 0, 255));
  sector.bits_in_doubt = static_cast<std::uint16_t>(std::clamp(from.bits_in_doubt, 0, 65535));
}

Rebuilt SectorImage::rebuilt(const SectorId& id) const {
  if (id.size_code != 1) return {};
  const Sector* sector = find(id.cylinder, id.head, id.record);
  // Zero copies stands for a sector that was not rebuilt, and its bits in doubt are then not
  // reported.
  if (sector == nullptr || sector->rebuilt_copies == 0) return {};
  return {sector->rebuilt_copies, sector->bits_in_doubt};
}

const SectorImage::Sector* SectorImage::find(int cylinder, int head, int record) const {
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 1 || record > records) {
    return nullptr;
  }
  const std::unique_ptr<Track>& track = tracks_[cylinder * heads + head];
  if (!track || !(*track)[record - 1].present) return nullptr;
  return &(*track)[record - 1];
}

void SectorImage::put_other(int cylinder, int head, int record, int size_code, std::uint8_t status,
                            const std::uint8_t* bytes) {
  // The size is needed before the range check below, so the shift has a guard of its own; size
  // code 2 gives 512 bytes.
  count_work(meter_, 1, size_code >= 0 && size_code <= 3 ? std::size_t{128} << size_code : 0);
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 0 || record > 255 ||
      size_code < 0 || size_code > 3) {
    return;
  }
  if (geometry::is_own_sector(record, size_code)) {
    put(cylinder, head, record, status, bytes);
    return;
  }
  // The key packs track, record and size code: cylinder 1, head 0, record 18, size code 2 becomes
  // 21202h. The same record in two sizes is thus kept as two sectors.
  const std::uint32_t key = other_key(cylinder, head, record, size_code);
  // A full map turns away new sectors but still lets one it holds be replaced.
  if (others_.size() >= most_other_sectors && others_.count(key) == 0) return;
  track_has_sectors_[cylinder * heads + head] = true;
  OtherSector& sector = others_[key];
  sector.status = status;
  sector.bytes.assign(bytes, bytes + (std::size_t{128} << size_code));
}

void SectorImage::keep_flux(TrackFlux track) {
  for (TrackFlux& kept : flux_) {
    if (kept.cylinder == track.cylinder && kept.head == track.head) {
      kept = std::move(track);
      return;
    }
  }
  flux_.push_back(std::move(track));
}

void SectorImage::put_found(int cylinder, int head, const SectorId& id, std::uint8_t status,
                            const std::uint8_t* bytes) {
  count_work(meter_, 1, id.size_code <= 3 ? std::size_t{128} << id.size_code : 0);
  if (id.cylinder != cylinder || id.head != head || id.size_code > 3) return;
  if (geometry::is_own_sector(id.record, id.size_code)) {
    if (!has(cylinder, head, id.record)) put(cylinder, head, id.record, status, bytes);
    return;
  }
  if (others_.count(other_key(cylinder, head, id.record, id.size_code)) == 0)
    put_other(cylinder, head, id.record, id.size_code, status, bytes);
}

bool SectorImage::has(int cylinder, int head, int record) const { return find(cylinder, head, record) != nullptr; }

bool SectorImage::get(int cylinder, int head, int record, std::uint8_t& status, const std::uint8_t*& bytes) const {
  const Sector* sector = find(cylinder, head, record);
  if (sector == nullptr) return false;
  status = sector->status;
  // This points into the track's own storage: a later put of the same sector changes the bytes
  // under the caller.
  bytes = sector->bytes.data();
  return true;
}

// The buffer needs room for the size the ID asks for, up to 1,024 bytes. Damaged sectors give
// their bytes as well as their status; when nothing is found, the buffer is left untouched.
std::uint8_t SectorImage::read_sector(const SectorId& id, std::uint8_t* buffer) {
  if (id.size_code == 1) {
    if (const Sector* sector = find(id.cylinder, id.head, id.record)) {
      std::memcpy(buffer, sector->bytes.data(), sector_bytes);
      return sector->status;
    }
  }
  // An ID can name a cylinder or head past the arrays, so this check has to come before
  // track_has_sectors_ is indexed. A 256-byte sector numbered 17 gets here too, since find refuses
  // it.
  if (id.cylinder < max_cylinders && id.head < heads) {
    const auto other = others_.find(other_key(id.cylinder, id.head, id.record, id.size_code));
    if (other != others_.end()) {
      std::memcpy(buffer, other->second.bytes.data(), other->second.bytes.size());
      return other->second.status;
    }
    // What was not read is not on the disk: no such sector on a track of others, or no track at all.
    if (track_has_sectors_[id.cylinder * heads + id.head]) return bios_status::no_data;
  }
  return bios_status::missing_address_mark;
}

std::string other_sectors_text(int size_code, int per_track) {
  const std::string count = " (" + std::to_string(per_track) + " a track)";
  if (size_code == 1)
    return "256-byte sectors" + count + ", more than a Rupo floppy's 16: a 2HD disk or another machine's";
  return std::to_string(128 << size_code) + "-byte sectors" + count + ": a PC or another machine's disk";
}

}  // namespace images
