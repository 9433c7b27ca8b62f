// What the flux decoder gets back from a corpus of damaged captures: per class of damage, the sectors read well,
// rebuilt from their damaged copies, lost, and read wrong (which must be none). Every capture is made by the
// project's flux writer, seeded: the same corpus on every run and for every decoder compared
// (tests/benchmarks/rescue_against.sh sets another commit's decoder beside this one's).
// "jitter" is each transition off its place, Gaussian; "interval jitter (random walk)" adds a Gaussian error to
// each interval instead, so that the places wander; "uniform position jitter" is off its place within a bound.
// A shared scratch is the same defect at one place of a sector on every turn, which no vote of the copies undoes.
// usage: rescue_benchmark [REVOLUTIONS [NAME]]  (NAME: only the classes whose name holds it)
#include <algorithm>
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

using Options = fixture::FluxOptions;

// A quarter of the sectors scratched, each over 8 to 64 bits, the same on every turn; and with own_flips 2 bits of
// their own flipped on each turn as well, which puts pulses of theirs in doubt beside the scratch.
void scratch_a_quarter(Options& options, bool own_flips, bool flux_gone) {
  std::mt19937 lengths(64);
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      const int length = 8 + static_cast<int>(lengths() % 57);
      if ((cylinder + record) % 4 != 0) continue;
      options.scratched_bits[{cylinder, record}] = length;
      if (own_flips) options.flipped_bits[{cylinder, record}] = 2;
    }
  }
  options.scratches_lose_flux = flux_gone;
}

// The copies a sector was rebuilt from, in the words of the decoder compared: an older one may say it otherwise, or
// rebuild nothing.
template <typename Floppy>
int copies_rebuilt_from(const Floppy& floppy, const images::SectorId& id) {
  if constexpr (requires { floppy.rebuilt(id).copies; }) {
    return floppy.rebuilt(id).copies;
  } else if constexpr (requires { floppy.reconstructed_from(id); }) {
    return floppy.reconstructed_from(id);
  } else {
    return 0;
  }
}

