// What the flux decoder gets back from a corpus of damaged captures: per class of damage, the sectors read well,
// proven from their damaged copies, lost, and read wrong (which must be none). Every capture is made by the
// project's flux writer, seeded: the same corpus on every run and for every decoder compared.
// usage: rescue_benchmark [REVOLUTIONS]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "images/flux/mfm_decoder.h"
#include "images/sector_image.h"
#include "tools/flux_writer.h"

namespace {

// Bounds the floppy made, the tracks decoded and the damage tables filled in main. At 16 records a
// track, each class is judged on 20 x 16 = 320 sectors.
constexpr int cylinders = 20;

struct DamageClass {
  const char* name;
  std::function<void(fixture::FluxOptions&)> damage;
};

// decode_class puts each sector into exactly one of these, so the four add up to 320 for a class.
struct Counts {
  int read_well = 0, reconstructed = 0, lost = 0, wrong = 0;
};

fixture::Floppy corpus_floppy() {
  fixture::Floppy floppy(cylinders);
  // mt19937 gives the same numbers for a seed on every platform, so the order of the loops is part
  // of the corpus. The cast keeps the low byte of each 32-bit number.
  std::mt19937 random(2026);
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      for (auto& byte : floppy.record(cylinder, record)->data) byte = static_cast<std::uint8_t>(random());
    }
  }
  return floppy;
}

Counts decode_class(const fixture::Floppy& floppy, const DamageClass& damage_class, int revolutions) {
  Counts counts;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    fixture::FluxOptions options;
    options.revolutions = revolutions;
    // Cylinders differ in their seed, 100 to 119, but each class starts from the same seeds, so
    // the rows of the table differ by their damage. The class's own settings go over these last.
    options.seed = 100 + static_cast<unsigned>(cylinder);
    damage_class.damage(options);
    const fixture::TrackFlux flux = fixture::track_flux(floppy, cylinder, options);
    std::vector<images::flux::Revolution> turns;
    for (std::size_t r = 0; r < flux.revolutions.size(); ++r) {
      images::flux::Revolution turn;
      turn.duration_ns = flux.durations_ns[r];
      for (const double interval : flux.revolutions[r]) {
        // Converting a negative double to an unsigned integer is undefined, so an interval below
        // zero becomes 0. The others lose their fraction of a nanosecond.
        turn.intervals_ns.push_back(static_cast<std::uint32_t>(interval < 0 ? 0 : interval));
      }
      turns.push_back(std::move(turn));
    }
    images::SectorImage decoded;
    double cell_ns = 0;
    images::flux::decode_flux_track(turns, cylinder, 0, decoded, cell_ns);
    for (int record = 1; record <= 16; ++record) {
      const images::SectorId id = {static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1};
      std::uint8_t bytes[256];
      const std::uint8_t status = decoded.read_sector(id, bytes);
      // The order decides the count: bytes are compared once the sector reads without an error
      // status, and before the question of reconstruction, so a reconstructed sector with wrong
      // bytes counts as wrong.
      if (status != 0) {
        ++counts.lost;
      } else if (std::memcmp(bytes, floppy.record(cylinder, record)->data.data(), 256) != 0) {
        ++counts.wrong;
#if __has_include("images/flux/reconstruction.h")  // the decoder compared may be one from before it proved sectors
      } else if (decoded.reconstructed_from(id) > 0) {
        // Without that header this branch is not compiled: the column stays 0 and such sectors
        // count as read well.
        ++counts.reconstructed;
#endif
      } else {
        ++counts.read_well;
      }
    }
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  const int revolutions = argc > 1 ? std::atoi(argv[1]) : 3;
  const fixture::Floppy floppy = corpus_floppy();
  using Options = fixture::FluxOptions;
  const std::vector<DamageClass> classes = {
      {"clean", [](Options&) {}},
      {"jitter 200 ns", [](Options& o) { o.jitter_ns = 200; }},
      {"jitter 250 ns", [](Options& o) { o.jitter_ns = 250; }},
      {"jitter 300 ns", [](Options& o) { o.jitter_ns = 300; }},
      {"position jitter 650 ns", [](Options& o) { o.position_jitter_ns = 650; }},
      {"position jitter 750 ns", [](Options& o) { o.position_jitter_ns = 750; }},
      {"10 dropouts a turn", [](Options& o) { o.dropouts = 10; }},
      {"25 dropouts a turn", [](Options& o) { o.dropouts = 25; }},
      {"300 spurious pulses a turn", [](Options& o) { o.spurious_pulses = 300; }},
      {"1000 spurious pulses a turn", [](Options& o) { o.spurious_pulses = 1000; }},
      {"speed wobble 12%", [](Options& o) { o.speed_drift = 0.12; }},
      {"speed wobble 20%", [](Options& o) { o.speed_drift = 0.20; }},
      {"peak shift 600 ns", [](Options& o) { o.peak_shift_ns = 600; }},
      {"peak shift 700 ns", [](Options& o) { o.peak_shift_ns = 700; }},
      {"6 bits flipped a turn",
       [](Options& o) {
         // The damage function is not told which cylinder is being written, so it enters all 320
         // sectors, keyed by cylinder and record.
         for (int c = 0; c < cylinders; ++c) {
           for (int r = 1; r <= 16; ++r) o.flipped_bits[{c, r}] = 6;
         }
       }},
      {"weak areas",
       [](Options& o) {
         // Records 1, 5, 9 and 13: four a track, 80 in the class.
         for (int c = 0; c < cylinders; ++c) {
           for (int r = 1; r <= 16; r += 4) o.damage[{c, r}] = fixture::SectorDamage::weak;
         }
       }},
      {"360 rpm, jitter 150 ns",
       [](Options& o) {
         o.rpm = 360;
         o.jitter_ns = 150;
       }},
  };
  std::printf("%d revolutions, %d sectors a class\n", revolutions, cylinders * 16);
  std::printf("%-28s %9s %13s %6s %6s\n", "class", "read well", "reconstructed", "lost", "wrong");
  int wrong = 0;
  for (const DamageClass& damage_class : classes) {
    const Counts counts = decode_class(floppy, damage_class, revolutions);
    std::printf("%-28s %9d %13d %6d %6d\n", damage_class.name, counts.read_well, counts.reconstructed, counts.lost,
                counts.wrong);
    // Lost sectors leave the exit status at 0; one wrong sector in any class makes it 1.
    wrong += counts.wrong;
  }
  return wrong == 0 ? 0 : 1;
}
