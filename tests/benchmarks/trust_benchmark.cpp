// How often the rebuilding of sectors that no copy read well takes wrong bytes for good, per model of damage,
// against the floor of a single noisy read (a 16-bit CRC passes by chance once in 65,536). Each set is one
// sector's damaged copies, 1 to 5 of them, made as the decoder would see them: the record's MFM cells and, for
// each pulse, how far off its cell's centre it lies. Seeded: the same sets on every run, whatever the threads.
// usage: trust_benchmark [SETS_PER_MODEL]
// Exits 1 when a model (the codeword-shaped one aside) is taken wrongly more than 20 times in 1,000,000.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "images/flux/mfm_decoder.h"
#include "images/flux/reconstruction.h"
#include "tools/flux_writer.h"

namespace {

using images::flux::DamagedCopy;
using Record = std::vector<std::uint8_t>;
constexpr std::size_t data_bytes = 256;
constexpr std::size_t record_bytes = data_bytes + 2;
constexpr std::size_t record_bits = record_bytes * 8;
constexpr std::uint8_t data_mark = 0xFB;
constexpr double most_wrong_per_million = 20;

enum class Model {
  independent_flips,
  shared_flips,
  shared_and_own_flips,
  shared_burst,
  shared_burst_and_noise,
  noise_bytes,
  codeword,
};

struct ModelRow {
  Model model;
  const char* name;
  bool held_to_the_floor;
};

constexpr ModelRow models[] = {
    {Model::independent_flips, "independent flips", true},
    {Model::shared_flips, "shared flips", true},
    {Model::shared_and_own_flips, "shared flips + own flips", true},
    {Model::shared_burst, "shared burst 8-64 bits", true},
    {Model::shared_burst_and_noise, "shared burst + per-turn noise", true},
    {Model::noise_bytes, "1-64 noise bytes every turn", true},
    {Model::codeword, "shared CRC codeword + own", false},
};

bool bit_of(const Record& record, std::size_t position) { return (record[position / 8] >> (7 - position % 8)) & 1; }
void turn(Record& record, std::size_t position) {
  record[position / 8] = static_cast<std::uint8_t>(record[position / 8] ^ (0x80 >> (position % 8)));
}

bool passes_crc(const Record& record) {
  const std::uint8_t sync_and_mark[4] = {0xA1, 0xA1, 0xA1, data_mark};
  return images::flux::crc_ccitt(record.data(), record.size(), images::flux::crc_ccitt(sync_and_mark, 4)) == 0;
}

// The MFM cells of the mark, the record and the gap's first byte.
std::vector<std::uint8_t> mfm_of(const Record& record) {
  Record bytes(record.size() + 2, data_mark);
  std::copy(record.begin(), record.end(), bytes.begin() + 1);
  bytes.back() = 0x4E;
  return fixture::mfm_cells(bytes);
}
constexpr std::size_t record_cells_at = 16;

struct Tally {
  long sets = 0, read_alone = 0, rebuilt = 0, wrong = 0, candidates = 0;
  void add(const Tally& other) {
    sets += other.sets;
    read_alone += other.read_alone;
    rebuilt += other.rebuilt;
    wrong += other.wrong;
    candidates += other.candidates;
  }
};

class SetMaker {
 public:
  SetMaker(Model model, std::uint64_t index) : model_(model), random_(index * 0x9E3779B97F4A7C15ull + 1) {
    copies_ = 1 + static_cast<int>(index % 5);
    // The clock's spread on a sound pulse, in cells: a clean track, a worn one, a poor one, heavy jitter.
    constexpr double spreads[] = {0.03, 0.06, 0.09, 0.15};
    spread_ = spreads[index / 5 % 4];
  }