Counts decode_class(const fixture::Floppy& floppy, const DamageClass& damage_class, int revolutions) {
  Counts counts;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    fixture::FluxOptions options;
    options.revolutions = revolutions;
    options.seed = 100 + static_cast<unsigned>(cylinder);
    damage_class.damage(options);
    const std::vector<images::flux::Revolution> turns =
        fixture::revolutions_of(fixture::track_flux(floppy, cylinder, options));
    images::SectorImage decoded;
    double cell_ns = 0;
    images::flux::decode_flux_track(turns, cylinder, 0, decoded, cell_ns);
    for (int record = 1; record <= 16; ++record) {
      const images::SectorId id = {static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1};
      std::uint8_t bytes[256];
      const std::uint8_t status = decoded.read_sector(id, bytes);
      if (status != 0) {
        ++counts.lost;
      } else if (std::memcmp(bytes, floppy.record(cylinder, record)->data.data(), 256) != 0) {
        ++counts.wrong;
      } else if (copies_rebuilt_from(decoded, id) > 0) {
        ++counts.reconstructed;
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
  const char* only = argc > 2 ? argv[2] : "";
  if (revolutions < 1 || argc > 3) {
    std::fprintf(stderr, "usage: rescue_benchmark [REVOLUTIONS [NAME]]\n");
    return 2;
  }
  const fixture::Floppy floppy = corpus_floppy();
  const std::vector<DamageClass> classes = {
      {"clean", [](Options&) {}},
      {"interval jitter (random walk) 200 ns", [](Options& o) { o.jitter_ns = 200; }},
      {"interval jitter (random walk) 250 ns", [](Options& o) { o.jitter_ns = 250; }},
      {"interval jitter (random walk) 300 ns", [](Options& o) { o.jitter_ns = 300; }},
      {"jitter 250 ns", [](Options& o) { o.gaussian_position_jitter_ns = 250; }},
      {"jitter 300 ns", [](Options& o) { o.gaussian_position_jitter_ns = 300; }},
      {"jitter 350 ns", [](Options& o) { o.gaussian_position_jitter_ns = 350; }},
      {"uniform position jitter 650 ns", [](Options& o) { o.position_jitter_ns = 650; }},
      {"uniform position jitter 750 ns", [](Options& o) { o.position_jitter_ns = 750; }},
      {"10 dropouts a turn", [](Options& o) { o.dropouts = 10; }},
      {"25 dropouts a turn", [](Options& o) { o.dropouts = 25; }},
      {"300 spurious pulses a turn", [](Options& o) { o.spurious_pulses = 300; }},
      {"1000 spurious pulses a turn", [](Options& o) { o.spurious_pulses = 1000; }},
      {"300 spurious pulses a turn, anywhere",
       [](Options& o) {
         o.spurious_pulses = 300;
         o.spurious_place = fixture::SpuriousPlace::anywhere;
       }},
      {"1000 spurious pulses a turn, anywhere",
       [](Options& o) {
         o.spurious_pulses = 1000;
         o.spurious_place = fixture::SpuriousPlace::anywhere;
       }},
      {"speed wobble 12%", [](Options& o) { o.speed_drift = 0.12; }},
      {"speed wobble 20%", [](Options& o) { o.speed_drift = 0.20; }},
      {"speed wobble 25%", [](Options& o) { o.speed_drift = 0.25; }},
      {"speed wobble 20%, 3 cycles a turn",
       [](Options& o) {
         o.speed_drift = 0.20;
         o.speed_wobble_cycles = 3;
       }},
      {"speed 20% apart from turn to turn", [](Options& o) { o.turn_speed_spread = 0.20; }},
      {"peak shift 600 ns", [](Options& o) { o.peak_shift_ns = 600; }},
      {"peak shift 700 ns", [](Options& o) { o.peak_shift_ns = 700; }},
      {"6 bits flipped a turn",
       [](Options& o) {
         for (int c = 0; c < cylinders; ++c) {
           for (int r = 1; r <= 16; ++r) o.flipped_bits[{c, r}] = 6;
         }
       }},
      {"shared scratch 8-64 bits", [](Options& o) { scratch_a_quarter(o, false, false); }},
      {"shared scratch + own flips", [](Options& o) { scratch_a_quarter(o, true, false); }},
      {"shared scratch 8-64 bits, flux gone", [](Options& o) { scratch_a_quarter(o, false, true); }},
      {"weak areas",
       [](Options& o) {
         for (int c = 0; c < cylinders; ++c) {
           for (int r = 1; r <= 16; r += 4) o.damage[{c, r}] = fixture::SectorDamage::weak;
         }
       }},
      {"360 rpm, interval jitter 150 ns",
       [](Options& o) {
         o.rpm = 360;
         o.jitter_ns = 150;
       }},
  };
  const auto shown = [only](const DamageClass& damage_class) {
    return std::strstr(damage_class.name, only) != nullptr;
  };
  if (std::none_of(classes.begin(), classes.end(), shown)) {
    std::fprintf(stderr, "rescue_benchmark: no class's name holds \"%s\"\n", only);
    return 2;
  }
  std::printf("%d revolutions, %d sectors a class\n", revolutions, cylinders * 16);
  std::printf("%-38s %9s %13s %6s %6s %6s\n", "class", "read well", "reconstructed", "lost", "lost%", "wrong");
  int wrong = 0;
  for (const DamageClass& damage_class : classes) {
    if (!shown(damage_class)) continue;
    const Counts counts = decode_class(floppy, damage_class, revolutions);
    std::printf("%-38s %9d %13d %6d %5.1f%% %6d\n", damage_class.name, counts.read_well, counts.reconstructed,
                counts.lost, 100.0 * counts.lost / (cylinders * 16), counts.wrong);
    std::fflush(stdout);
    wrong += counts.wrong;
  }
  return wrong == 0 ? 0 : 1;
}
