#include "images/flux/mfm_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string_view>

#include "images/bytes.h"
#include "images/copy_vote.h"
#include "images/floppy_geometry.h"
#include "images/flux/reconstruction.h"
#include "platform/bios_status.h"

namespace images::flux {
namespace {

constexpr double cells_per_revolution = 100000;  // 250 kbps at 300 rpm, as these floppies are written
constexpr double standard_cells_per_revolution[] = {cells_per_revolution, 1000000.0 / 6, 200000};
constexpr double nominal_cell_ns = 2000;                 // 250 kbps at 300 rpm
constexpr std::uint64_t sync_cells = 0x448944894489ull;  // A1 A1 A1 with the clock bit missing
constexpr std::uint64_t sync_mask = 0xFFFFFFFFFFFFull;
constexpr std::size_t sync_bits = 48;
// IDs of sectors up to 8 KB are read, to say what a disk of another machine holds; the rest are noise.
constexpr std::uint8_t largest_size_code = 6;
constexpr std::uint8_t id_mark = 0xFE;
constexpr std::uint8_t data_mark = 0xFB;
constexpr std::uint8_t deleted_data_mark = 0xF8;
// A data record belongs to the ID before it only this close behind it (gap 2 of these floppies is 22 bytes).
constexpr std::size_t data_after_id_cells = 1000;
// The byte a controller writes right after a record's CRC, before it stops writing: the start of gap 3.
constexpr std::uint8_t gap_byte = 0x4E;

// Whether a good CRC alone makes a record good, or the gap's first byte must also follow it, within a bit. A clock
// that lost its lock reads noise, and noise passes the CRC once in 65,536: the gap byte makes that 28 times rarer,
// and costs next to nothing where the clock was locked, since the controller wrote it with the record. The first
// clock reads as the drive's controller would; the ones tried after it, where it failed, are held to the gap.
enum class RecordCheck { crc, crc_and_gap };

struct Copy {
  std::vector<std::uint8_t> data;
  bool good = false;
  bool deleted = false;
  DamagedCopy as_read;  // its data and CRC, and where its cells begin: for a copy that is not good
};

// Reads one byte of MFM from the cells at position (16 cells: clock, data, clock, data...).
bool read_byte(const Cells& cells, std::size_t& at, std::uint8_t& byte) {
  if (at + 16 > cells.size()) return false;
  byte = 0;
  for (int bit = 0; bit < 8; ++bit) byte = static_cast<std::uint8_t>(byte << 1 | cells[at + bit * 2 + 1]);
  at += 16;
  return true;
}

bool read_bytes(const Cells& cells, std::size_t& at, std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!read_byte(cells, at, bytes[i])) return false;
  }
  return true;
}

// The byte that most copies hold at each place, the lowest of those tied: the best guess at a sector no copy of
// which is good.
std::vector<std::uint8_t> byte_by_byte_majority(const std::vector<Copy>& copies) {
  std::vector<std::uint8_t> best(copies.front().data.size(), 0);
  for (std::size_t i = 0; i < best.size(); ++i) {
    int most = 0;
    for (const Copy& copy : copies) {
      const std::uint8_t byte = copy.data[i];
      int votes = 0;
      for (const Copy& other : copies) votes += other.data[i] == byte ? 1 : 0;
      if (votes > most || (votes == most && byte < best[i])) {
        most = votes;
        best[i] = byte;
      }
    }
  }
  return best;
}

}  // namespace

std::uint16_t crc_ccitt(const std::uint8_t* bytes, std::size_t length, std::uint16_t crc) {
  return crc16<0x1021>(bytes, length, crc);
}

