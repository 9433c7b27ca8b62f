#include "images/sector_image.h"

#include <cstring>

#include "platform/bios_status.h"

namespace images {

SectorImage::SectorImage() : sectors_(max_cylinders * heads * records) {}

void SectorImage::put(int cylinder, int head, int record, std::uint8_t status, const std::uint8_t* bytes) {
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 1 || record > records) {
    return;
  }
  Sector& sector = sectors_[index_of(cylinder, head, record)];
  sector.present = true;
  sector.status = status;
  std::memcpy(sector.bytes.data(), bytes, sector_bytes);
}

bool SectorImage::has(int cylinder, int head, int record) const {
  if (cylinder < 0 || cylinder >= max_cylinders || head < 0 || head >= heads || record < 1 || record > records) {
    return false;
  }
  return sectors_[index_of(cylinder, head, record)].present;
}

bool SectorImage::get(int cylinder, int head, int record, std::uint8_t& status, const std::uint8_t*& bytes) const {
  if (!has(cylinder, head, record)) return false;
  const Sector& sector = sectors_[index_of(cylinder, head, record)];
  status = sector.status;
  bytes = sector.bytes.data();
  return true;
}

std::uint8_t SectorImage::read_sector(const SectorId& id, std::uint8_t* buffer) {
  // What was not read is not on the disk: no track there, or no such sector on it.
  if (id.cylinder >= max_cylinders || id.head >= heads) return bios_status::missing_address_mark;
  if (id.size_code != 1 || id.record < 1 || id.record > records) return bios_status::missing_address_mark;
  const Sector& sector = sectors_[index_of(id.cylinder, id.head, id.record)];
  if (!sector.present) return bios_status::missing_address_mark;
  std::memcpy(buffer, sector.bytes.data(), sector_bytes);
  return sector.status;
}

}  // namespace images
