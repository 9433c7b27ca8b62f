/*
 * Collects flux revolutions by track, already turned into 16-bit SCP cells, and lays them out as
 * one file at the end. While they are added, bytes_ keeps an upper count of the file's size, so
 * that the caller's limit is met before any file exists. The layout waits for take_file because
 * the most-read track fixes how many entries every track's block has. Taking the file empties the
 * writer.
 */
#include "images/flux/scp_writer.h"

#include <cmath>
#include <cstring>

#include "images/bytes.h"
#include "images/flux/scp_layout.h"

namespace images::flux {
namespace {

constexpr double scp_tick_hz = 1e9 / scp::tick_ns;  // at resolution 0
constexpr std::size_t header_bytes = scp::offsets_at;
constexpr int track_entries = scp::track_entries;
constexpr std::uint8_t disk_type_other = 0x80;

}  // namespace

bool ScpWriter::add_revolution(int cylinder, int head, const std::vector<std::uint32_t>& intervals,
                               std::uint64_t length, double tick_hz, std::size_t most_bytes) {
  const int track = cylinder * 2 + head;
  if (track < 0 || track >= track_entries) return false;
  constexpr std::size_t most_revolutions = 255;  // the header's count is a byte
  const auto found = tracks_.find(track);
  const std::size_t kept = found == tracks_.end() ? 0 : found->second.size();
  if (kept >= most_revolutions) return false;
  // Of the whole file: the header, and each track's block with room for every revolution's entry.
  if (bytes_ == 0) bytes_ = header_bytes + track_entries * 4;
  // A track's first revolution pays for the block's header and all 255 entries, 4 + 255 x 12 =
  // 3,064 bytes, since the final number of entries is not known yet; later ones add only their
  // cells.
  const std::size_t block = kept == 0 ? scp::track_header_bytes + most_revolutions * scp::revolution_entry_bytes : 0;
  Revolution revolution;
  revolution.index_ticks =
      static_cast<std::uint32_t>(std::llround(static_cast<double>(length) * scp_tick_hz / tick_hz));
  revolution.cells.reserve(intervals.size() * 2);
  // Converted on the running total, so that rounding never adds up along the track.
  std::uint64_t source_total = 0;
  std::uint64_t written_total = 0;
  for (const std::uint32_t interval : intervals) {
    source_total += interval;
    // With a 72 MHz source, intervals of 100 ticks end at 55.6, 111.1 and 166.7 SCP ticks, rounded
    // to 56, 111 and 167, so 56, 55 and 56 are written.
    const auto target =
        static_cast<std::uint64_t>(std::llround(static_cast<double>(source_total) * scp_tick_hz / tick_hz));
    // At least 1 tick, since a cell of 0 marks no transition; a tick forced here is counted in
    // written_total, so the next intervals make up for it.
    std::uint64_t ticks = target > written_total ? target - written_total : 1;
    written_total += ticks;
    // 70,000 ticks become a 0 cell and then 4,464. The 0 cell counts in flux_count too, because a
    // reader takes that many 2-byte cells.
    while (ticks > 0xFFFF) {
      revolution.cells.insert(revolution.cells.end(), {0, 0});
      ++revolution.flux_count;
      ticks -= 0x10000;
    }
    if (ticks == 0) ticks = 1;  // a 0 would carry into the next cell
    revolution.cells.push_back(static_cast<std::uint8_t>(ticks >> 8));
    revolution.cells.push_back(static_cast<std::uint8_t>(ticks));
    ++revolution.flux_count;
    if (bytes_ + block + revolution.cells.size() > most_bytes) return false;
  }
  bytes_ += block + revolution.cells.size();
  // Only here does the map change: the lookup above uses find, so a refusal leaves no empty track
  // behind.
  tracks_[track].push_back(std::move(revolution));
  return true;
}

std::vector<std::uint8_t> ScpWriter::take_file(bool single_sided) {
  std::size_t revolutions = 0;
  int last_track = 0;
  std::size_t size = header_bytes + track_entries * 4;
  for (const auto& [track, read] : tracks_) {
    if (read.size() > revolutions) revolutions = read.size();
    last_track = track;
    for (const Revolution& revolution : read) size += revolution.cells.size();
  }
  if (revolutions > 255) revolutions = 255;
  size += tracks_.size() * (scp::track_header_bytes + revolutions * scp::revolution_entry_bytes);
  std::vector<std::uint8_t> file(header_bytes + track_entries * 4, 0);
  file.reserve(size);
  std::memcpy(file.data(), "SCP", 3);
  file[scp::version_at] = 0x19;  // version 1.9 of the format
  file[scp::disk_type_at] = disk_type_other;
  file[scp::revolutions_at] = static_cast<std::uint8_t>(revolutions);
  file[scp::first_track_at] = tracks_.empty() ? 0 : static_cast<std::uint8_t>(tracks_.begin()->first);
  file[scp::last_track_at] = static_cast<std::uint8_t>(last_track);
  file[scp::flags_at] = scp::index_cued;
  file[scp::cell_width_at] = 0;                               // 16-bit cells
  file[scp::heads_at] = single_sided ? scp::only_side_0 : 0;  // side 0 only, or both
  file[scp::resolution_at] = 0;                               // 25 ns ticks
  for (auto& [track, read] : tracks_) {
    const std::size_t track_at = file.size();
    put_u32le(file.data() + header_bytes + static_cast<std::size_t>(track) * 4, static_cast<std::uint32_t>(track_at));
    file.insert(file.end(), {'T', 'R', 'K', static_cast<std::uint8_t>(track)});
    const std::size_t entries_at = file.size();
    file.resize(file.size() + revolutions * scp::revolution_entry_bytes, 0);
    for (std::size_t r = 0; r < read.size() && r < revolutions; ++r) {
      std::uint8_t* entry = file.data() + entries_at + r * scp::revolution_entry_bytes;
      put_u32le(entry, read[r].index_ticks);
      put_u32le(entry + 4, read[r].flux_count);
      // Counted from the block's "TRK", and taken before the insert, while the file's end is still
      // where these cells will begin.
      put_u32le(entry + 8, static_cast<std::uint32_t>(file.size() - track_at));
      file.insert(file.end(), read[r].cells.begin(), read[r].cells.end());
      std::vector<std::uint8_t>().swap(read[r].cells);
    }
  }
  tracks_.clear();
  bytes_ = 0;
  // Summed last, because the sum covers the offsets and entries filled in above.
  std::uint32_t sum = 0;
  for (std::size_t i = header_bytes; i < file.size(); ++i) sum += file[i];
  put_u32le(file.data() + scp::checksum_at, sum);
  return file;
}

}  // namespace images::flux
