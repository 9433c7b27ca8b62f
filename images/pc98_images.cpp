#include "images/pc98_images.h"

#include <cstring>
#include <set>

#include "images/floppy_geometry.h"
#include "images/little_endian.h"
#include "images/passed_over.h"
#include "images/sector_image.h"
#include "platform/bios_status.h"

namespace images {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The array's closing zero is compared too, since sizeof counts it: 15 bytes for 14 letters.
constexpr char nfd_r0_signature[] = "T98FDDIMAGE.R0";
constexpr char nfd_r1_signature[] = "T98FDDIMAGE.R1";
constexpr std::size_t nfd_head_size_at = 0x110;
constexpr std::size_t nfd_r0_ids_at = 0x120;
constexpr int nfd_r0_tracks = 163;
constexpr int nfd_sectors_per_track = 26;
constexpr std::size_t nfd_id_bytes = 16;
// 0x120 + 163 x 26 x 16 + 16 = 68112 bytes, the least an r0 file must have before its ID table may
// be read.
constexpr std::size_t nfd_r0_header_bytes = nfd_r0_ids_at + nfd_r0_tracks * nfd_sectors_per_track * nfd_id_bytes + 16;
constexpr std::size_t nfd_r1_tracks_at = 0x120;
constexpr int nfd_r1_tracks = 164;
// 0x120 + 164 x 4 + 16 = 960 bytes: only the offset table is covered, so each track header needs
// its own bounds test.
constexpr std::size_t nfd_r1_header_bytes = nfd_r1_tracks_at + nfd_r1_tracks * 4 + 16;
constexpr std::uint8_t no_sector = 0xFF;

// One media byte, 160 map bytes and one flag byte; the flag is therefore at 161.
constexpr std::size_t dcp_header_bytes = 162;
constexpr int dcp_tracks = 160;
constexpr std::uint8_t dcp_basic_2dd = 0x19;

constexpr std::size_t vfd_ids_at = 0xDC;
constexpr int vfd_tracks = 160;
constexpr int vfd_sectors_per_track = 26;
constexpr std::size_t vfd_id_bytes = 12;
// 0xDC + 160 x 26 x 12 + 32 = 50172 bytes.
constexpr std::size_t vfd_header_bytes = vfd_ids_at + vfd_tracks * vfd_sectors_per_track * vfd_id_bytes + 32;

bool starts_with(const Bytes& file, const char* signature, std::size_t length) {
  return file.size() >= length && std::memcmp(file.data(), signature, length) == 0;
}

// The status of a sector as its image recorded the read: a deleted mark on a good read is the deleted status.
std::uint8_t status_of(std::uint8_t recorded, bool deleted) {
  if (recorded == bios_status::normal_end && deleted) return bios_status::deleted_data;
  return recorded;
}

// Code 1 gives 256 bytes and code 7 gives 16384. A larger code gives 0, which keeps the shift in
// range and leaves a running data offset where it was.
std::size_t bytes_of(std::uint8_t size_code) { return size_code <= 7 ? std::size_t{128} << size_code : 0; }

// Puts one sector of the size code into the floppy, its bytes taken from the file at offset (or its
// status saying they are missing). Only 256-byte sectors are of these floppies; a sector of another size
// is kept as one, and the disk BIOS does not find it when it asks for 256 bytes.
void put_sector(SectorImage& floppy, int track, std::uint8_t record, std::uint8_t size_code, std::uint8_t status,
                const Bytes& file, std::size_t offset) {
  // Undoes cylinder * 2 + head: track 79 is cylinder 39, head 1.
  const int cylinder = track / 2;
  const int head = track % 2;
  // The status the image recorded is dropped here, because without its bytes even a good read has
  // nothing to deliver.
  if (!fits(offset, bytes_of(size_code), file.size())) {
    const std::uint8_t zeros[1024] = {};
    floppy.put_other(cylinder, head, record, size_code, bios_status::missing_data_address_mark, zeros);
    return;
  }
  floppy.put_other(cylinder, head, record, size_code, status, file.data() + offset);
}

std::unique_ptr<FloppyUnit> open_nfd_r0(const Bytes& file, WorkMeter* meter) {
  auto floppy = std::make_unique<SectorImage>(meter);
  std::size_t data = get_u32le(file.data() + nfd_head_size_at);
  for (int track = 0; track < nfd_r0_tracks; ++track) {
    for (int slot = 0; slot < nfd_sectors_per_track; ++slot) {
      const std::uint8_t* id = file.data() + nfd_r0_ids_at + (track * nfd_sectors_per_track + slot) * nfd_id_bytes;
      if (id[0] == no_sector) continue;
      put_sector(*floppy, track, id[2], id[3], status_of(id[6], id[5] != 0), file, data);
      data += bytes_of(id[3]);
    }
  }
  return floppy;
}

// The copy of a sector that most of its stored copies agree with; conflict when they do not all agree.
std::size_t best_copy(const Bytes& file, std::size_t first, std::size_t length, int copies, bool& conflict) {
  // Each copy gets a vote from every copy equal to it, itself included. With copies A, B, B the
  // votes are 1, 2, 2: the second is chosen and conflict is set. On a tie the earliest copy stays,
  // as only more votes replace it.
  conflict = false;
  std::size_t best = first;
  int best_votes = 0;
  for (int candidate = 0; candidate < copies; ++candidate) {
    const std::size_t at = first + candidate * length;
    // If even the first copy runs past the end, first is returned without a conflict, and
    // put_sector then finds the data missing.
    if (!fits(at, length, file.size())) break;
    int votes = 0;
    for (int other = 0; other < copies; ++other) {
      const std::size_t other_at = first + other * length;
      if (fits(other_at, length, file.size()) && std::memcmp(file.data() + at, file.data() + other_at, length) == 0) {
        ++votes;
      }
    }
    // A copy cut off by the end of the file gives no vote, so the copies before it count as a
    // conflict as well.
    if (votes != copies) conflict = true;
    if (votes > best_votes) {
      best_votes = votes;
      best = at;
    }
  }
  return best;
}

std::unique_ptr<FloppyUnit> open_nfd_r1(const Bytes& file, std::string& note, WorkMeter* meter) {
  auto floppy = std::make_unique<SectorImage>(meter);
  std::size_t data = get_u32le(file.data() + nfd_head_size_at);
  int conflicts = 0, repeated_headers = 0, crowded_tracks = 0;
  // The work follows the file's bytes: a track header that another track named already is passed over, and the
  // sectors of a track past what one holds are only counted for where the next data is.
  std::set<std::size_t> headers_read;
  for (int track = 0; track < nfd_r1_tracks; ++track) {
    const std::size_t header = get_u32le(file.data() + nfd_r1_tracks_at + track * 4);
    if (header == 0) continue;
    if (!fits(header, 16, file.size())) continue;  // a track header past the end: the track is not there
    if (!headers_read.insert(header).second) {
      ++repeated_headers;
      continue;
    }
    const int sectors = get_u16le(file.data() + header);
    const int specials = get_u16le(file.data() + header + 2);
    if (static_cast<std::size_t>(sectors) > geometry::most_sectors_a_track) ++crowded_tracks;
    std::size_t id_at = header + 16;
    for (int slot = 0; slot < sectors && fits(id_at, 16, file.size()); ++slot, id_at += 16) {
      const std::uint8_t* id = file.data() + id_at;
      const std::size_t length = bytes_of(id[3]);
      const int copies = 1 + id[10];
      if (static_cast<std::size_t>(slot) >= geometry::most_sectors_a_track) {
        count_work(meter, 1);
        data += length * copies;
        continue;
      }
      bool conflict = false;
      const std::size_t chosen = id[3] == 1 ? best_copy(file, data, length, copies, conflict) : data;
      std::uint8_t status = status_of(id[6], id[5] != 0);
      // Copies of one read that disagree are no reliable sector: its data is in doubt, as a CRC error says.
      if (conflict && status == bios_status::normal_end) {
        status = bios_status::data_crc_error;
        ++conflicts;
      }
      put_sector(*floppy, track, id[2], id[3], status, file, chosen);
      data += length * copies;
    }
    for (int special = 0; special < specials && fits(id_at, 16, file.size()); ++special, id_at += 16) {
      const std::uint8_t* id = file.data() + id_at;
      data += std::size_t{get_u32le(id + 0x0A)} * (1 + id[9]);
    }
  }
  if (conflicts > 0) {
    note = std::to_string(conflicts) + " sector" + (conflicts == 1 ? "" : "s") +
           " stored several times with copies that differ; taken as unreadable";
  }
  if (repeated_headers > 0) {
    add_to_note(note, std::to_string(repeated_headers) + (repeated_headers == 1 ? " track names" : " tracks name") +
                          " the header of another track, and " + (repeated_headers == 1 ? "is" : "are") +
                          " passed over");
  }
  if (crowded_tracks > 0) add_to_note(note, crowded_tracks_text(crowded_tracks));
  return floppy;
}

}  // namespace

