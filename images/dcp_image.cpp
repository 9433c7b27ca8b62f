/*
 * Recognises a DCP image by its 162-byte header and exact size, then loads its sectors into a
 * SectorImage. Byte 0 is the media type, the next 160 bytes flag the stored tracks, and the last
 * byte says that all are stored. open_dcp checks no sizes itself, so it must only get a file that
 * identify_dcp has claimed.
 */
#include "images/pc98_images.h"

#include "images/floppy_geometry.h"

namespace images {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t dcp_header_bytes = 162;
constexpr int dcp_tracks = 160;
constexpr std::uint8_t dcp_basic_2dd = 0x19;

}  // namespace

Claim identify_dcp(const Bytes& file, std::string& reason) {
  if (file.size() < dcp_header_bytes) return Claim::not_mine;
  const std::uint8_t all_tracks = file[dcp_header_bytes - 1];
  // Flags are 0 or 1 only; any other value here or in the map rules the format out.
  if (all_tracks > 1) return Claim::not_mine;
  int stored = 0;
  for (int track = 0; track < dcp_tracks; ++track) {
    if (file[1 + track] > 1) return Claim::not_mine;
    stored += file[1 + track];
  }
  // The all-tracks flag overrides the map, here as in open_dcp, so both count the same tracks.
  if (all_tracks) stored = dcp_tracks;
  // The media types and their tracks: sectors of 128 << N bytes.
  struct Media {
    std::uint8_t type;
    const char* name;
    std::size_t track_bytes;
  };
  constexpr Media media[] = {
      {0x01, "2HD of 8 sectors (1.25 MB)", 8 * 1024},
      {0x02, "2HD of 15 sectors (1.21 MB)", 15 * 512},
      {0x03, "2HQ of 18 sectors (1.44 MB)", 18 * 512},
      {0x04, "2DD of 8 sectors (640 KB)", 8 * 512},
      {0x05, "2DD of 9 sectors (720 KB)", 9 * 512},
      {0x08, "2HD of 9 sectors (1.44 MB)", 9 * 1024},
      {0x11, "BASIC-2HD", 26 * 256},
      {dcp_basic_2dd, "BASIC-2DD", geometry::track_bytes},
      {0x21, "2HD of 26 sectors", 26 * 256},
  };
  for (const Media& m : media) {
    if (file[0] != m.type) continue;
    // Without a signature, only a size that the map accounts for to the byte makes a file DCP.
    if (file.size() != dcp_header_bytes + stored * m.track_bytes) return Claim::not_mine;
    // With all 160 tracks of 4096 bytes, the file is 162 + 655360 = 655522 bytes.
    if (m.type == dcp_basic_2dd) return Claim::mine;
    reason = std::string("a DCP image of a ") + m.name + " disk" + geometry::other_geometry;
    return Claim::refused;
  }
  return Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_dcp(Bytes file, const ImageReaders& readers, std::string&, std::string&) {
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  const bool all_tracks = file[dcp_header_bytes - 1] == 1;
  std::size_t data = dcp_header_bytes;
  for (int track = 0; track < dcp_tracks; ++track) {
    // The data offset stays put, because the next stored track follows directly.
    if (!all_tracks && file[1 + track] != 1) continue;  // a track not stored: no sectors there
    for (int record = 1; record <= geometry::sectors_per_track; ++record) {
      pc98::put_sector(*floppy, track, static_cast<std::uint8_t>(record), 1, bios_status::normal_end, file, data);
      data += geometry::sector_bytes;
    }
  }
  return floppy;
}

}  // namespace images