std::string DecodeSummary::describe() const {
  char text[200];
  std::snprintf(text, sizeof text, "decoded from flux: %d revolution%s, %.0f rpm, %.0f kbps", revolutions,
                revolutions == 1 ? "" : "s", rotation_ms > 0 ? 60000.0 / rotation_ms : 300.0, data_rate_kbps);
  std::string said = text;
  if (!written_off.empty()) said += "; " + written_off;
  if (conflicts > 0) {
    said += "; " + std::to_string(conflicts) + " sector" + (conflicts == 1 ? "" : "s") +
            " read well but differently on different revolutions (the copy most agree on is taken)";
  }
  if (reconstructed > 0) {
    said += "; " + std::to_string(reconstructed) +
            (reconstructed == 1
                 ? " sector that no revolution read well rebuilt from its copies, consistent with its CRC"
                 : " sectors that no revolution read well rebuilt from their copies, consistent with their CRC");
  }
  if (!other_sectors.empty()) return said + "; no sector of 256 bytes, but " + other_sectors;
  // A capture of part of the disk (a read stopped) is never taken for a whole one.
  const int walked = images::geometry::walked_cylinders;
  const std::string incomplete = captured_cylinders >= walked
                                     ? ""
                                     : "; the capture is incomplete: it holds " + std::to_string(captured_cylinders) +
                                           " of the " + std::to_string(walked) + " cylinders, the rest was never read";
  if (unread_sectors == 0) return said + (incomplete.empty() ? "; every sector read" : incomplete);
  said += "; " + std::to_string(unread_sectors) + " sector" + (unread_sectors == 1 ? "" : "s") +
          " that no revolution read well (cylinder/sector:";
  for (const std::string& sector : unread) said += " " + sector;
  if (unread_sectors > static_cast<int>(unread.size())) said += " ...";
  return said + ")" + incomplete;
}

namespace {

double measured_cell_ns(const std::vector<Revolution>& revolutions) {
  // The shortest interval MFM writes is two cells, and every track has many of them (gaps, zeros): the
  // first strong peak of the intervals' histogram, in bins of 1/40 of a cell at 250 kbps.
  constexpr double bin_ns = 50;
  constexpr std::size_t bins = 240;  // up to 12 us: past four cells of the slowest rate
  constexpr std::size_t intervals_looked_at = 100000;
  std::array<std::uint32_t, bins> histogram{};
  std::size_t counted = 0;
  for (const Revolution& revolution : revolutions) {
    for (std::uint32_t interval : revolution.intervals_ns) {
      const auto bin = static_cast<std::size_t>(interval / bin_ns);
      if (bin < bins) ++histogram[bin];
      if (++counted >= intervals_looked_at) break;
    }
    if (counted >= intervals_looked_at) break;
  }
  const auto smoothed = [&](std::size_t bin) {
    std::uint32_t sum = 0;
    for (std::size_t b = bin > 2 ? bin - 2 : 0; b <= bin + 2 && b < bins; ++b) sum += histogram[b];
    return sum;
  };
  std::uint32_t strongest = 0;
  for (std::size_t bin = 0; bin < bins; ++bin) strongest = std::max(strongest, smoothed(bin));
  if (strongest == 0) return 0;
  for (std::size_t bin = 0; bin < bins; ++bin) {
    if (smoothed(bin) * 4 < strongest) continue;
    // The top of this first peak.
    std::size_t top = bin;
    while (top + 1 < bins && smoothed(top + 1) >= smoothed(top)) ++top;
    return (static_cast<double>(top) + 0.5) * bin_ns / 2;
  }
  return 0;
}

}  // namespace

double trusted_turn_ns(const Revolution& revolution) {
  constexpr double shortest_turn_ns = 60e9 / 400;
  constexpr double longest_turn_ns = 60e9 / 240;
  const auto plausible = [](double ns) { return ns >= shortest_turn_ns && ns <= longest_turn_ns; };
  if (plausible(revolution.duration_ns)) return revolution.duration_ns;
  double flux_ns = 0;
  for (const std::uint32_t interval : revolution.intervals_ns) flux_ns += interval;
  return plausible(flux_ns) ? flux_ns : 0;
}

double nominal_cell_of(const std::vector<Revolution>& revolutions) {
  double total_ns = 0;
  int timed = 0;
  for (const Revolution& revolution : revolutions) {
    const double turn_ns = trusted_turn_ns(revolution);
    if (turn_ns > 0) {
      total_ns += turn_ns;
      ++timed;
    }
  }
  const double measured = measured_cell_ns(revolutions);
  if (timed == 0) return measured > 0 ? measured : nominal_cell_ns;
  const double revolution_ns = total_ns / timed;
  if (measured <= 0) return revolution_ns / cells_per_revolution;
  // The disk was written with one of the standard numbers of cells a turn (DD at 300 rpm, 2HD at 360, 2HD at
  // 300): the one the measured cell comes nearest. The turn's own time then gives the cell exactly, whatever
  // the speed of the drive that read it.
  double best = cells_per_revolution;
  for (double standard : standard_cells_per_revolution) {
    if (std::abs(std::log(revolution_ns / measured / standard)) < std::abs(std::log(revolution_ns / measured / best))) {
      best = standard;
    }
  }
  return revolution_ns / best;
}

