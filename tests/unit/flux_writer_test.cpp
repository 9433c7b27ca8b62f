// The fixtures' flux writer: its damage is what it says, since the decoder's tests and the rescue benchmark
// measure the decoder by it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/flux_writer.h"

namespace {

using fixture::FluxOptions;

fixture::Floppy random_floppy() {
  fixture::Floppy floppy(2);
  std::mt19937 random(5);
  for (int cylinder = 0; cylinder < 2; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      for (auto& byte : floppy.record(cylinder, record)->data) byte = static_cast<std::uint8_t>(random());
    }
  }
  return floppy;
}

// Every cell pair is a clock and a data cell, the data at the odd cells: the track's data bits.
std::vector<std::uint8_t> data_bits(const std::vector<std::uint8_t>& cells) {
  std::vector<std::uint8_t> bits;
  for (std::size_t cell = 1; cell < cells.size(); cell += 2) bits.push_back(cells[cell]);
  return bits;
}

// A scratch is the same on every revolution, where it is said to be and as long as it is said to be: other bits
// written as good MFM (one to three empty cells between pulses), or no flux at all.
TEST(FluxWriter, AScratchIsTheSameOnEveryTurnAndAsLongAsSaid) {
  const fixture::Floppy floppy = random_floppy();
  const std::vector<std::uint8_t> clean = fixture::track_cells(floppy, 1, FluxOptions{}, 0);
  for (const int length : {8, 33, 64}) {
    for (const bool flux_gone : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (flux_gone ? " bits of no flux" : " bits"));
      FluxOptions options;
      options.scratched_bits[{1, 5}] = length;
      options.scratches_lose_flux = flux_gone;
      const std::vector<std::uint8_t> cells = fixture::track_cells(floppy, 1, options, 0);
      ASSERT_EQ(cells.size(), clean.size());
      for (int revolution = 1; revolution < 3; ++revolution)
        EXPECT_EQ(cells, fixture::track_cells(floppy, 1, options, revolution));
      std::vector<std::size_t> changed;
      for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        if (cells[cell] != clean[cell]) changed.push_back(cell);
      }
      ASSERT_FALSE(changed.empty());
      // Sector 5's data: after the track's gaps and four sectors, each 12 + 10 + 22 + 12 + 4 + 258 + 54 bytes.
      const std::size_t data_from = (80 + 12 + 50 + 4 * 372 + 12 + 10 + 22 + 12 + 4) * 16;
      EXPECT_GE(changed.front(), data_from);
      EXPECT_LE(changed.back(), data_from + 256 * 16);  // the clock cell of the CRC's first bit at most
      if (flux_gone) {
        for (const std::size_t cell : changed) EXPECT_EQ(cells[cell], 0) << cell;
        EXPECT_LE(changed.back() - changed.front(), 2u * length);
        EXPECT_GE(changed.back() - changed.front(), 2u * length - 7);  // the ones at its two ends
        continue;
      }
      const std::vector<std::uint8_t> bits = data_bits(cells), clean_bits = data_bits(clean);
      std::size_t first = bits.size(), last = 0;
      for (std::size_t bit = 0; bit < bits.size(); ++bit) {
        if (bits[bit] == clean_bits[bit]) continue;
        first = std::min(first, bit);
        last = bit;
      }
      EXPECT_EQ(last - first + 1, static_cast<std::size_t>(length));
      std::size_t empty = 0;
      for (std::size_t cell = 0; cell <= changed.back() + 8; ++cell) {
        if (cells[cell] == 0) {
          ++empty;
          continue;
        }
        if (cell > 0) {
          EXPECT_TRUE(empty >= 1 && empty <= 3) << "cell " << cell;
        }
        empty = 0;
      }
    }
  }
}

// The places of the transitions against those of the clean flux: in the first and the last tenth of a turn, how
// far they are off (the root mean square of their errors).
std::pair<double, double> place_errors(const FluxOptions& options) {
  const fixture::Floppy floppy = random_floppy();
  const std::vector<double> clean = fixture::track_flux(floppy, 0, FluxOptions{}).revolutions[0];
  const std::vector<double> damaged = fixture::track_flux(floppy, 0, options).revolutions[0];
  EXPECT_EQ(damaged.size(), clean.size());
  std::vector<double> errors;
  double clean_at = 0, damaged_at = 0;
  for (std::size_t i = 0; i < clean.size() && i < damaged.size(); ++i) {
    clean_at += clean[i];
    damaged_at += damaged[i];
    errors.push_back(damaged_at - clean_at);
  }
  const auto deviation = [&](std::size_t from, std::size_t to) {
    double squares = 0;
    for (std::size_t i = from; i < to; ++i) squares += errors[i] * errors[i];
    return std::sqrt(squares / static_cast<double>(to - from));
  };
  const std::size_t tenth = errors.size() / 10;
  return {deviation(0, tenth), deviation(errors.size() - tenth, errors.size())};
}

