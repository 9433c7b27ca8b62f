#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/bytes.h"
#include "images/format_row.h"
#include "images/sector_image.h"
#include "platform/bios_status.h"

// The images of PC-98 emulators that can hold these floppies, laid out as
// Neko Project II (kai) reads them. All fields little-endian. Tracks are
// numbered cylinder * 2 + head in every one of them.
namespace images {

// NFD r0 ("T98FDDIMAGE.R0"):
//   000-00E  "T98FDDIMAGE.R0", 0     010-10F  comment
//   110-113  header size: where the sectors' data begins
//   114      write protect            115      heads
//   120-     163 tracks x 26 sector IDs of 16 bytes:
//            C (FFh: no sector), H, R, N, MFM, DDAM, disk BIOS status of the
//            read, ST0, ST1, ST2, PDA, 5 reserved
// The data of every sector that is there follows, in the order of the table.
//
// NFD r1 ("T98FDDIMAGE.R1"): the same first 120h bytes, then the offsets of
// 164 track headers (0: no track). A track header: 16-bit sector count and
// special count, 12 reserved; then per sector C, H, R, N, MFM, DDAM, status,
// ST0-ST2, retries, PDA, 4 reserved; then 16 bytes per special read, whose
// data length is at 0Ah. Data runs from the header size on, track after track:
// each sector's bytes (1 + retries) times, then each special read's.
Claim identify_nfd(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_nfd(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

// DCP/DCU (no signature): a media byte, a map of 160 tracks (1: stored), and
// a flag (1: all tracks stored), then the stored tracks one after the other.
// Only media 19h, BASIC-2DD (16 sectors of 256 bytes), is of these floppies.
Claim identify_dcp(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_dcp(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

// VFD ("VFD1.00" or "VFD1.01", Virtual98):
//   000-007  version              008-087  memo
//   088-089  write protect        08A-08B  special drive     08C-0DB  reserved
//   0DC-     160 tracks x 26 IDs of 12 bytes: C (FFh: none), H, R, N, fill
//            byte, DDAM, MF, HD, 32-bit data offset (0 or FFFFFFFFh: the
//            sector is its fill byte throughout)
Claim identify_vfd(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_vfd(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

// DIM images, which can only hold 2HD disks, refused as what they are.
Claim identify_dim(const std::vector<std::uint8_t>& file, std::string& reason);

// What the PC-98 images share: their sectors' IDs, each put into the floppy with its read's status.
namespace pc98 {

// An ID slot that holds no sector (its C).
inline constexpr std::uint8_t no_sector = 0xFF;

// The status of a sector as its image recorded the read: a deleted mark on a good read is the deleted status.
inline std::uint8_t status_of(std::uint8_t recorded, bool deleted) {
  if (recorded == bios_status::normal_end && deleted) return bios_status::deleted_data;
  return recorded;
}

inline std::size_t bytes_of(std::uint8_t size_code) { return size_code <= 7 ? std::size_t{128} << size_code : 0; }

// Puts one sector of the size code into the floppy, its bytes taken from the file at offset (or its
// status saying they are missing). Only 256-byte sectors are of these floppies; a sector of another size
// is kept as one, and the disk BIOS does not find it when it asks for 256 bytes.
inline void put_sector(SectorImage& floppy, int track, std::uint8_t record, std::uint8_t size_code, std::uint8_t status,
                       const std::vector<std::uint8_t>& file, std::size_t offset) {
  const int cylinder = track / 2;
  const int head = track % 2;
  if (!fits(offset, bytes_of(size_code), file.size())) {
    const std::uint8_t zeros[1024] = {};
    floppy.put_other(cylinder, head, record, size_code, bios_status::missing_data_address_mark, zeros);
    return;
  }
  floppy.put_other(cylinder, head, record, size_code, status, file.data() + offset);
}

}  // namespace pc98

}  // namespace images