double recover_cells(const std::vector<Revolution>& revolutions, const PllProfile& profile, Cells& cells,
                     std::vector<std::int8_t>* doubts, bool* reached_limit) {
  const double nominal = nominal_cell_of(revolutions);
  double period = nominal;
  double elapsed = 0;
  const double shortest_period = nominal * (1 - profile.period_limit);
  const double longest_period = nominal * (1 + profile.period_limit);
  bool limited = false;
  cells.clear();
  if (doubts != nullptr) doubts->clear();
  const std::size_t joined = std::min(revolutions.size(), static_cast<std::size_t>(most_revolutions_decoded));
  for (std::size_t taken = 0; taken < joined; ++taken) {
    const Revolution& revolution = revolutions[taken];
    const std::size_t cells_end = cells.size() + most_cells_per_revolution;
    const std::size_t intervals = std::min(revolution.intervals_ns.size(), most_intervals_per_revolution);
    for (std::size_t i = 0; i < intervals && cells.size() < cells_end; ++i) {
      elapsed += revolution.intervals_ns[i];
      if (elapsed < period / 2) continue;  // too soon to be a cell of its own: noise
      int zeros = 0;
      // A gap (a dropout, an unformatted arc) keeps its length in cells, so that what follows it stays where it
      // lies on the track; the revolution's bound on cells keeps a hostile gap from filling the memory.
      while (elapsed > period * 1.5 && cells.size() < cells_end) {
        elapsed -= period;
        cells.push_back(0);
        ++zeros;
      }
      if (elapsed > period * 1.5) elapsed = period;
      cells.push_back(1);
      const double error = elapsed - period;
      if (doubts != nullptr) {
        doubts->resize(cells.size(), 0);
        doubts->back() = static_cast<std::int8_t>(std::clamp(error / period * 254, -127.0, 127.0));
      }
      // The period follows the pulses only after short runs of zeros; after long ones it returns to the centre.
      if (zeros <= 3) {
        period += error * profile.period_gain;
      } else {
        period += (nominal - period) * profile.period_gain;
      }
      if (period < shortest_period || period > longest_period) {
        limited = true;
        period = std::clamp(period, shortest_period, longest_period);
      }
      elapsed = error * (1 - profile.phase_gain);
    }
  }
  if (doubts != nullptr) doubts->resize(cells.size(), 0);
  if (reached_limit != nullptr) *reached_limit = limited;
  return nominal;
}

std::vector<Revolution> without_spurious_pulses(const std::vector<Revolution>& revolutions, double cell_ns,
                                                bool* any_taken_out) {
  if (any_taken_out != nullptr) *any_taken_out = false;
  const double shortest = 1.5 * cell_ns;
  // How far an interval is from a whole number of the cells MFM writes, in cells.
  const auto misfit = [&](double ns) {
    const double cells = ns / cell_ns;
    if (cells < 1.5) return 1.0 + (1.5 - cells);
    return std::abs(cells - std::round(cells));
  };
  std::vector<Revolution> cleaned;
  cleaned.reserve(revolutions.size());
  for (const Revolution& revolution : revolutions) {
    Revolution out;
    out.duration_ns = revolution.duration_ns;
    out.intervals_ns.reserve(revolution.intervals_ns.size());
    const std::vector<std::uint32_t>& in = revolution.intervals_ns;
    std::uint64_t carried = 0;  // an interval whose closing pulse was taken out, joined to the next
    for (std::size_t i = 0; i < in.size(); ++i) {
      const std::uint64_t interval = in[i] + carried;
      carried = 0;
      const bool has_next = i + 1 < in.size();
      if (static_cast<double>(interval) >= shortest || (out.intervals_ns.empty() && !has_next)) {
        out.intervals_ns.push_back(interval_ns_of(static_cast<double>(interval)));
        continue;
      }
      const double next = has_next ? in[i + 1] : 0;
      const double before = out.intervals_ns.empty() ? 0 : out.intervals_ns.back();
      const double without_opening =
          out.intervals_ns.empty() ? 1e9
                                   : misfit(before + static_cast<double>(interval)) + (has_next ? misfit(next) : 0);
      const double without_closing =
          has_next ? misfit(static_cast<double>(interval) + next) + (out.intervals_ns.empty() ? 0 : misfit(before))
                   : 1e9;
      if (any_taken_out != nullptr) *any_taken_out = true;
      if (without_opening <= without_closing) {
        out.intervals_ns.back() = interval_ns_of(before + static_cast<double>(interval));
      } else {
        carried = interval;
      }
    }
    cleaned.push_back(std::move(out));
  }
  return cleaned;
}

