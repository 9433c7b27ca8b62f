/*
 * Recognises a VFD image and builds a sector image from its table of sector IDs. identify_vfd has
 * to accept the file first, since open_vfd walks the whole table relying on the header being
 * complete.
 */
#include "images/pc98_images.h"

namespace images {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t vfd_ids_at = 0xDC;
constexpr int vfd_tracks = 160;
constexpr int vfd_sectors_per_track = 26;
constexpr std::size_t vfd_id_bytes = 12;
// 220 + 160 * 26 * 12 + 32 = 50172 bytes.
constexpr std::size_t vfd_header_bytes = vfd_ids_at + vfd_tracks * vfd_sectors_per_track * vfd_id_bytes + 32;

}  // namespace

Claim identify_vfd(const Bytes& file, std::string& reason) {
  if (!starts_with(file, "VFD1.00", 8) && !starts_with(file, "VFD1.01", 8)) return Claim::not_mine;
  if (file.size() < vfd_header_bytes) {
    reason = "a VFD image cut short in its header";
    return Claim::damaged;
  }
  return Claim::mine;
}

std::unique_ptr<FloppyUnit> open_vfd(Bytes file, const ImageReaders& readers, std::string&, std::string&) {
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  for (int slot = 0; slot < vfd_tracks * vfd_sectors_per_track; ++slot) {
    const std::uint8_t* id = file.data() + vfd_ids_at + slot * vfd_id_bytes;
    // An empty slot does not end the table: later slots may still hold sectors.
    if (id[0] == pc98::no_sector) continue;
    // Sectors are found by their own C and H, as the emulator finds them.
    const int track = id[0] * 2 + (id[1] & 1);
    const std::uint32_t data = get_u32le(id + 8);
    const std::uint8_t status = pc98::status_of(bios_status::normal_end, id[5] != 0);
    // With no stored data, the sector is made of one repeated byte, id[4], at the length id[3]
    // gives.
    if (data == 0 || data == 0xFFFFFFFF) {
      const Bytes fill(pc98::bytes_of(id[3]), id[4]);
      pc98::put_sector(*floppy, track, id[2], id[3], status, fill, 0);
    } else {
      pc98::put_sector(*floppy, track, id[2], id[3], status, file, data);
    }
  }
  return floppy;
}

}  // namespace images