  // One set: its copies in one track of cells, and the truth; false when a copy passes its CRC on its own.
  bool make(std::vector<DamagedCopy>& copies, std::vector<std::uint8_t>& cells, images::flux::Doubts& doubts,
            Record& truth) {
    truth.assign(record_bytes, 0);
    for (std::size_t i = 0; i < data_bytes; ++i) truth[i] = static_cast<std::uint8_t>(random_());
    const std::uint8_t sync_and_mark[4] = {0xA1, 0xA1, 0xA1, data_mark};
    const std::uint16_t crc =
        images::flux::crc_ccitt(truth.data(), data_bytes, images::flux::crc_ccitt(sync_and_mark, 4));
    truth[data_bytes] = static_cast<std::uint8_t>(crc >> 8);
    truth[data_bytes + 1] = static_cast<std::uint8_t>(crc);

    // What every copy shares: written so, or a defect of the disk read the same on every turn.
    Record written = truth;
    switch (model_) {
      case Model::shared_flips:
      case Model::shared_and_own_flips:
        for (int flip = 1 + below(4); flip > 0; --flip) turn(written, below(record_bits));
        break;
      case Model::shared_burst:
      case Model::shared_burst_and_noise: {
        const std::size_t length = 8 + below(57);
        const std::size_t at = below(record_bits - length);
        for (std::size_t bit = at; bit < at + length; ++bit) {
          if (random_() & 1) turn(written, bit);
        }
        turn(written, at);  // the burst starts where the disk is wrong
        break;
      }
      case Model::codeword: {  // x^16 + x^12 + x^5 + 1, shifted: every copy passes or fails as the truth does
        const std::size_t at = below(record_bits - 16);
        for (const std::size_t offset : {0u, 4u, 11u, 16u}) turn(written, at + offset);
        break;
      }
      default: break;
    }
    const bool doubtful_noise = random_() & 1;
    const std::size_t noise_length = 1 + below(64);
    const std::size_t noise_at = below(record_bytes - noise_length + 1);

    copies.assign(static_cast<std::size_t>(copies_), DamagedCopy{});
    cells.clear();
    doubts.clear();
    for (DamagedCopy& copy : copies) {
      Record read = written;
      std::vector<bool> noisy(record_bytes * 16 + 48, false);
      if (model_ == Model::noise_bytes) {
        for (std::size_t i = noise_at; i < noise_at + noise_length; ++i) {
          read[i] = static_cast<std::uint8_t>(random_());
          for (std::size_t cell = 0; cell < 16; ++cell) noisy[record_cells_at + i * 16 + cell] = doubtful_noise;
        }
      }
      std::vector<std::uint8_t> copy_cells = mfm_of(read);
      std::vector<std::int8_t> copy_doubts(copy_cells.size(), 0);
      std::normal_distribution<double> spread(0.0, spread_);
      for (std::size_t cell = 0; cell < copy_cells.size(); ++cell) {
        if (copy_cells[cell] == 0) continue;
        const double off = noisy[cell] ? uniform(-0.5, 0.5) : spread(random_);
        copy_doubts[cell] = doubt_of(off);
      }
      int own_flips = 0;
      if (model_ == Model::independent_flips) own_flips = 1 + below(6);
      if (model_ == Model::shared_and_own_flips || model_ == Model::shared_burst_and_noise || model_ == Model::codeword)
        own_flips = 1 + below(4);
      for (int flip = 0; flip < own_flips; ++flip) push_a_pulse(copy_cells, copy_doubts);
      // The record as read from the cells: every data cell.
      for (std::size_t bit = 0; bit < record_bits; ++bit) {
        if (bit_of(read, bit) != (copy_cells[record_cells_at + bit * 2 + 1] != 0)) turn(read, bit);
      }
      if (passes_crc(read)) return false;
      copy.record = std::move(read);
      copy.cells_at = cells.size() + record_cells_at;
      copy.gap_follows = true;
      cells.insert(cells.end(), copy_cells.begin(), copy_cells.end());
      doubts.insert(doubts.end(), copy_doubts.begin(), copy_doubts.end());
    }
    return true;
  }