namespace {

// The records found on a track, by sector number and size code: the floppy's own (256 bytes, 1 to 16) and any other.
struct TrackRecords {
  std::map<std::pair<int, int>, std::vector<Copy>> copies;
  std::map<std::pair<int, int>, bool> ids_without_data;
  int ids_found = 0;
  std::map<int, std::uint32_t> foreign_records;  // by the other cylinder their good IDs name: a bit per record
};

// Every ID of the track's cylinder and head, and every data record close behind one, with its CRC checked; of the
// good IDs of our sectors that name another cylinder, only which they are.
TrackRecords find_records(const Cells& cells, int cylinder, int head, std::size_t syncs_before, RecordCheck check) {
  TrackRecords records;
  std::uint64_t shift = 0;
  long last_id_record = -1;
  std::size_t last_id_end = 0;
  std::uint8_t last_id_size = 0;
  for (std::size_t at = 0; at < cells.size();) {
    shift = (shift << 1 | cells[at]) & sync_mask;
    ++at;
    if (shift != sync_cells) continue;
    std::size_t read = at;
    std::uint8_t mark;
    if (!read_byte(cells, read, mark)) break;
    // Past the end of one turn of a looping track, only the data of an ID read before it: the rest was read
    // at the turn's start.
    if (at - sync_bits >= syncs_before && (mark == id_mark || last_id_record < 0)) break;
    const std::uint8_t sync_and_mark[4] = {0xA1, 0xA1, 0xA1, mark};
    if (mark == id_mark) {
      std::uint8_t id[6];
      if (!read_bytes(cells, read, id, sizeof id)) break;
      const bool good = crc_ccitt(id, sizeof id, crc_ccitt(sync_and_mark, 4)) == 0;
      last_id_record = -1;
      if (good && id[0] == cylinder && id[1] == head && id[3] <= largest_size_code) {
        ++records.ids_found;
        last_id_record = id[2];
        last_id_size = id[3];
        last_id_end = read;
        const std::pair<int, int> key{id[2], id[3]};
        if (records.copies[key].empty()) records.ids_without_data[key] = true;
      } else if (good && id[1] == head && geometry::is_own_sector(id[2], id[3])) {
        records.foreign_records[id[0]] |= std::uint32_t{1} << id[2];
      }
      at = read;
      shift = 0;
    } else if (mark == data_mark || mark == deleted_data_mark) {
      if (last_id_record >= 0 && at - last_id_end <= data_after_id_cells) {
        Copy copy;
        copy.data.resize(std::size_t{128} << last_id_size);
        std::uint8_t crc[2];
        if (!read_bytes(cells, read, copy.data.data(), copy.data.size()) || !read_bytes(cells, read, crc, 2)) break;
        const std::uint16_t over_data = crc_ccitt(copy.data.data(), copy.data.size(), crc_ccitt(sync_and_mark, 4));
        copy.good = crc_ccitt(crc, 2, over_data) == 0;
        std::size_t after = read;
        std::uint8_t gap = 0;
        const bool gap_follows =
            read_byte(cells, after, gap) && std::popcount(static_cast<unsigned>(gap ^ gap_byte)) <= 1;
        if (copy.good && !gap_follows && check == RecordCheck::crc_and_gap) {
          // The lost clock's noise, dropped whole, since it is no copy of the sector.
          last_id_record = -1;
          at = read;
          shift = 0;
          continue;
        }
        if (!copy.good) {
          copy.as_read.record = copy.data;
          copy.as_read.record.insert(copy.as_read.record.end(), crc, crc + 2);
          copy.as_read.cells_at = read - (copy.data.size() + 2) * 16;
          copy.as_read.gap_follows = gap_follows;
        }
        copy.deleted = mark == deleted_data_mark;
        const std::pair<int, int> key{static_cast<int>(last_id_record), last_id_size};
        records.copies[key].push_back(std::move(copy));
        records.ids_without_data[key] = false;
        at = read;
        shift = 0;
      }
      last_id_record = -1;
    }
  }
  return records;
}

// One sector from its copies: the copy that the vote among the good ones gives, else a data error with the best
// guess at its bytes.
void put_from_copies(const std::vector<Copy>& found, int cylinder, int head, int record, int size_code,
                     const Cells& cells, bool rebuild, const Doubts* doubts, SectorImage& floppy, TrackResult& result) {
  // Good copies that differ: the one most of them agree on wins, and the conflict is counted. Where two that
  // differ have as many, nothing says which is the floppy's: a data error, whatever the order of the turns.
  std::vector<const Copy*> good;
  std::vector<std::string_view> good_bytes;
  for (const Copy& candidate : found) {
    if (!candidate.good) continue;
    good.push_back(&candidate);
    good_bytes.push_back(std::string_view(reinterpret_cast<const char*>(candidate.data.data()), candidate.data.size()));
  }
  const CopyVote vote = vote_among(good_bytes);
  const Copy* best = vote.leaders.empty() || vote.tied() ? nullptr : good[vote.winner()];
  const bool differ = vote.distinct > 1;
  if (differ) ++result.conflicts;
  if (best != nullptr) {
    if (geometry::is_own_sector(record, size_code)) ++result.good_sectors;
    floppy.put_other(cylinder, head, record, size_code,
                     best->deleted ? bios_status::deleted_data : bios_status::normal_end, best->data.data());
    return;
  }
  if (rebuild && vote.leaders.empty() && geometry::is_own_sector(record, size_code)) {
    // No copy is good: the bytes the copies rebuild, consistent with the CRC, if they allow any. The mark is the one
    // most copies have.
    std::vector<const DamagedCopy*> damaged;
    int deleted = 0;
    for (const Copy& copy : found) {
      damaged.push_back(&copy.as_read);
      deleted += copy.deleted ? 1 : 0;
    }
    const bool deleted_mark = deleted * 2 > static_cast<int>(found.size());
    const Reconstruction rebuilt = reconstruct(damaged, deleted_mark ? deleted_data_mark : data_mark, &cells, doubts);
    if (rebuilt.rebuilt) {
      ++result.good_sectors;
      ++result.reconstructed;
      floppy.put(cylinder, head, record, deleted_mark ? bios_status::deleted_data : bios_status::normal_end,
                 rebuilt.data.data());
      floppy.mark_rebuilt(cylinder, head, record,
                          {static_cast<int>(found.size()), static_cast<int>(rebuilt.bits_in_doubt)});
      return;
    }
  }
  // No copy is good, or good ones are tied: a data error, with the best guess at its bytes kept.
  const std::vector<std::uint8_t> guess = byte_by_byte_majority(found);
  floppy.put_other(cylinder, head, record, size_code, bios_status::data_crc_error, guess.data());
}

// The track's sectors into the floppy, from the records found: each sector's vote among its good copies, or its
// damage; and what of another machine's sectors the track holds.
void put_sectors(const TrackRecords& records, int cylinder, int head, const Cells& cells, bool rebuild,
                 const Doubts* doubts, SectorImage& floppy, TrackResult& result) {
  result.ids_found = records.ids_found;
  const std::uint8_t zeros[1024] = {};
  std::map<int, int> others_by_size;
  for (const auto& [key, without_data] : records.ids_without_data) {
    const auto [record, size_code] = key;
    if (geometry::is_own_sector(record, size_code)) {
      ++result.our_ids;
    } else {
      ++others_by_size[size_code];
    }
    if (without_data)
      floppy.put_other(cylinder, head, record, size_code, bios_status::missing_data_address_mark, zeros);
  }
  for (const auto& [size_code, count] : others_by_size) {
    if (count > result.other_sectors) {
      result.other_sectors = count;
      result.other_size_code = size_code;
    }
  }
  for (const auto& [named, records_named] : records.foreign_records) {
    const int count = std::popcount(records_named);
    result.all_foreign_ids += count;
    if (count > result.foreign_ids) {
      result.foreign_ids = count;
      result.foreign_cylinder = named;
    }
  }
  for (const auto& [key, found] : records.copies) {
    if (!found.empty())
      put_from_copies(found, cylinder, head, key.first, key.second, cells, rebuild, doubts, floppy, result);
  }
  // On a track that has IDs, a sector whose ID is not among them is not on the track.
  if (records.ids_found > 0) {
    for (int record = 1; record <= geometry::sectors_per_track; ++record) {
      if (!floppy.has(cylinder, head, record)) floppy.put(cylinder, head, record, bios_status::no_data, zeros);
    }
  }
}

}  // namespace