// The length test comes before the header size is read, since that field lies within the bytes it
// assures. Only the header has to be whole: sectors whose data is cut off still open, with a
// status that says so.
Claim identify_nfd(const Bytes& file, std::string& reason) {
  const bool r0 = starts_with(file, nfd_r0_signature, sizeof nfd_r0_signature);
  const bool r1 = starts_with(file, nfd_r1_signature, sizeof nfd_r1_signature);
  if (!r0 && !r1) return Claim::not_mine;
  if (file.size() < (r0 ? nfd_r0_header_bytes : nfd_r1_header_bytes) ||
      get_u32le(file.data() + nfd_head_size_at) > file.size()) {
    reason = "an NFD image cut short in its header";
    return Claim::damaged;
  }
  return Claim::mine;
}

std::unique_ptr<FloppyUnit> open_nfd(Bytes file, const ImageReaders& readers, std::string&, std::string& note) {
  if (starts_with(file, nfd_r0_signature, sizeof nfd_r0_signature)) return open_nfd_r0(file, readers.meter);
  return open_nfd_r1(file, note, readers.meter);
}

Claim identify_dcp(const Bytes& file, std::string& reason) {
  if (file.size() < dcp_header_bytes) return Claim::not_mine;
  const std::uint8_t all_tracks = file[dcp_header_bytes - 1];
  if (all_tracks > 1) return Claim::not_mine;
  int stored = 0;
  for (int track = 0; track < dcp_tracks; ++track) {
    if (file[1 + track] > 1) return Claim::not_mine;
    stored += file[1 + track];
  }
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
    if (m.type == dcp_basic_2dd) return Claim::mine;
    reason = std::string("a DCP image of a ") + m.name + " disk" + geometry::other_geometry;
    return Claim::damaged;
  }
  return Claim::not_mine;
}