 private:
  std::size_t below(std::size_t bound) { return static_cast<std::size_t>(random_() % bound); }
  double uniform(double from, double to) {
    return from + (to - from) * static_cast<double>(random_() >> 11) / static_cast<double>(1ull << 53);
  }
  static std::int8_t doubt_of(double off) {
    return static_cast<std::int8_t>(std::clamp(std::lround(off * 254), -127l, 127l));
  }
  // A pulse of the record pushed past the edge of its cell, most of the time just past it (a bit in doubt), now
  // and then well into the next (a bit wrong that nothing in the flux points at).
  void push_a_pulse(std::vector<std::uint8_t>& cells, std::vector<std::int8_t>& doubts) {
    for (;;) {
      const std::size_t cell = record_cells_at + 1 + below(record_bits * 2 - 2);
      if (cells[cell] == 0) continue;
      const bool late = random_() & 1;
      const std::size_t to = late ? cell + 1 : cell - 1;
      if (cells[to] != 0) continue;
      std::normal_distribution<double> past(0.0, 0.12);
      const double pushed = std::min(0.99, 0.5 + std::abs(past(random_)));
      cells[cell] = 0;
      doubts[cell] = 0;
      cells[to] = 1;
      // Read in the next cell, off its centre back towards where it belongs.
      doubts[to] = doubt_of(late ? pushed - 1 : 1 - pushed);
      return;
    }
  }

  Model model_;
  std::mt19937_64 random_;
  int copies_;
  double spread_;
};

// Whether the rebuilding took its bytes, in the words of the decoder measured: an older one says it otherwise.
template <typename Result>
bool taken_as_rebuilt(const Result& result) {
  if constexpr (requires { result.rebuilt; }) {
    return result.rebuilt;
  } else {
    return result.proven;
  }
}

Tally run_model(Model model, long sets) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Tally> tallies(threads);
  std::atomic<long> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<DamagedCopy> copies;
      std::vector<std::uint8_t> cells;
      images::flux::Doubts doubts;
      Record truth;
      for (long index; (index = next.fetch_add(1)) < sets;) {
        SetMaker maker(model, static_cast<std::uint64_t>(index) + static_cast<std::uint64_t>(model) * 1000000007ull);
        Tally& tally = tallies[t];
        if (!maker.make(copies, cells, doubts, truth)) {
          ++tally.read_alone;
          continue;
        }
        ++tally.sets;
        std::vector<const DamagedCopy*> pointers;
        for (const DamagedCopy& copy : copies) pointers.push_back(&copy);
        const images::flux::Reconstruction result = images::flux::reconstruct(pointers, data_mark, &cells, &doubts);
        tally.candidates += static_cast<long>(result.candidates);
        if (!taken_as_rebuilt(result)) continue;
        ++tally.rebuilt;
        if (!std::equal(result.data.begin(), result.data.end(), truth.begin())) ++tally.wrong;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  Tally total;
  for (const Tally& tally : tallies) total.add(tally);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const long sets = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (sets <= 0) {
    std::fprintf(stderr, "usage: trust_benchmark [SETS_PER_MODEL]\n");
    return 2;
  }
  constexpr double floor_per_million = 1e6 / 65536;
  std::printf("%ld sets a model, 1 to 5 copies each; the floor: %.1f wrong in 1,000,000\n", sets, floor_per_million);
  std::printf("%-31s %9s %9s %9s %6s %9s %11s %8s\n", "model", "sets", "candid.", "rebuilt", "wrong", "of rebuilt",
              "per million", "x floor");
  bool within = true;
  for (const ModelRow& row : models) {
    const Tally tally = run_model(row.model, sets);
    const double per_million = tally.sets > 0 ? 1e6 * static_cast<double>(tally.wrong) / tally.sets : 0;
    const double of_rebuilt = tally.rebuilt > 0 ? 100.0 * static_cast<double>(tally.wrong) / tally.rebuilt : 0;
    std::printf("%-31s %9ld %9.2f %9ld %6ld %8.3f%% %11.1f %8.2f%s\n", row.name, tally.sets,
                tally.sets > 0 ? static_cast<double>(tally.candidates) / tally.sets : 0, tally.rebuilt, tally.wrong,
                of_rebuilt, per_million, per_million / floor_per_million,
                row.held_to_the_floor ? "" : "  (a valid sector on the disk)");
    if (row.held_to_the_floor && per_million > most_wrong_per_million) within = false;
  }
  return within ? 0 : 1;
}
