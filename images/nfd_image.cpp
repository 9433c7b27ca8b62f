/*
 * Recognises two revisions of NFD floppy image by signature and turns either into a SectorImage.
 * Sector data has no offsets of its own: it lies end to end from the offset held in the header, so
 * both readers walk the tracks in stored order and move a running offset past each sector entry
 * they meet. R0 has a fixed table of ids, R1 a table of offsets to track headers, with repeated
 * copies and special entries. identify_nfd must have claimed the file before open_nfd, since its
 * size check covers the tables the readers index without checks.
 */
#include "images/pc98_images.h"

#include <set>

#include "images/passed_over.h"

namespace images {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Each array ends in a zero byte that sizeof counts, so the length given to starts_with is 15, not
// 14.
constexpr char nfd_r0_signature[] = "T98FDDIMAGE.R0";
constexpr char nfd_r1_signature[] = "T98FDDIMAGE.R1";
constexpr std::size_t nfd_head_size_at = 0x110;
constexpr std::size_t nfd_r0_ids_at = 0x120;
constexpr int nfd_r0_tracks = 163;
constexpr int nfd_sectors_per_track = 26;
constexpr std::size_t nfd_id_bytes = 16;
// 288 + 163 * 26 * 16 + 16 = 68,112 bytes.
constexpr std::size_t nfd_r0_header_bytes = nfd_r0_ids_at + nfd_r0_tracks * nfd_sectors_per_track * nfd_id_bytes + 16;
constexpr std::size_t nfd_r1_tracks_at = 0x120;
constexpr int nfd_r1_tracks = 164;
// 288 + 164 * 4 + 16 = 960 bytes.
constexpr std::size_t nfd_r1_header_bytes = nfd_r1_tracks_at + nfd_r1_tracks * 4 + 16;

std::unique_ptr<FloppyUnit> open_nfd_r0(const Bytes& file, WorkMeter* meter) {
  auto floppy = std::make_unique<SectorImage>(meter);
  std::size_t data = get_u32le(file.data() + nfd_head_size_at);
  for (int track = 0; track < nfd_r0_tracks; ++track) {
    for (int slot = 0; slot < nfd_sectors_per_track; ++slot) {
      const std::uint8_t* id = file.data() + nfd_r0_ids_at + (track * nfd_sectors_per_track + slot) * nfd_id_bytes;
      // An empty slot takes no room in the data, so the offset must stay where it is.
      if (id[0] == pc98::no_sector) continue;
      pc98::put_sector(*floppy, track, id[2], id[3], pc98::status_of(id[6], id[5] != 0), file, data);
      data += pc98::bytes_of(id[3]);
    }
  }
  return floppy;
}

// The copy of a sector that most of its stored copies agree with; conflict when they do not all agree.
std::size_t best_copy(const Bytes& file, std::size_t first, std::size_t length, int copies, bool& conflict) {
  conflict = false;
  std::size_t best = first;
  int best_votes = 0;
  for (int candidate = 0; candidate < copies; ++candidate) {
    const std::size_t at = first + candidate * length;
    // Later copies lie further on, so none of them can fit either.
    if (!fits(at, length, file.size())) break;
    int votes = 0;
    for (int other = 0; other < copies; ++other) {
      const std::size_t other_at = first + other * length;
      if (fits(other_at, length, file.size()) && std::memcmp(file.data() + at, file.data() + other_at, length) == 0) {
        ++votes;
      }
    }
    // A copy counts its own vote, so agreement gives votes == copies; one cut off by the end of
    // the file gives no vote and so makes a conflict too.
    if (votes != copies) conflict = true;
    // Copies A, B, B get 1, 2 and 2 votes: the second is taken. On a tie, as A, B, the earlier
    // stays.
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
    // An offset of 0 marks a track without a header.
    if (header == 0) continue;
    if (!fits(header, 16, file.size())) continue;  // a track header past the end: the track is not there
    if (!headers_read.insert(header).second) {
      ++repeated_headers;
      continue;
    }
    const int sectors = get_u16le(file.data() + header);
    const int specials = get_u16le(file.data() + header + 2);
    if (static_cast<std::size_t>(sectors) > geometry::most_sectors_a_track) ++crowded_tracks;
    // The 16-byte ids of the sectors follow the header, then those of the specials; id_at runs on
    // through both loops.
    std::size_t id_at = header + 16;
    for (int slot = 0; slot < sectors && fits(id_at, 16, file.size()); ++slot, id_at += 16) {
      const std::uint8_t* id = file.data() + id_at;
      const std::size_t length = pc98::bytes_of(id[3]);
      // The byte counts the copies beyond the first: 0 means one copy, 2 means three.
      const int copies = 1 + id[10];
      if (static_cast<std::size_t>(slot) >= geometry::most_sectors_a_track) {
        count_work(meter, 1);
        data += length * copies;
        continue;
      }
      bool conflict = false;
      // Only sectors of size code 1 are put to the vote; others give their first copy.
      const std::size_t chosen = id[3] == 1 ? best_copy(file, data, length, copies, conflict) : data;
      std::uint8_t status = pc98::status_of(id[6], id[5] != 0);
      // Copies of one read that disagree are no reliable sector: its data is in doubt, as a CRC error says.
      if (conflict && status == bios_status::normal_end) {
        status = bios_status::data_crc_error;
        ++conflicts;
      }
      pc98::put_sector(*floppy, track, id[2], id[3], status, file, chosen);
      // Past every copy, whichever was chosen: three of 256 bytes move it by 768.
      data += length * copies;
    }
    for (int special = 0; special < specials && fits(id_at, 16, file.size()); ++special, id_at += 16) {
      const std::uint8_t* id = file.data() + id_at;
      // Specials are not put on the floppy, but their data must be stepped over or later tracks
      // would read from the wrong place. Their repeat count is in byte 9, not 10, and their length
      // is given in bytes.
      data += std::size_t{get_u32le(id + 0x0A)} * (1 + id[9]);
    }
  }
  if (conflicts > 0) {
    // Assigned, not appended, so it has to come before the two notes below.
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

Claim identify_nfd(const Bytes& file, std::string& reason) {
  const bool r0 = starts_with(file, nfd_r0_signature, sizeof nfd_r0_signature);
  const bool r1 = starts_with(file, nfd_r1_signature, sizeof nfd_r1_signature);
  if (!r0 && !r1) return Claim::not_mine;
  // A data offset equal to the file's size passes.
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

}  // namespace images