// Position jitter, Gaussian or uniform, keeps each transition near its place all along the turn; interval jitter
// carries each error on to every transition after it.
TEST(FluxWriter, PositionJitterDoesNotAccumulateAndIntervalJitterDoes) {
  struct Case {
    const char* name;
    void (*set)(FluxOptions&);
    double first_tenth_low, first_tenth_high;
    double last_tenth_low, last_tenth_high;
  };
  const Case cases[] = {
      {"Gaussian position jitter of 300 ns", [](FluxOptions& o) { o.gaussian_position_jitter_ns = 300; }, 270, 330, 270,
       330},
      // Uniform within 500 ns: a deviation of 500 / sqrt(3).
      {"uniform position jitter of 500 ns", [](FluxOptions& o) { o.position_jitter_ns = 500; }, 260, 320, 260, 320},
      // 300 ns an interval over 5,000 transitions and more.
      {"interval jitter of 300 ns", [](FluxOptions& o) { o.jitter_ns = 300; }, 1000, 1e9, 10000, 1e9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FluxOptions options;
    c.set(options);
    const auto [first, last] = place_errors(options);
    EXPECT_GT(first, c.first_tenth_low);
    EXPECT_LT(first, c.first_tenth_high);
    EXPECT_GT(last, c.last_tenth_low);
    EXPECT_LT(last, c.last_tenth_high);
  }
}

// The speed's sine: over each sixth of a turn the intervals are longer than the clean ones where it is above 1,
// shorter where below; one cycle a turn by default, more on asking.
TEST(FluxWriter, TheSpeedWobblesAsManyCyclesATurnAsAsked) {
  const fixture::Floppy floppy = random_floppy();
  const std::vector<double> clean = fixture::track_flux(floppy, 0, FluxOptions{}).revolutions[0];
  struct Case {
    int cycles;
    const char* longer;  // of each sixth of the turn
  };
  for (const Case c : {Case{1, "+++---"}, Case{3, "+-+-+-"}}) {
    SCOPED_TRACE(c.cycles);
    FluxOptions options;
    options.speed_drift = 0.2;
    options.speed_wobble_cycles = c.cycles;
    const std::vector<double> wobbling = fixture::track_flux(floppy, 0, options).revolutions[0];
    ASSERT_EQ(wobbling.size(), clean.size());
    std::string longer;
    for (std::size_t sixth = 0; sixth < 6; ++sixth) {
      double ratio = 0;
      for (std::size_t i = sixth * clean.size() / 6; i < (sixth + 1) * clean.size() / 6; ++i)
        ratio += wobbling[i] / clean[i];
      ratio /= static_cast<double>(clean.size() / 6);
      longer += ratio > 1.05 ? '+' : ratio < 0.95 ? '-' : '0';
    }
    EXPECT_EQ(longer, c.longer);
  }
}

// A spurious pulse splits an interval: just after the pulse before it by default, anywhere in it on asking, never
// within 0.2 of a cell of either end.
TEST(FluxWriter, SpuriousPulsesFallWhereAsked) {
  const fixture::Floppy floppy = random_floppy();
  const std::vector<double> clean = fixture::track_flux(floppy, 0, FluxOptions{}).revolutions[0];
  constexpr double cell_ns = 2000;
  for (const fixture::SpuriousPlace place : {fixture::SpuriousPlace::after_pulse, fixture::SpuriousPlace::anywhere}) {
    const bool anywhere = place == fixture::SpuriousPlace::anywhere;
    SCOPED_TRACE(anywhere ? "anywhere" : "after a pulse");
    FluxOptions options;
    options.spurious_pulses = 200;
    options.spurious_place = place;
    const std::vector<double> noisy = fixture::track_flux(floppy, 0, options).revolutions[0];
    // The intervals that split one clean interval in two, each split's two parts.
    int splits = 0, in_the_middle = 0;
    std::size_t at = 0;
    for (const double interval : clean) {
      ASSERT_LT(at, noisy.size());
      if (std::abs(noisy[at] - interval) < 1) {
        ++at;
        continue;
      }
      double parts = 0;
      std::vector<double> split;
      while (at < noisy.size() && parts < interval - 1) {
        parts += noisy[at];
        split.push_back(noisy[at++]);
      }
      ASSERT_NEAR(parts, interval, 1);
      if (split.size() != 2) continue;  // split again by another pulse
      ++splits;
      EXPECT_GE(split[0], 0.2 * cell_ns - 1);
      EXPECT_GE(split[1], 0.2 * cell_ns - 1);
      if (!anywhere) {
        EXPECT_LE(split[0], 0.6 * cell_ns + 1);
      }
      if (split[0] > 0.6 * cell_ns && split[1] > 0.6 * cell_ns) ++in_the_middle;
    }
    EXPECT_EQ(at, noisy.size());
    EXPECT_GT(splits, 180);
    if (anywhere) {
      EXPECT_GT(in_the_middle, splits / 3);
    } else {
      EXPECT_EQ(in_the_middle, 0);
    }
  }
}

}  // namespace