TrackResult decode_cells(const Cells& cells, int cylinder, int head, SectorImage& floppy, std::size_t syncs_before,
                         const Doubts* doubts, bool rebuild) {
  TrackResult result;
  put_sectors(find_records(cells, cylinder, head, syncs_before, RecordCheck::crc), cylinder, head, cells, rebuild,
              doubts, floppy, result);
  return result;
}

namespace {

// What a later clock read of the track, taken where it is better: a sector it reads with a good CRC over one not
// read well or only rebuilt, one it rebuilds over one not read well.
void take_what_is_better(SectorImage& later, int cylinder, int head, SectorImage& floppy, TrackResult& result) {
  std::uint8_t bytes[geometry::sector_bytes];
  for (int record = 1; record <= geometry::sectors_per_track; ++record) {
    const SectorId id = {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                         static_cast<std::uint8_t>(record), 1};
    std::uint8_t first_bytes[geometry::sector_bytes];
    const std::uint8_t first = floppy.read_sector(id, first_bytes);
    const bool first_rebuilt = floppy.rebuilt(id).copies > 0;
    if (bios_status::read_well(first) && !first_rebuilt) continue;
    const std::uint8_t status = later.read_sector(id, bytes);
    const bool later_rebuilt = later.rebuilt(id).copies > 0;
    if (!bios_status::read_well(status) || (first_rebuilt && later_rebuilt)) continue;
    floppy.put(cylinder, head, record, status, bytes);
    if (later_rebuilt) {
      floppy.mark_rebuilt(cylinder, head, record, later.rebuilt(id));
      ++result.reconstructed;
    }
    if (first_rebuilt) {
      --result.reconstructed;
    } else {
      ++result.good_sectors;
    }
  }
}

}  // namespace

