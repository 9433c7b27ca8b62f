/*
 * Turns a Floppy into what a drive sees of head 0: MFM cells, then the times between flux
 * transitions, then SCP, HFE and KryoFlux images. cells_of_track lays out one track with its
 * sector damage; track_flux walks those cells from the index on and adds speed changes, jitter and
 * media wear. scp and kryoflux write the resulting intervals in ticks of their sample clocks,
 * while hfe packs undamaged cells directly. The noise comes from generators seeded with
 * options.seed and the place on the disk, so the same options give the same image again.
 */
#include "tools/flux_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <set>

namespace fixture {
namespace {

// The constants belong together: 100,000 cells of 2,000 ns are 200 ms, one turn at 300 rpm. A byte
// takes 16 cells, so a track holds exactly 6,250 bytes.
constexpr int cells_per_track = 100000;
constexpr double cell_ns = 2000;  // 250 kbps, 300 rpm
// About 24.03 MHz, KryoFlux's default sample clock: an interval of 4,000 ns becomes 96 ticks.
constexpr double sample_hz_default = 18432000.0 * 73 / 56;

// The CRC of the floppy formats: polynomial 1021h, high bit first, starting at FFFFh. Callers must
// pass the three A1 bytes and the mark along with the contents, since the CRC on the disk covers
// them too.
std::uint16_t crc16(const std::vector<std::uint8_t>& bytes, std::uint16_t crc = 0xFFFF) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

class CellWriter {
 public:
  CellWriter() { cells.reserve(cells_per_track); }
  // Each data bit becomes a clock cell and a data cell. The clock is 1 only between two zeros, so
  // two ones never stand next to each other. previous_ carries the last bit over to the next byte:
  // 00h after a 1 bit begins with the cells 00, after a 0 bit with 10.
  void byte(std::uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
      const int data = (value >> bit) & 1;
      cells.push_back(static_cast<std::uint8_t>(data == 0 && previous_ == 0 ? 1 : 0));
      cells.push_back(static_cast<std::uint8_t>(data));
      previous_ = data;
    }
  }
  void bytes(std::uint8_t value, int count) {
    for (int i = 0; i < count; ++i) byte(value);
  }
  void sync() {  // A1 with the clock bit missing: 4489h
    for (int bit = 15; bit >= 0; --bit) cells.push_back(static_cast<std::uint8_t>((0x4489 >> bit) & 1));
    // The last data bit of A1 is 1, so the byte that follows must not begin with a clock pulse.
    previous_ = 1;
  }
  std::vector<std::uint8_t> cells;

 private:
  int previous_ = 0;
};

}  // namespace

