/*
 * Tells what a disk holds by trying to read its tracks sector by sector, for a directory that
 * fails to load as well as for one that loads but may belong to another machine. Both paths rest
 * on a census of one track, which differs only in the read statuses it counts. For a failed
 * directory, the counts over the first cylinders become a finding, which is kept in the session
 * and turned into words. For a loaded one, cylinder 0 is judged first, then the names and start
 * positions of the entries, so the directory must be loaded beforehand.
 */
#include "batch/disk_session.h"

#include "encoding/cp932.h"
#include "images/sector_image.h"
#include "platform/bios_status.h"

namespace batch {
namespace {

// A directory's name as a Rupo floppy has it: characters of Shift_JIS text, no control among them.
bool reads_as_a_name(const char* name) {
  encoding::Cp932Stream stream;
  bool text = true;
  const auto character = [&](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    // A null character counts as no text. The cast keeps UTF-8 bytes from 0x80 up from comparing
    // as negative, and so as controls, where char is signed.
    if (utf8 == nullptr || static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7F ||
        encoding::is_c1_control(utf8, length)) {
      text = false;
    }
  };
  for (const char* at = name; *at != 0; ++at) stream.take(static_cast<unsigned char>(*at), character);
  // Lets the stream hand over what it still holds once the name has ended, judged by the same
  // test.
  stream.finish(character);
  return text;
}

}  // namespace

DiskSession::TrackCensus DiskSession::census(int cylinder, int head, bool (*counts)(int status)) {
  disk::DiskAccess& disk = program_.disk;
  // Room for the largest size tried, 128 << 3 = 1024 bytes.
  std::uint8_t buffer[1024];
  TrackCensus track;
  // Every number from 0 to 36 is tried in all four sizes, so one track costs 148 reads.
  for (int sector = 0; sector <= TrackCensus::highest_record; ++sector) {
    for (int size_code = 0; size_code < TrackCensus::size_codes; ++size_code) {
      if (!counts(disk.read_sector(disk.device_code, cylinder, head, sector, size_code, buffer))) continue;
      ++track.of_size[size_code];
      if (images::geometry::is_own_sector(sector, size_code)) {
        ++track.own;
      } else if (size_code == 1) {
        ++track.other_numbers;
      } else {
        // Later reads overwrite earlier ones, so the highest-numbered sector decides, and its
        // largest size if several count.
        track.last_other_size = size_code;
      }
    }
  }
  return track;
}

report::Finding DiskSession::directory_finding() {
  using report::FindingKind;
  // A sector is there when its ID is found, whatever became of its data.
  const auto found = [](int status) {
    return status == bios_status::normal_end || status == bios_status::deleted_data ||
           status == bios_status::data_crc_error || status == bios_status::missing_data_address_mark;
  };
  // With both heads, this makes eight censuses.
  constexpr int cylinders_looked_at = 4;
  constexpr int size_codes = TrackCensus::size_codes;
  int ours = 0, head_one = 0;
  int most_a_track[size_codes] = {};  // of each size, on head 0; of 256 bytes, counted past 16 too
  int total[size_codes] = {};
  for (int cylinder = 0; cylinder < cylinders_looked_at; ++cylinder) {
    const TrackCensus track = census(cylinder, 0, found);
    const TrackCensus other_side = census(cylinder, 1, found);
    ours += track.own;
    for (int size_code = 0; size_code < size_codes; ++size_code) {
      total[size_code] += track.of_size[size_code];
      most_a_track[size_code] = std::max(most_a_track[size_code], track.of_size[size_code]);
      head_one += other_side.of_size[size_code];
    }
  }
  const auto other_sectors = [&](int size_code) {
    return report::Finding{
        FindingKind::other_sectors, {128.0 * (1 << size_code), static_cast<double>(most_a_track[size_code])}, {}, ""};
  };
  // Tested before the own sectors, because a track of 26 sectors of 256 bytes also holds numbers 1
  // to 16 and would pass for a Rupo one.
  if (most_a_track[1] > layout::sectors_per_track) return other_sectors(1);
  if (ours == 0) {
    int commonest = -1;
    for (int size_code = 0; size_code < size_codes; ++size_code) {
      // The strict comparison leaves a tie with the smaller size.
      if (size_code != 1 && total[size_code] > 0 && (commonest < 0 || total[size_code] > total[commonest])) {
        commonest = size_code;
      }
    }
    if (commonest >= 0) return other_sectors(commonest);
    if (head_one > 0) return {FindingKind::head_one_only, {}, {}, ""};
    if (in_unit != nullptr && read_broken_off(*in_unit)) return {FindingKind::read_broken_off, {}, {}, ""};
    return {FindingKind::blank, {}, {}, ""};
  }
  std::uint8_t buffer[disk::sector_bytes];
  disk::DiskAccess& disk = program_.disk;
  report::Finding lost{FindingKind::directory_unreadable, {}, {}, ""};
  // All three directory sectors are read even after one fails, because diagnosis() prints three
  // statuses.
  for (int i = 0; i < 3; ++i) {
    const int status = disk.read_sector(disk.device_code, 0, 0, 5 + i, 1, buffer);
    lost.numbers.push_back(status);
    lost.sectors.push_back({0, 5 + i, status});
  }
  return lost;
}

std::string DiskSession::diagnosis() {
  last_directory_finding = directory_finding();
  const report::Finding& finding = last_directory_finding;
  switch (finding.kind) {
    case report::FindingKind::other_sectors: {
      // Turns bytes back into a size code: for 512, the loop passes 128 and 256 and stops at code
      // 2.
      int size_code = 0;
      while (size_code < TrackCensus::size_codes - 1 && (128 << size_code) < finding.numbers[0]) ++size_code;
      return images::other_sectors_text(size_code, static_cast<int>(finding.numbers[1]));
    }
    case report::FindingKind::head_one_only:
      return "only head 1 holds sectors: the image holds the other side of a disk";
    case report::FindingKind::read_broken_off: return "the read stopped before any sector was read";
    case report::FindingKind::directory_unreadable: {
      char statuses[64];
      std::snprintf(statuses, sizeof statuses, "%02Xh, %02Xh, %02Xh", finding.sectors[0].status,
                    finding.sectors[1].status, finding.sectors[2].status);
      return std::string(directory_damaged_only) + statuses + "): another read of the disk may get them";
    }
    default: return "no sector reads at all: the image holds no sectors, or the disk is not formatted";
  }
}

std::string DiskSession::foreign_signs() {
  // Another machine's tracks: cylinder 0 holds sectors a Rupo floppy has not.
  const TrackCensus track = census(0, 0, [](int status) { return status == bios_status::normal_end; });
  if (track.other_numbers > 0) {
    // Ten sectors numbered outside 1 to 16 are told as a track of 26.
    return images::other_sectors_text(1, layout::sectors_per_track + track.other_numbers);
  }
  if (track.last_other_size >= 0) {
    return "cylinder 0 holds " + std::to_string(128 << track.last_other_size) +
           "-byte sectors too: another machine's disk";
  }
  // A directory of another machine's disk, read as a Rupo one: names that are no text, starts off the disk.
  int documents = 0, past_the_end = 0, not_text = 0;
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (is_empty_slot(document)) continue;
    // Empty slots are left out, so the shares below are of real entries.
    ++documents;
    layout::WalkPosition start;
    // A start that cannot be read is not counted as past the end.
    if (program_.walk.read_start(document, start) == 0 && start.cylinder > layout::last_cylinder) ++past_the_end;
    if (!reads_as_a_name(program_.directory.name(document))) ++not_text;
  }
  if (documents == 0) return every_slot_empty;
  // Most of them, not one: a worn floppy's one odd entry is no sign.
  if (documents >= 2 && past_the_end * 2 > documents) {
    // Three of five documents are enough, two of four are not, and a lone document never is.
    return std::to_string(past_the_end) + " of its " + std::to_string(documents) +
           " documents start past cylinder 76, where no Rupo floppy has one";
  }
  if (documents >= 2 && not_text * 2 > documents) {
    return std::to_string(not_text) + " of its " + std::to_string(documents) + " document names are not text";
  }
  return "";
}

}  // namespace batch