TrackResult decode_flux_track(const std::vector<Revolution>& revolutions, int cylinder, int head, SectorImage& floppy,
                              double& cell_ns, bool rebuild) {
  Cells cells;
  Doubts doubts;
  // The standard clock alone first: a clean track costs no more than that.
  bool standard_reached_limit = false;
  cell_ns = recover_cells(revolutions, standard_pll, cells, nullptr, &standard_reached_limit);
  TrackResult result = decode_cells(cells, cylinder, head, floppy, static_cast<std::size_t>(-1), nullptr, false);
  // Where sectors remain, the same clock again, timing each pulse, to rebuild what the copies allow; then other clocks
  // for a worn or noisy track, while sectors remain that no clock read with a good CRC: what each reads better is
  // added to what the first read.
  struct Pass {
    PllProfile clock;
    bool without_spurious_pulses;
  };
  const Pass passes[] = {{standard_pll, false}, {gentle_pll, false}, {agile_pll, false},  {steady_pll, false},
                         {wide_pll, false},     {slow_pll, false},   {standard_pll, true}};
  std::vector<Revolution> cleaned;
  for (std::size_t clock = 0; clock < std::size(passes); ++clock) {
    if ((result.good_sectors == geometry::sectors_per_track && result.reconstructed == 0) || result.our_ids == 0) break;
    const Pass& pass = passes[clock];
    // A wider clock reads as the standard one where the standard one never met its bound; the flux without its
    // spurious pulses is the flux where it has none.
    if (pass.clock.period_limit > standard_pll.period_limit && !standard_reached_limit) continue;
    if (pass.without_spurious_pulses) {
      bool any_spurious = false;
      cleaned = without_spurious_pulses(revolutions, nominal_cell_of(revolutions), &any_spurious);
      if (!any_spurious) continue;
    }
    SectorImage later;
    recover_cells(pass.without_spurious_pulses ? cleaned : revolutions, pass.clock, cells, &doubts);
    TrackResult again;
    const RecordCheck check = clock == 0 ? RecordCheck::crc : RecordCheck::crc_and_gap;
    put_sectors(find_records(cells, cylinder, head, static_cast<std::size_t>(-1), check), cylinder, head, cells,
                rebuild, &doubts, later, again);
    take_what_is_better(later, cylinder, head, floppy, result);
    if (clock > 0) result.conflicts += again.conflicts;  // the standard clock's were counted already
  }
  return result;
}

}  // namespace images::flux