namespace {

// The first cell of each sector's data (after its mark), by record, as the track's cells are laid out.
using DataStarts = std::map<int, std::size_t>;

// A sector's scratch: where it starts in the bits of the data, and which of its bits it turns. Its own seed has no
// revolution in it, so that every revolution has the same.
struct Scratch {
  std::size_t first_bit = 0;
  std::vector<bool> turned;
};

// A sector that is not listed, or listed with 0 bits, gets an empty Scratch, and the loops over it
// then do nothing. A longer scratch is cut to the sector's 2,048 bits. The start is drawn so that
// the whole scratch fits: one of 5 bits starts at bit 0 to 2,043.
Scratch scratch_of(const FluxOptions& options, int cylinder, int record) {
  Scratch scratch;
  const auto found = options.scratched_bits.find({cylinder, record});
  if (found == options.scratched_bits.end() || found->second <= 0) return scratch;
  constexpr int data_bits = 256 * 8;
  const int length = std::min(found->second, data_bits);
  std::mt19937 place(options.seed * 6007u + static_cast<unsigned>(cylinder * 131 + record * 17));
  scratch.first_bit = place() % static_cast<unsigned>(data_bits - length + 1);
  // Its ends are wrong, so that it is as long as it is said to be.
  for (int bit = 0; bit < length; ++bit) scratch.turned.push_back(bit == 0 || bit == length - 1 || place() % 2 != 0);
  return scratch;
}

std::vector<std::uint8_t> cells_of_track(const Floppy& floppy, int cylinder, const FluxOptions& options, int revolution,
                                         DataStarts* data_starts) {
  CellWriter track;
  // Only spoiled sectors draw from this generator. Its seed contains the revolution, which is what
  // makes weak bytes differ from turn to turn.
  std::mt19937 noise(options.seed * 7919u + static_cast<unsigned>(cylinder) * 31u + static_cast<unsigned>(revolution));
  track.bytes(0x4E, 80);  // gap 4a
  track.bytes(0x00, 12);
  track.bytes(0x4E, 50);  // gap 1 (no index mark: these floppies need none)
  for (int record = 1; record <= 16; ++record) {
    // The floppy must hold records 1 to 16 of this cylinder, because the pointer is used whatever
    // the damage is.
    const SectorRecord* sector = floppy.record(cylinder, record);
    const auto found = options.damage.find({cylinder, record});
    const SectorDamage damage = found == options.damage.end() ? SectorDamage::none : found->second;
    track.bytes(0x00, 12);
    if (damage == SectorDamage::no_id) {
      // Gap bytes take the place of the three syncs, the mark, the four ID bytes and the CRC. The
      // length stays the same, so the sectors after this one keep their places.
      track.bytes(0x4E, 4 + 4 + 2);
    } else {
      std::vector<std::uint8_t> id = {
          0xA1, 0xA1, 0xA1, 0xFE, sector->cylinder, sector->head, sector->record, sector->size_code};
      std::uint16_t crc = crc16(id);
      // Turns one bit in each CRC byte, so the check fails while the ID bytes themselves stay
      // right.
      if (damage == SectorDamage::id_crc) crc ^= 0x0101;
      for (int i = 0; i < 3; ++i) track.sync();
      for (std::size_t i = 3; i < id.size(); ++i) track.byte(id[i]);
      track.byte(static_cast<std::uint8_t>(crc >> 8));
      track.byte(static_cast<std::uint8_t>(crc));
    }
    track.bytes(0x4E, 22);  // gap 2
    track.bytes(0x00, 12);
    if (damage == SectorDamage::no_data) {
      // As long as the data record it replaces. The sector gets no entry in data_starts either, so
      // pushed_pulses passes over it.
      track.bytes(0x4E, 4 + 256 + 2);
    } else {
      const std::uint8_t mark = damage == SectorDamage::deleted ? 0xF8 : 0xFB;
      std::vector<std::uint8_t> data = {0xA1, 0xA1, 0xA1, mark};
      data.insert(data.end(), sector->data.begin(), sector->data.end());
      // Computed before the noise and the scratch go in: the CRC written is that of the good
      // bytes, and the damage shows up as a mismatch.
      std::uint16_t crc = crc16(data);
      if (damage == SectorDamage::data_crc) crc ^= 0x0101;
      // Revolutions count from 0, so good_on_second is clean on revolution 1 and noisy on the
      // others.
      const bool spoiled = damage == SectorDamage::weak || (damage == SectorDamage::good_on_second && revolution != 1);
      // Weak: the middle 128 bytes are noise, other noise on every revolution; nothing can prove them.
      if (spoiled) {
        for (int i = 64; i < 192; ++i) data[4 + i] = static_cast<std::uint8_t>(noise());
      }
      const Scratch scratch = scratch_of(options, cylinder, record);
      if (!options.scratches_lose_flux) {
        for (std::size_t i = 0; i < scratch.turned.size(); ++i) {
          const std::size_t bit = scratch.first_bit + i;
          // Bits count from the high end of each byte, in the order they are written: bit 10 of
          // the data is mask 20h of byte 1.
          if (scratch.turned[i]) data[4 + bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        }
      }
      for (int i = 0; i < 3; ++i) track.sync();
      track.byte(data[3]);
      const std::size_t data_start = track.cells.size();
      if (data_starts != nullptr) (*data_starts)[record] = data_start;
      for (std::size_t i = 4; i < data.size(); ++i) track.byte(data[i]);
      if (options.scratches_lose_flux) {
        // A data bit is two cells, hence the factor 2: a scratch of 5 bits from bit 10 clears 10
        // cells, from data_start + 20. The whole stretch loses its pulses here; turned gives only
        // its length.
        const auto from = track.cells.begin() + static_cast<std::ptrdiff_t>(data_start + 2 * scratch.first_bit);
        std::fill(from, from + static_cast<std::ptrdiff_t>(2 * scratch.turned.size()), 0);
      }
      track.byte(static_cast<std::uint8_t>(crc >> 8));
      track.byte(static_cast<std::uint8_t>(crc));
    }
    track.bytes(options.gap_3_byte, 54);  // gap 3
  }
  while (track.cells.size() + 16 <= static_cast<std::size_t>(cells_per_track)) track.byte(0x4E);  // gap 4b
  // With sectors of 256 bytes, the gaps and 16 sectors of 372 bytes take 6,094 bytes and gap 4b
  // the other 156, so nothing is cut or padded. The resize guarantees the length that track_flux
  // counts on when it goes round the track.
  track.cells.resize(cells_per_track, 0);
  return track.cells;
}

// The pulses of the data that flipped_bits pushes on this revolution, chosen among the data bits that are ones.
std::set<std::size_t> pushed_pulses(const std::vector<std::uint8_t>& cells, const DataStarts& data_starts, int cylinder,
                                    const FluxOptions& options, int revolution) {
  std::set<std::size_t> pushed;
  for (const auto& [where, count] : options.flipped_bits) {
    if (where.first != cylinder || data_starts.count(where.second) == 0) continue;
    const std::size_t start = data_starts.at(where.second);
    std::vector<std::size_t> ones;
    // A data area starts with a clock cell, so its data cells are the odd ones from there on. The
    // empty cell required after each leaves room for the pulse to move into.
    for (std::size_t cell = start + 1; cell < start + 256 * 16 && cell + 1 < cells.size(); cell += 2) {
      if (cells[cell] != 0 && cells[cell + 1] == 0) ones.push_back(cell);
    }
    // The revolution is part of the seed, so each turn has other bits pushed. If count is larger
    // than the number of ones, all of them are pushed.
    std::mt19937 choice(options.seed * 4099u + static_cast<unsigned>(cylinder * 131 + where.second * 17 + revolution));
    std::shuffle(ones.begin(), ones.end(), choice);
    for (int i = 0; i < count && i < static_cast<int>(ones.size()); ++i)
      pushed.insert(ones[static_cast<std::size_t>(i)]);
  }
  return pushed;
}

}  // namespace

std::vector<std::uint8_t> mfm_cells(const std::vector<std::uint8_t>& bytes) {
  CellWriter writer;
  for (const std::uint8_t byte : bytes) writer.byte(byte);
  return writer.cells;
}

// Gives one turn from the start of the written track, not from the index, with the sector damage
// but without anything that track_flux adds.
std::vector<std::uint8_t> track_cells(const Floppy& floppy, int cylinder, const FluxOptions& options, int revolution) {
  return cells_of_track(floppy, cylinder, options, revolution, nullptr);
}

namespace {

// The damage classes of worn media and drives, on one revolution's intervals; the turn keeps its length.
void damage_like_worn_media(std::vector<double>& intervals, const FluxOptions& options, int cylinder, int revolution) {
  std::mt19937 noise(options.seed * 7001u + static_cast<unsigned>(cylinder * 977 + revolution * 13));
  // Both ends can be drawn, in steps of a millionth of the range.
  const auto uniform = [&](double from, double to) {
    return from + (to - from) * static_cast<double>(noise() % 1000001) / 1000000.0;
  };
  // Short means less than 5,000 ns and long more than 7,000 ns, so intervals of three cells (6,000
  // ns) do not start a shift. The changes are made in place: with a shift of 300 ns, 4,000, 8,000,
  // 4,000 becomes 4,300, 7,700, 4,000 and then 4,300, 7,400, 4,300. What one interval gains the
  // other loses, so the sum holds.
  if (options.peak_shift_ns > 0) {
    for (std::size_t i = 0; i + 1 < intervals.size(); ++i) {
      // A short interval next to a long one: the transition between them moves towards the long one.
      if (intervals[i] < 2.5 * cell_ns && intervals[i + 1] > 3.5 * cell_ns) {
        intervals[i] += options.peak_shift_ns;
        intervals[i + 1] -= options.peak_shift_ns;
      } else if (intervals[i] > 3.5 * cell_ns && intervals[i + 1] < 2.5 * cell_ns) {
        intervals[i] -= options.peak_shift_ns;
        intervals[i + 1] += options.peak_shift_ns;
      }
    }
  }
  // The error belongs to the place of a transition, not to the interval, so the error before it is
  // taken off again and errors do not add up. With errors of +50 and -30, two intervals of 4,000
  // become 4,050 and 3,920, and the second transition is just 30 ns early. No interval goes below
  // 100 ns.
  if (options.position_jitter_ns > 0) {
    double last = 0;
    for (double& interval : intervals) {
      const double error = uniform(-options.position_jitter_ns, options.position_jitter_ns);
      interval = std::max(100.0, interval + error - last);
      last = error;
    }
  }
  if (options.gaussian_position_jitter_ns > 0) {
    std::normal_distribution<double> place_error(0.0, options.gaussian_position_jitter_ns);
    double last = 0;
    for (double& interval : intervals) {
      const double error = place_error(noise);
      interval = std::max(100.0, interval + error - last);
      last = error;
    }
  }
  for (int pulse = 0; pulse < options.spurious_pulses && !intervals.empty(); ++pulse) {
    // A pulse inside an interval: after the pulse before, well short of the shortest interval this encoding writes.
    const std::size_t at = noise() % intervals.size();
    // The interval is cut into split and rest, which keeps the sum. One too short to cut is left
    // alone and not drawn again, so fewer pulses than asked for may appear. With
    // SpuriousPlace::anywhere both parts are at least 400 ns; otherwise the first is 400 to 1,200
    // ns and the rest more than 100 ns.
    double split = 0;
    if (options.spurious_place == SpuriousPlace::anywhere) {
      constexpr double edge = 0.2 * cell_ns;
      if (intervals[at] <= 2 * edge) continue;
      split = uniform(edge, intervals[at] - edge);
    } else {
      split = uniform(0.2, 0.6) * cell_ns;
      if (intervals[at] <= split + 100) continue;
    }
    const double rest = intervals[at] - split;
    intervals[at] = split;
    intervals.insert(intervals.begin() + static_cast<std::ptrdiff_t>(at) + 1, rest);
  }
  for (int dropout = 0; dropout < options.dropouts && intervals.size() > 2; ++dropout) {
    // The transitions of an arc are gone: their intervals become one.
    const std::size_t at = noise() % (intervals.size() - 1);
    // Whole intervals are taken until the arc is covered, so the gap can be longer than asked: 9
    // cells are 18,000 ns, which takes five intervals of 4,000 ns and leaves one of 20,000 ns.
    double length = 0;
    std::size_t end = at;
    while (end < intervals.size() && length < options.dropout_cells * cell_ns) length += intervals[end++];
    intervals.erase(intervals.begin() + static_cast<std::ptrdiff_t>(at),
                    intervals.begin() + static_cast<std::ptrdiff_t>(end));
    intervals.insert(intervals.begin() + static_cast<std::ptrdiff_t>(at), length);
  }
}

// Whether a track's cells differ from one revolution to the next (noise written anew on each).
bool cells_differ_by_revolution(int cylinder, const FluxOptions& options) {
  // track_flux builds the cells only once when this is false, so a damage kind that draws from the
  // noise in cells_of_track must be listed here. Scratches are the same on every turn, and flipped
  // bits are chosen later from the finished cells, so neither counts.
  for (const auto& [where, damage] : options.damage) {
    if (where.first == cylinder && (damage == SectorDamage::weak || damage == SectorDamage::good_on_second))
      return true;
  }
  return false;
}

}  // namespace

TrackFlux track_flux(const Floppy& floppy, int cylinder, const FluxOptions& options) {
  if (options.cylinder_offset != 0) {
    // The offset is cleared in the copy, so the recursion ends after one step. With an offset of
    // 2, the drive's cylinder 3 returns the track written as cylinder 1, whose IDs still say 1.
    FluxOptions straight = options;
    straight.cylinder_offset = 0;
    const int written = cylinder - options.cylinder_offset;
    if (written >= 0 && written < floppy.cylinders()) return track_flux(floppy, written, straight);
    // Where no cylinder of the floppy was written: gaps and data records, no ID.
    for (int record = 1; record <= 16; ++record) straight.damage[{0, record}] = SectorDamage::no_id;
    return track_flux(Floppy(1), 0, straight);
  }
  TrackFlux flux;
  std::mt19937 noise(options.seed * 104729u + static_cast<unsigned>(cylinder));
  // A normal distribution needs a deviation above 0, so 1.0 fills in when jitter is off; nothing
  // is drawn from it then.
  std::normal_distribution<double> jitter(0.0, options.jitter_ns > 0 ? options.jitter_ns : 1.0);
  const double speed = options.rpm / 300.0;  // a faster drive makes every interval shorter
  const double cell_at_speed_ns = cell_ns / speed;
  // The cell under the head at the index: 0.25 gives cell 25,000. The remainder brings a fraction
  // of 1.0 back to cell 0.
  const int start = static_cast<int>(options.index_fraction * cells_per_track) % cells_per_track;
  double carried = 0;
  // The cells are made once when every revolution has the same (the fixtures' flux is made for every test).
  const bool cells_per_revolution = cells_differ_by_revolution(cylinder, options);
  DataStarts data_starts;
  std::vector<std::uint8_t> cells;
  for (int revolution = 0; revolution < options.revolutions; ++revolution) {
    if (revolution == 0 || cells_per_revolution) {
      data_starts.clear();
      cells = cells_of_track(floppy, cylinder, options, revolution, &data_starts);
    }
    const std::set<std::size_t> pushed = pushed_pulses(cells, data_starts, cylinder, options, revolution);
    double push_back_ns = 0;  // what the pushed pulse took from the next interval
    std::vector<double> intervals;
    intervals.reserve(cells_per_track / 2);
    double since = carried;
    double total = 0;
    // The speed changes evenly from the first turn to the last: three turns with a spread of 0.01
    // have cells 1.01, 1.00 and 0.99 times as long. A single turn keeps the plain length, as
    // revolutions - 1 would divide by 0.
    const double turn_cell_ns =
        options.turn_speed_spread == 0 || options.revolutions < 2
            ? cell_at_speed_ns
            : cell_at_speed_ns * (1 + options.turn_speed_spread * (1 - 2.0 * revolution / (options.revolutions - 1)));
    for (int i = 0, cell = start; i < cells_per_track; ++i, cell = cell + 1 == cells_per_track ? 0 : cell + 1) {
      // A sine over the turn, counted from the index and not from the start of the track. With a
      // whole number of cycles the slow and fast parts balance out.
      const double drift =
          options.speed_drift == 0
              ? 1.0
              : 1.0 + options.speed_drift *
                          std::sin(2 * std::numbers::pi * options.speed_wobble_cycles * i / cells_per_track);
      since += turn_cell_ns * drift;
      if (cells[static_cast<std::size_t>(cell)]) {
        // This jitter belongs to the interval: nothing takes it back from the next one, so the
        // errors add up along the track, unlike those of position_jitter_ns.
        double interval = since + (options.jitter_ns > 0 ? jitter(noise) : 0.0) - push_back_ns;
        push_back_ns = 0;
        if (!pushed.empty() && pushed.count(static_cast<std::size_t>(cell)) != 0) {
          // Pushed by more than half a cell (1,200 of 2,000 ns at 300 rpm), the pulse lies nearer
          // to the following clock cell, so the data bit reads as 0. The next interval gives the
          // time back, and later pulses stay in place.
          push_back_ns = 0.6 * cell_ns / speed;
          interval += push_back_ns;
        }
        if (interval < 100) interval = 100;
        intervals.push_back(interval);
        total += interval;
        since = 0;
      }
    }
    carried = since;  // the cells after the last transition belong to the next revolution's first interval
    // total was summed before this step, so durations_ns keeps the length of the turn without the
    // wear. The wear must also come before the move below, which empties intervals.
    damage_like_worn_media(intervals, options, cylinder, revolution);
    flux.revolutions.push_back(std::move(intervals));
    flux.durations_ns.push_back(total + since);
  }
  return flux;
}

// Converts to the intervals the image readers use, turn by turn; a negative time is raised to 0
// first.
std::vector<images::flux::Revolution> revolutions_of(const TrackFlux& flux) {
  std::vector<images::flux::Revolution> turns(flux.revolutions.size());
  for (std::size_t r = 0; r < turns.size(); ++r) {
    turns[r].duration_ns = flux.durations_ns[r];
    turns[r].intervals_ns.reserve(flux.revolutions[r].size());
    for (const double ns : flux.revolutions[r])
      turns[r].intervals_ns.push_back(images::flux::interval_ns_of(std::max(0.0, ns)));
  }
  return turns;
}

namespace {

void put_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// The top byte is widened before its shift, because shifting it by 24 as an int could reach the
// sign bit.
std::uint32_t get_u32(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Writes the header, a table of 168 track offsets, and then each track's header followed by its
// flux. Tracks take every other table entry unless consecutive_tracks is set, so up to 84
// cylinders fit in the usual layout. A positive cylinder_offset adds that many tracks at the end.
Bytes scp(const Floppy& floppy, const FluxOptions& options, bool index_cued, bool consecutive_tracks) {
  constexpr double tick_ns = 25;
  Bytes image(0x10 + 168 * 4, 0);
  std::memcpy(image.data(), "SCP", 3);
  image[3] = 0x19;
  image[5] = static_cast<std::uint8_t>(options.revolutions);
  image[6] = 0;
  const int tracks = floppy.cylinders() + std::max(options.cylinder_offset, 0);
  // The last entry used: 77 cylinders give 152, or 76 when the tracks are consecutive.
  image[7] = static_cast<std::uint8_t>(consecutive_tracks ? tracks - 1 : (tracks - 1) * 2);
  image[8] = static_cast<std::uint8_t>((index_cued ? 1 : 0) | (options.rpm > 330 ? 4 : 0));
  image[0x0A] = 1;  // side 0 only
  for (int cylinder = 0; cylinder < tracks; ++cylinder) {
    const TrackFlux flux = track_flux(floppy, cylinder, options);
    const int entry = consecutive_tracks ? cylinder : cylinder * 2;
    const std::size_t track_at = image.size();
    put_u32(image, 0x10 + entry * 4, static_cast<std::uint32_t>(track_at));
    Bytes track(4 + 12 * flux.revolutions.size(), 0);
    std::memcpy(track.data(), "TRK", 3);
    track[3] = static_cast<std::uint8_t>(entry);
    Bytes data;
    for (std::size_t revolution = 0; revolution < flux.revolutions.size(); ++revolution) {
      // Counted in 16-bit words, as the flux count below is; the offset needs it in bytes, hence
      // first * 2 there.
      const std::size_t first = data.size() / 2;
      for (double interval : flux.revolutions[revolution]) {
        auto ticks = static_cast<std::uint64_t>(std::llround(interval / tick_ns));
        // A zero word stands for 65,536 ticks that carry over to the next word. A gap of 2 ms is
        // 80,000 ticks: one zero word, then 14,464. These words count in the track's flux count.
        while (ticks >= 65536) {
          data.push_back(0);
          data.push_back(0);
          ticks -= 65536;
        }
        // A zero here would be read as a carry, so the shortest interval is one tick.
        if (ticks == 0) ticks = 1;
        data.push_back(static_cast<std::uint8_t>(ticks >> 8));
        data.push_back(static_cast<std::uint8_t>(ticks));
      }
      put_u32(track, 4 + revolution * 12,
              static_cast<std::uint32_t>(std::llround(flux.durations_ns[revolution] / tick_ns)));
      put_u32(track, 4 + revolution * 12 + 4, static_cast<std::uint32_t>(data.size() / 2 - first));
      // Offsets count from the start of the track's header, and the flux of all turns follows that
      // header.
      put_u32(track, 4 + revolution * 12 + 8, static_cast<std::uint32_t>(track.size() + first * 2));
    }
    image.insert(image.end(), track.begin(), track.end());
    image.insert(image.end(), data.begin(), data.end());
  }
  // The sum covers everything after the 16 header bytes, table included, so it can only be taken
  // once all offsets and tracks are in place.
  std::uint32_t sum = 0;
  for (std::size_t i = 0x10; i < image.size(); ++i) sum += image[i];
  put_u32(image, 0x0C, sum);
  return image;
}

// Takes one turn of cylinder 0 and points everything at it: the 168 table entries share one track
// header, and its 255 revolutions share one run of flux. The small file thus describes 42,840
// revolutions.
Bytes scp_of_shared_flux(const Floppy& floppy) {
  FluxOptions one_turn;
  one_turn.revolutions = 1;
  const Bytes whole = scp(floppy, one_turn);
  const std::size_t track_at = get_u32(whole, 0x10);
  const std::uint32_t flux_count = get_u32(whole, track_at + 8);
  const std::uint32_t index_ticks = get_u32(whole, track_at + 4);
  const std::size_t flux_at = track_at + get_u32(whole, track_at + 12);
  constexpr int revolutions = 255;
  Bytes image(whole.begin(), whole.begin() + 0x10 + 168 * 4);
  image[5] = revolutions;
  image[7] = 167;
  const std::size_t shared_track_at = image.size();
  for (int entry = 0; entry < 168; ++entry)
    put_u32(image, 0x10 + entry * 4, static_cast<std::uint32_t>(shared_track_at));
  Bytes track(4 + 12 * revolutions, 0);
  std::memcpy(track.data(), "TRK", 3);
  for (int revolution = 0; revolution < revolutions; ++revolution) {
    put_u32(track, 4 + revolution * 12, index_ticks);
    put_u32(track, 4 + revolution * 12 + 4, flux_count);
    // The header is now 3,064 bytes instead of 16, so the offset from the first image no longer
    // holds; the single copy of the flux follows directly after this header.
    put_u32(track, 4 + revolution * 12 + 8, static_cast<std::uint32_t>(track.size()));
  }
  image.insert(image.end(), track.begin(), track.end());
  image.insert(image.end(), whole.begin() + static_cast<std::ptrdiff_t>(flux_at),
               whole.begin() + static_cast<std::ptrdiff_t>(flux_at + std::size_t{flux_count} * 2));
  put_u32(image, 0x0C, 0);  // no checksum
  return image;
}

namespace {

// HFE bytes are sent lowest bit first, while the v3 opcodes are named highest bit first: F1h is
// stored as 8Fh.
std::uint8_t bits_reversed(std::uint8_t byte) {
  std::uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) result = static_cast<std::uint8_t>(result << 1 | ((byte >> bit) & 1));
  return result;
}

// Packs cells into HFE bytes, least significant bit first; a last byte that is not whole is padded with 0.
void pack_cells(const std::vector<std::uint8_t>& cells, std::size_t from, std::size_t to, Bytes& side) {
  for (std::size_t i = from; i < to; i += 8) {
    std::uint8_t byte = 0;
    for (std::size_t bit = 0; bit < 8 && i + bit < to; ++bit) byte |= static_cast<std::uint8_t>(cells[i + bit] << bit);
    side.push_back(byte);
  }
}

}  // namespace

Bytes hfe(const Floppy& floppy, int version) {
  HfeOptions options;
  options.version = version;
  return hfe(floppy, options);
}

// Block 0 is the header, block 1 the track list, and the tracks follow from block 2, in blocks of
// 512 bytes. The tracks are collected first because the list before them needs their places and
// lengths. The list has room for 128 cylinders.
Bytes hfe(const Floppy& floppy, const HfeOptions& options) {
  const bool version_3 = options.version == 3;
  Bytes image(512, 0xFF);
  std::memcpy(image.data(), version_3 ? "HXCHFEV3" : "HXCPICFE", 8);
  image[0x08] = 0;
  image[0x09] = static_cast<std::uint8_t>(floppy.cylinders());
  image[0x0A] = 1;  // one side
  image[0x0B] = options.encoding;
  put_u16(image, 0x0C, static_cast<std::uint16_t>(options.bit_rate_kbps));
  put_u16(image, 0x0E, 300);
  image[0x10] = 7;
  put_u16(image, 0x12, 1);  // the track list is block 1
  Bytes list(512, 0);
  std::vector<Bytes> tracks;
  std::size_t next_block = 2;
  for (int cylinder = 0; cylinder < floppy.cylinders(); ++cylinder) {
    const std::vector<std::uint8_t> written = track_cells(floppy, cylinder, FluxOptions{}, 0);
    // The track as the drive turned it: from the index on. Cut at whole bytes, so that a v3 opcode stays one.
    const std::size_t start =
        (static_cast<std::size_t>(options.index_fraction * written.size()) / 8 * 8) % written.size();
    std::vector<std::uint8_t> cells(written.begin() + static_cast<std::ptrdiff_t>(start), written.end());
    cells.insert(cells.end(), written.begin(), written.begin() + static_cast<std::ptrdiff_t>(start));
    Bytes side;
    if (version_3) side.push_back(bits_reversed(0xF1));  // the index: an opcode the reader skips
    // Cylinder 0's sector 1 has its data 16 + 12 + 22 + 12 + 4 bytes after the track's gaps of 80 + 12 + 50.
    const std::size_t inside_sector_1 =
        (((80 + 12 + 50 + 12 + 10 + 22 + 12 + 4 + 40) * 16 + written.size() - start) % written.size()) / 8 * 8;
    // The place is 40 bytes into sector 1's data, 3,872 cells from the start of the written track,
    // moved along with the index: with start at 50,000 it is cell 53,872. skipped_bits must not
    // exceed 8, or kept below wraps around.
    if (version_3 && options.skipped_bits > 0 && cylinder == 0) {
      pack_cells(cells, 0, inside_sector_1, side);
      side.push_back(bits_reversed(0xF3));
      side.push_back(bits_reversed(static_cast<std::uint8_t>(options.skipped_bits)));
      // The next byte: junk in the bits skipped, then the track's cells.
      std::uint8_t byte = 0;
      // With 3 bits skipped, bits 0 to 2 hold the junk 0, 1, 0 and bits 3 to 7 the next five
      // cells. Packing then goes on five cells further, so no cell is lost although the later
      // bytes are shifted.
      for (int bit = 0; bit < options.skipped_bits; ++bit) byte |= static_cast<std::uint8_t>((bit % 2) << bit);
      const std::size_t kept = 8 - static_cast<std::size_t>(options.skipped_bits);
      for (std::size_t bit = 0; bit < kept; ++bit) {
        byte |= static_cast<std::uint8_t>(cells[inside_sector_1 + bit] << (options.skipped_bits + bit));
      }
      side.push_back(byte);
      pack_cells(cells, inside_sector_1 + kept, cells.size(), side);
    } else {
      pack_cells(cells, 0, cells.size(), side);
    }
    // A block holds 256 bytes of each side. The 12,500 bytes of a plain track need 49 blocks, the
    // last partly filled.
    const std::size_t blocks = (side.size() + 255) / 256;
    Bytes track(blocks * 512, 0);
    // Side 0 takes the first half of each block and the other half stays zero: byte 300 goes to
    // 556. The length in the list counts both sides, hence twice side.size().
    for (std::size_t i = 0; i < side.size(); ++i) track[(i / 256) * 512 + i % 256] = side[i];
    put_u16(list, cylinder * 4, static_cast<std::uint16_t>(next_block));
    put_u16(list, cylinder * 4 + 2, static_cast<std::uint16_t>(side.size() * 2));
    next_block += blocks;
    tracks.push_back(std::move(track));
  }
  image.insert(image.end(), list.begin(), list.end());
  for (const Bytes& track : tracks) image.insert(image.end(), track.begin(), track.end());
  return image;
}

// Returns one stream per cylinder. With 2 revolutions asked for, track_flux makes 3: the end of
// the first, then two whole ones, with an index before each and one after the last.
std::map<int, Bytes> kryoflux(const Floppy& floppy, const FluxOptions& options, double sample_hz) {
  std::map<int, Bytes> files;
  const double hz = sample_hz > 0 ? sample_hz : sample_hz_default;
  for (int cylinder = 0; cylinder < floppy.cylinders(); ++cylinder) {
    FluxOptions with_partial = options;
    with_partial.revolutions =
        options.revolutions + 1;  // the capture starts with a part of a revolution before the index
    const TrackFlux flux = track_flux(floppy, cylinder, with_partial);
    Bytes stream;
    std::size_t position = 0;
    // Out-of-band blocks do not advance position, which counts flux bytes only. The index and end
    // blocks refer to that count, so adding the blocks to it would put the indexes in the wrong
    // place.
    const auto oob = [&stream](std::uint8_t type, const Bytes& data) {
      stream.push_back(0x0D);
      stream.push_back(type);
      stream.push_back(static_cast<std::uint8_t>(data.size()));
      stream.push_back(static_cast<std::uint8_t>(data.size() >> 8));
      stream.insert(stream.end(), data.begin(), data.end());
    };
    std::string info = "host_date=2026.12.20, name=rupotxt test";
    // Without a sample rate from the caller no clock is named, and the reader has to assume the
    // default that hz also uses.
    if (sample_hz > 0) info += ", sck=" + std::to_string(sample_hz) + ", ick=" + std::to_string(sample_hz / 8);
    oob(4, Bytes(info.begin(), info.end()));
    // A partial revolution first: the last third of one.
    const std::vector<double>& lead = flux.revolutions[0];
    for (std::size_t revolution = 0; revolution < flux.revolutions.size(); ++revolution) {
      if (revolution > 0) {
        Bytes index(12, 0);
        put_u32(index, 0, static_cast<std::uint32_t>(position));
        oob(2, index);
      }
      const std::vector<double>& intervals = flux.revolutions[revolution];
      // The third is taken by number of intervals, not by time.
      const std::size_t from = revolution == 0 ? lead.size() * 2 / 3 : 0;
      for (std::size_t i = from; i < intervals.size(); ++i) {
        auto ticks = static_cast<std::uint64_t>(std::llround(intervals[i] * hz / 1e9));
        // Each 0Bh adds 65,536 ticks to the interval that follows.
        while (ticks >= 0x10000) {
          stream.push_back(0x0B);
          ++position;
          ticks -= 0x10000;
        }
        // The shortest form that fits is used. At the default clock 4,000 ns is 96 ticks, the
        // single byte 60h; 12,000 ns is 288 ticks, the bytes 01h 20h. Values below 0Eh need two
        // bytes as well, since such a byte alone would be read as a block code; from 800h on, 0Ch
        // goes in front.
        if (ticks >= 0x0E && ticks <= 0xFF) {
          stream.push_back(static_cast<std::uint8_t>(ticks));
          position += 1;
        } else if (ticks < 0x800) {
          stream.push_back(static_cast<std::uint8_t>(ticks >> 8));
          stream.push_back(static_cast<std::uint8_t>(ticks));
          position += 2;
        } else {
          stream.push_back(0x0C);
          stream.push_back(static_cast<std::uint8_t>(ticks >> 8));
          stream.push_back(static_cast<std::uint8_t>(ticks));
          position += 3;
        }
      }
    }
    Bytes last_index(12, 0);  // the index that ends the last whole revolution
    put_u32(last_index, 0, static_cast<std::uint32_t>(position));
    oob(2, last_index);
    Bytes end(8, 0);
    put_u32(end, 0, static_cast<std::uint32_t>(position));
    oob(3, end);
    oob(0x0D, Bytes());
    files[cylinder] = std::move(stream);
  }
  return files;
}

// Reads "12/3:weak" as cylinder 12, record 3, kind "weak"; atoi stops at the colon. The colon is
// optional, the slash is not: without it the outputs stay untouched. Text that is not a number
// reads as 0, so the caller must check the ranges.
bool parse_sector(const std::string& text, int& cylinder, int& record, std::string& kind) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  cylinder = std::atoi(text.c_str());
  record = std::atoi(text.c_str() + slash + 1);
  const std::size_t colon = text.find(':');
  kind = colon == std::string::npos ? "" : text.substr(colon + 1);
  return true;
}

SectorDamage damage_of(const std::string& kind) {
  if (kind == "weak") return SectorDamage::weak;
  if (kind == "no_id") return SectorDamage::no_id;
  if (kind == "no_data") return SectorDamage::no_data;
  if (kind == "id_crc") return SectorDamage::id_crc;
  // A kind that matches none of the names above counts as a data CRC error and is not reported.
  return SectorDamage::data_crc;
}

}  // namespace fixture
