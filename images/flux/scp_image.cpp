#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"
#include "images/flux/scp_layout.h"

namespace images::flux {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of the file that some revolution's flux already took: a file whose tracks or revolutions share their
// flux is damaged (or made to cost a reader thousands of decodings of the same bytes), and each byte is read once.
class TakenFlux {
 public:
  // Takes [from, to) when no part of it was taken before.
  bool take(std::size_t from, std::size_t to) {
    auto after = taken_.lower_bound(from);
    if (after != taken_.end() && after->first < to) return false;
    if (after != taken_.begin() && std::prev(after)->second > from) return false;
    taken_.emplace(from, to);
    return true;
  }

 private:
  std::map<std::size_t, std::size_t> taken_;  // start to end
};

struct TrackBlock {
  std::vector<Revolution> revolutions;
  int shared = 0;  // revolutions left out because their flux is another's
};

// The revolutions of one TRK block; nothing when it is not there or not whole.
TrackBlock revolutions_at(const Bytes& file, std::size_t track_at, int revolutions, double tick_ns, bool is_index_cued,
                          TakenFlux& taken) {
  TrackBlock result;
  if (!fits(track_at, scp::track_header_bytes + scp::revolution_entry_bytes * static_cast<std::size_t>(revolutions),
            file.size()))
    return result;
  if (std::memcmp(file.data() + track_at, "TRK", 3) != 0) return result;
  for (int revolution = 0; revolution < revolutions; ++revolution) {
    const std::uint8_t* entry =
        file.data() + track_at + scp::track_header_bytes + revolution * scp::revolution_entry_bytes;
    const std::uint32_t index_ticks = get_u32le(entry);
    const std::uint32_t count = get_u32le(entry + 4);
    const std::size_t data_at = track_at + get_u32le(entry + 8);
    if (count == 0) continue;  // an empty revolution, as some writers leave at the end
    if (!fits(data_at, std::size_t{count} * 2, file.size())) break;  // the count lies: the rest is not there
    if (!taken.take(data_at, data_at + std::size_t{count} * 2)) {
      ++result.shared;
      continue;
    }
    // The decoder joins no more revolutions than this; past them, the flux is kept by nobody.
    if (result.revolutions.size() >= static_cast<std::size_t>(most_revolutions_decoded) + 1) continue;
    Revolution taken_revolution;
    taken_revolution.duration_ns = index_ticks * tick_ns;
    const std::uint32_t kept = std::min<std::uint32_t>(count, most_intervals_per_revolution);
    taken_revolution.intervals_ns.reserve(kept);
    std::uint64_t carried = 0;
    for (std::uint32_t i = 0; i < count && taken_revolution.intervals_ns.size() < kept; ++i) {
      const std::uint32_t value = static_cast<std::uint32_t>(file[data_at + i * 2] << 8 | file[data_at + i * 2 + 1]);
      if (value == 0) {
        carried += 65536;
        continue;
      }
      const double ns = static_cast<double>(carried + value) * tick_ns;
      carried = 0;
      taken_revolution.intervals_ns.push_back(interval_ns_of(ns));
    }
    result.revolutions.push_back(std::move(taken_revolution));
  }
  // A capture not cued to the index starts anywhere: its first revolution is not whole.
  if (!is_index_cued && result.revolutions.size() > 1) result.revolutions.erase(result.revolutions.begin());
  if (result.revolutions.size() > static_cast<std::size_t>(most_revolutions_decoded)) {
    result.revolutions.resize(most_revolutions_decoded);
  }
  return result;
}

}  // namespace

Claim identify_scp(const Bytes& file, std::string& reason) {
  if (file.size() < 3 || std::memcmp(file.data(), "SCP", 3) != 0) return Claim::not_mine;
  if (file.size() < scp::offsets_at + 4) {
    reason = "an SCP flux image cut short in its header";
    return Claim::damaged;
  }
  if (file[scp::cell_width_at] != 0 && file[scp::cell_width_at] != 16) {
    reason = "an SCP flux image of " + std::to_string(file[scp::cell_width_at]) +
             "-bit cells, which this program does not read";
    return Claim::refused;
  }
  return Claim::mine;
}

std::unique_ptr<FloppyUnit> open_scp(Bytes file, const ImageReaders& readers, std::string& reason, std::string& note) {
  const int revolutions = file[scp::revolutions_at];
  const double tick_ns = scp::tick_ns * (file[scp::resolution_at] + 1);
  const bool is_index_cued = (file[scp::flags_at] & scp::index_cued) != 0;
  // A short table ends where the first track begins.
  std::size_t entries = (file.size() - scp::offsets_at) / 4;
  if (entries > scp::track_entries) entries = scp::track_entries;
  std::vector<std::size_t> offsets(entries);
  for (std::size_t i = 0; i < entries; ++i) offsets[i] = get_u32le(file.data() + scp::offsets_at + i * 4);
  for (std::size_t i = 0; i < entries; ++i) {
    // An offset into the header is none; one into the table ends the table there.
    if (offsets[i] != 0 && offsets[i] < scp::offsets_at) offsets[i] = 0;
    if (offsets[i] != 0 && offsets[i] < scp::offsets_at + entries * 4) entries = (offsets[i] - scp::offsets_at) / 4;
  }
  offsets.resize(entries);
  // Old single-sided files number their tracks one after the other (0, 1, 2...) instead of by cylinder x 2.
  bool consecutive = file[scp::heads_at] == scp::only_side_0 && entries > 1 && offsets[1] != 0;
  if (consecutive && fits(offsets[1], 4, file.size())) consecutive = file[offsets[1] + 3] == 1;

  std::uint32_t sum = 0;
  for (std::size_t i = scp::offsets_at; i < file.size(); ++i) sum += file[i];
  const bool checksum_wrong =
      get_u32le(file.data() + scp::checksum_at) != 0 && sum != get_u32le(file.data() + scp::checksum_at);

  FluxFloppy floppy(readers.rebuild);
  TakenFlux taken;
  int shared_tracks = 0;
  // A block that several entries point to belongs to the track its own number names: those are read first.
  std::vector<std::size_t> order;
  for (int named_pass = 1; named_pass >= 0; --named_pass) {
    for (std::size_t entry = 0; entry < entries; ++entry) {
      const bool named = fits(offsets[entry], 4, file.size()) && file[offsets[entry] + 3] == (entry & 0xFF);
      if (offsets[entry] != 0 && named == (named_pass == 1)) order.push_back(entry);
    }
  }
  for (const std::size_t entry : order) {
    const int cylinder = consecutive ? static_cast<int>(entry) : static_cast<int>(entry / 2);
    const int head = consecutive ? file[scp::heads_at] - 1 : static_cast<int>(entry % 2);
    if (cylinder >= geometry::cylinders_of_any_drive) continue;
    const TrackBlock block = revolutions_at(file, offsets[entry], revolutions, tick_ns, is_index_cued, taken);
    if (block.shared > 0) ++shared_tracks;
    floppy.add_track(cylinder, head, block.revolutions);
  }
  if (!floppy.any_track()) {
    reason = "an SCP flux image with no track that can be read";
    return nullptr;
  }
  note = floppy.summary().describe();
  if (checksum_wrong) note += "; its checksum is wrong";
  if (shared_tracks > 0) {
    note += "; damaged: " + std::to_string(shared_tracks) + " track" + (shared_tracks == 1 ? "" : "s") +
            " whose flux is also another revolution's (read once only)";
  }
  return floppy.take();
}

}  // namespace images::flux