std::unique_ptr<FloppyUnit> open_dcp(Bytes file, const ImageReaders& readers, std::string&, std::string&) {
  auto floppy = std::make_unique<SectorImage>(readers.meter);
  const bool all_tracks = file[dcp_header_bytes - 1] == 1;
  std::size_t data = dcp_header_bytes;
  for (int track = 0; track < dcp_tracks; ++track) {
    if (!all_tracks && file[1 + track] != 1) continue;  // a track not stored: no sectors there
    for (int record = 1; record <= geometry::sectors_per_track; ++record) {
      put_sector(*floppy, track, static_cast<std::uint8_t>(record), 1, bios_status::normal_end, file, data);
      data += geometry::sector_bytes;
    }
  }
  return floppy;
}

Claim identify_vfd(const Bytes& file, std::string& reason) {
  // Eight bytes take in the zero after the seven letters.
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
    if (id[0] == no_sector) continue;
    // Sectors are found by their own C and H, as the emulator finds them.
    const int track = id[0] * 2 + (id[1] & 1);
    const std::uint32_t data = get_u32le(id + 8);
    const std::uint8_t status = status_of(bios_status::normal_end, id[5] != 0);
    if (data == 0 || data == 0xFFFFFFFF) {
      const Bytes fill(bytes_of(id[3]), id[4]);
      put_sector(*floppy, track, id[2], id[3], status, fill, 0);
    } else {
      put_sector(*floppy, track, id[2], id[3], status, file, data);
    }
  }
  return floppy;
}

Claim identify_dim(const Bytes& file, std::string& reason) {
  if (file.size() >= 0xB6 && std::memcmp(file.data() + 0xAB, "DIFC HEADER", 11) == 0) {
    reason = std::string("a DIM image, which holds only 2HD disks") + geometry::other_geometry;
    return Claim::damaged;
  }
  return Claim::not_mine;
}

}  // namespace images
