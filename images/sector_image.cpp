#include "images/sector_image.h"

#include <cstring>

#include "platform/bios_status.h"

namespace images {

SectorImage::SectorImage() = default;

void SectorImage::put(int cylinder, int head, int record, std::uint8_t status, const std::uint8_t* bytes) {
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 1 || record > records) {
    return;
  }
  std::unique_ptr<Track>& track = tracks_[cylinder * heads + head];
  if (!track) {
    track = std::make_unique_for_overwrite<Track>();
    for (Sector& sector : *track) sector.present = false;
  }
  Sector& sector = (*track)[record - 1];
  sector.present = true;
  sector.status = status;
  std::memcpy(sector.bytes.data(), bytes, sector_bytes);
}

const SectorImage::Sector* SectorImage::find(int cylinder, int head, int record) const {
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 1 || record > records) {
    return nullptr;
  }
  const std::unique_ptr<Track>& track = tracks_[cylinder * heads + head];
  if (!track || !(*track)[record - 1].present) return nullptr;
  return &(*track)[record - 1];
}

bool SectorImage::has(int cylinder, int head, int record) const { return find(cylinder, head, record) != nullptr; }

bool SectorImage::get(int cylinder, int head, int record, std::uint8_t& status, const std::uint8_t*& bytes) const {
  const Sector* sector = find(cylinder, head, record);
  if (sector == nullptr) return false;
  status = sector->status;
  bytes = sector->bytes.data();
  return true;
}

std::uint8_t SectorImage::read_sector(const SectorId& id, std::uint8_t* buffer) {
  // What was not read is not on the disk: no track there, or no such sector on it.
  if (id.size_code != 1) return bios_status::missing_address_mark;
  const Sector* sector = find(id.cylinder, id.head, id.record);
  if (sector == nullptr) return bios_status::missing_address_mark;
  std::memcpy(buffer, sector->bytes.data(), sector_bytes);
  return sector->status;
}

}  // namespace images
