// The flux readers and the MFM decoder, on flux the project's own writer makes
// from fixture floppies: every condition of a real capture, and damage.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "images/flux/flux_floppy.h"
#include "images/flux/flux_images.h"
#include "images/flux/mfm_decoder.h"
#include "images/flux/reconstruction.h"
#include "images/image_formats.h"
#include "images/bytes.h"
#include "platform/bios_status.h"
#include "tests/support/kryoflux_set.h"
#include "tools/flux_writer.h"

namespace {

using fixture::Bytes;
using fixture::FluxOptions;
using fixture::SectorDamage;

// Three cylinders of random sectors: every byte must come back.
fixture::Floppy random_floppy() {
  fixture::Floppy floppy(3);
  std::mt19937 random(42);
  for (int cylinder = 0; cylinder < 3; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      for (auto& byte : floppy.record(cylinder, record)->data) byte = static_cast<std::uint8_t>(random());
    }
  }
  return floppy;
}

std::unique_ptr<images::FloppyUnit> open(const Bytes& file, std::string& note, bool rebuild = true) {
  std::string reason;
  auto unit = images::open_image(file, images::ImageReaders{nullptr, rebuild}, reason, note);
  EXPECT_TRUE(unit) << reason;
  return unit;
}

std::unique_ptr<images::FloppyUnit> open_streams(const std::map<int, Bytes>& files, std::string& note,
                                                 bool rebuild = true) {
  std::map<std::pair<int, int>, Bytes> tracks;
  for (const auto& [cylinder, bytes] : files) tracks[{cylinder, 0}] = bytes;
  std::string reason;
  auto unit = images::flux::open_kryoflux(testing_support::kryoflux_members(tracks), reason, note,
                                          images::ImageReaders{nullptr, rebuild});
  EXPECT_TRUE(unit) << reason;
  return unit;
}

// Every sector reads with its status, and the good ones with their bytes.
void expect_sectors(images::FloppyUnit& unit, fixture::Floppy floppy,
                    const std::map<std::pair<int, int>, std::uint8_t>& statuses = {}) {
  for (int cylinder = 0; cylinder < 3; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      std::uint8_t buffer[256];
      const std::uint8_t status =
          unit.read_sector({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, buffer);
      const auto expected = statuses.find({cylinder, record});
      const std::uint8_t want = expected == statuses.end() ? 0 : expected->second;
      ASSERT_EQ(status, want) << "cylinder " << cylinder << " sector " << record;
      if (status == 0 || status == bios_status::deleted_data) {
        ASSERT_EQ(0, std::memcmp(buffer, floppy.sector(cylinder, record), 256))
            << "cylinder " << cylinder << " sector " << record;
      }
    }
  }
}

struct Condition {
  const char* name;
  FluxOptions options;
};

std::vector<Condition> capture_conditions() {
  std::vector<Condition> conditions;
  conditions.push_back({"clean, 300 rpm", FluxOptions{}});
  FluxOptions fast;
  fast.rpm = 360;
  conditions.push_back({"a 360 rpm drive", fast});
  FluxOptions jitter;
  jitter.jitter_ns = 150;
  conditions.push_back({"150 ns of jitter", jitter});
  FluxOptions drift;
  drift.speed_drift = 0.02;
  drift.jitter_ns = 80;
  conditions.push_back({"speed drifting 2%", drift});
  FluxOptions straddling;
  straddling.index_fraction = 0.55;
  conditions.push_back({"the index in the middle of a sector", straddling});
  FluxOptions one;
  one.revolutions = 1;
  conditions.push_back({"one revolution", one});
  FluxOptions five;
  five.revolutions = 5;
  five.jitter_ns = 100;
  five.rpm = 360;
  conditions.push_back({"five revolutions at 360 rpm with jitter", five});
  return conditions;
}

TEST(FluxImages, EveryFormatUnderEveryConditionGivesTheSectors) {
  const fixture::Floppy floppy = random_floppy();
  for (const Condition& condition : capture_conditions()) {
    SCOPED_TRACE(condition.name);
    std::string note;
    {
      SCOPED_TRACE("SCP");
      auto unit = open(fixture::scp(floppy, condition.options), note);
      if (unit) expect_sectors(*unit, floppy);
    }
    if (condition.options.index_fraction == 0 || condition.options.revolutions > 1) {
      SCOPED_TRACE("KryoFlux");
      auto unit = open_streams(fixture::kryoflux(floppy, condition.options), note);
      if (unit) expect_sectors(*unit, floppy);
    }
  }
  for (int version : {1, 3}) {
    SCOPED_TRACE("HFE v" + std::to_string(version));
    std::string note;
    auto unit = open(fixture::hfe(floppy, version), note);
    if (unit) expect_sectors(*unit, floppy);
  }
}

// An HFE track is one turn that loops: wherever the index lies, even inside a sector, every sector reads
// whole, once; and the files other tools write (Greaseweazle's encoding FFh, v3's skip-bits) read too.
TEST(HfeImages, WhereverTheIndexLiesEverySectorReadsWhole) {
  const fixture::Floppy floppy = random_floppy();
  struct Case {
    const char* name;
    fixture::HfeOptions options;
  };
  std::vector<Case> cases;
  for (int version : {1, 3}) {
    // Fractions of the track that fall inside an ID, inside a sector's data and in a gap between sectors.
    for (double fraction : {0.0, 0.0265, 0.05, 0.28, 0.5, 0.93, 0.999}) {
      fixture::HfeOptions options;
      options.version = version;
      options.index_fraction = fraction;
      cases.push_back({"", options});
    }
  }
  fixture::HfeOptions greaseweazle;
  greaseweazle.encoding = 0xFF;
  cases.push_back({"encoding FFh, as Greaseweazle writes it", greaseweazle});
  for (int skipped : {1, 3, 7}) {
    fixture::HfeOptions skipping;
    skipping.version = 3;
    skipping.skipped_bits = skipped;
    cases.push_back({"v3 skipping bits inside a sector", skipping});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " v" + std::to_string(c.options.version) + ", index at " +
                 std::to_string(c.options.index_fraction) + ", skipped " + std::to_string(c.options.skipped_bits));
    std::string note;
    auto unit = open(fixture::hfe(floppy, c.options), note);
    if (!unit) continue;
    expect_sectors(*unit, floppy);
    // The fixture has 3 cylinders, every sector of which reads.
    EXPECT_NE(note.find("; the capture is incomplete: it holds 3 of the 77 cylinders"), std::string::npos) << note;
    EXPECT_EQ(note.find("no revolution read well"), std::string::npos) << note;
  }
}

TEST(HfeImages, TheSpeedIsTheTracksCellsAtTheBitRate) {
  const fixture::Floppy floppy = random_floppy();
  // 100,000 cells a turn: at 250 kbps a turn of 200 ms, at 299 kbps one of 167 ms (a 360 rpm drive's).
  for (const auto& [rate, said] : {std::pair{250, "300 rpm, 250 kbps"}, std::pair{299, "359 rpm, 299 kbps"}}) {
    fixture::HfeOptions options;
    options.bit_rate_kbps = rate;
    std::string note;
    auto unit = open(fixture::hfe(floppy, options), note);
    EXPECT_NE(note.find(said), std::string::npos) << note;
  }
}

TEST(HfeImages, AnotherEncodingIsTriedThenNamed) {
  const fixture::Floppy floppy = random_floppy();
  fixture::HfeOptions labelled_fm;
  labelled_fm.encoding = 0x02;  // a wrong header over MFM tracks: they decode all the same
  std::string note;
  auto unit = open(fixture::hfe(floppy, labelled_fm), note);
  if (unit) expect_sectors(*unit, floppy);

  Bytes amiga = fixture::hfe(floppy, fixture::HfeOptions{});
  amiga[0x0B] = 0x01;
  for (std::size_t i = 1024; i < amiga.size(); ++i) amiga[i] = static_cast<std::uint8_t>(i * 37 % 251);  // no MFM
  std::string reason;
  EXPECT_FALSE(images::open_image(amiga, images::ImageReaders{}, reason, note));
  EXPECT_EQ(reason, "an HFE image of Amiga MFM tracks, which this program does not decode (it reads MFM)");
}

// The cell is measured from the flux and fitted to the turn as the disk was written: a DD disk on a 360 rpm
// drive is no 2HD disk, and a 2HD disk is not taken for a DD one.
TEST(MfmDecoder, TheCellIsMeasuredAndFittedToTheTurn) {
  struct Case {
    const char* name;
    double cell_ns;  // as the flux has it
    double turn_ms;
    double nominal_ns;  // what the decoder must take
  };
  const Case cases[] = {
      {"DD at 300 rpm", 2000, 200, 2000},      {"DD on a 360 rpm drive", 1666.7, 166.67, 1666.7},
      {"DD on a slow drive", 2040, 204, 2040}, {"2HD at 360 rpm", 1000, 166.67, 1000},
      {"1.44 MB at 300 rpm", 1000, 200, 1000}, {"2HD on a 300 rpm drive", 1200, 200, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    images::flux::Revolution revolution;
    revolution.duration_ns = c.turn_ms * 1e6;
    for (int i = 0; i < 30000; ++i) {
      const int cells = 2 + static_cast<int>(random() % 10 < 6 ? 0 : random() % 3);  // twos the most, as gaps are
      revolution.intervals_ns.push_back(
          static_cast<std::uint32_t>(cells * c.cell_ns + static_cast<double>(random() % 80) - 40));
    }
    EXPECT_NEAR(images::flux::nominal_cell_of({revolution}), c.nominal_ns, c.nominal_ns * 0.01);
    revolution.duration_ns = 0;  // no index: the measured cell alone
    EXPECT_NEAR(images::flux::nominal_cell_of({revolution}), c.nominal_ns, c.nominal_ns * 0.05);
  }
}

TEST(FluxImages, DamagedSectorsReadAsTheirDamage) {
  const fixture::Floppy floppy = random_floppy();
  struct Case {
    SectorDamage damage;
    std::uint8_t status;
  };
  const Case cases[] = {
      {SectorDamage::data_crc, bios_status::data_crc_error},
      {SectorDamage::id_crc, bios_status::no_data},
      {SectorDamage::no_id, bios_status::no_data},
      {SectorDamage::no_data, bios_status::missing_data_address_mark},
      {SectorDamage::weak, bios_status::data_crc_error},
      {SectorDamage::good_on_second, bios_status::normal_end},
      {SectorDamage::deleted, bios_status::deleted_data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.damage));
    FluxOptions options;
    options.jitter_ns = 60;
    options.damage[{1, 7}] = c.damage;
    std::string note;
    auto unit = open(fixture::scp(floppy, options), note);
    if (!unit) continue;
    std::map<std::pair<int, int>, std::uint8_t> statuses;
    if (c.status != 0) statuses[{1, 7}] = c.status;
    expect_sectors(*unit, floppy, statuses);
    if (c.status == bios_status::data_crc_error) {
      EXPECT_NE(note.find("1 sector that no revolution read well (cylinder/sector: 1/7)"), std::string::npos) << note;
    }
  }
}

TEST(FluxImages, TheConventionsOfRealCaptures) {
  const fixture::Floppy floppy = random_floppy();
  std::string note;
  // Not cued to the index: the first revolution is dropped.
  auto uncued = open(fixture::scp(floppy, FluxOptions{}, false), note);
  if (uncued) expect_sectors(*uncued, floppy);
  EXPECT_NE(note.find("2 revolutions"), std::string::npos) << note;
  // Old single-sided files number their tracks one after the other.
  auto consecutive = open(fixture::scp(floppy, FluxOptions{}, true, true), note);
  if (consecutive) expect_sectors(*consecutive, floppy);
  // KFInfo's sample clock is the one the stream was taken with.
  auto other_clock = open_streams(fixture::kryoflux(floppy, FluxOptions{}, 30e6), note);
  if (other_clock) expect_sectors(*other_clock, floppy);
  // What the decoder says of a 360 rpm capture.
  FluxOptions fast;
  fast.rpm = 360;
  auto faster = open(fixture::scp(floppy, fast), note);
  EXPECT_NE(note.find("3 revolutions, 360 rpm, 300 kbps; the capture is incomplete: it holds 3 of the 77 cylinders, "
                      "the rest was never read"),
            std::string::npos)
      << note;
}

TEST(FluxImages, DamagedFilesAreRefusedOrReadAsMissingSectors) {
  const fixture::Floppy floppy = random_floppy();
  const Bytes whole = fixture::scp(floppy, FluxOptions{});
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  cases.push_back({"cut in its header", Bytes(whole.begin(), whole.begin() + 12)});
  cases.push_back({"cut in its offsets", Bytes(whole.begin(), whole.begin() + 100)});
  cases.push_back(
      {"cut in a track", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))});
  Bytes past = whole;
  for (int i = 0; i < 168; ++i) images::put_u32le(past.data() + 0x10 + i * 4, 0x7FFFFFF0);
  cases.push_back({"offsets past the end", past});
  Bytes lying = whole;
  const std::size_t first_track = images::get_u32le(lying.data() + 0x10);
  images::put_u32le(lying.data() + first_track + 8, 0x7FFFFFFF);  // a flux count that lies
  cases.push_back({"a count that lies", lying});
  Bytes empty_revolutions = whole;
  for (int revolution = 0; revolution < 3; ++revolution) {
    images::put_u32le(empty_revolutions.data() + first_track + 4 + revolution * 12 + 4, 0);
  }
  cases.push_back({"zero-length revolutions", empty_revolutions});
  Bytes zeros = whole;
  const std::size_t flux_at = first_track + images::get_u32le(zeros.data() + first_track + 12);
  std::fill(zeros.begin() + static_cast<std::ptrdiff_t>(flux_at),
            zeros.begin() + static_cast<std::ptrdiff_t>(flux_at) + 20000, 0);
  cases.push_back({"an overflow run of zeros", zeros});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    std::string note;
    auto unit = images::open_image(c.file, images::ImageReaders{}, reason, note);
    if (!unit) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    std::uint8_t buffer[256];
    for (int cylinder = 0; cylinder < 3; ++cylinder) {
      for (int record = 1; record <= 16; ++record) {
        unit->read_sector({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, buffer);
      }
    }
  }
  // KryoFlux: an overflow run that never ends, and a capture that failed.
  std::map<std::pair<int, int>, Bytes> streams;
  streams[{0, 0}] = Bytes(100000, 0x0B);
  Bytes failed = fixture::kryoflux(floppy, FluxOptions{})[1];
  failed[failed.size() - 8] = 1;  // the stream end's result: the capture failed
  streams[{1, 0}] = failed;
  streams[{2, 0}] = fixture::kryoflux(floppy, FluxOptions{})[2];
  std::string reason;
  std::string note;
  auto unit = images::flux::open_kryoflux(testing_support::kryoflux_members(streams), reason, note);
  ASSERT_TRUE(unit) << reason;
  std::uint8_t buffer[256];
  EXPECT_EQ(unit->read_sector({1, 0, 1, 1}, buffer), bios_status::missing_address_mark);
  EXPECT_EQ(unit->read_sector({2, 0, 1, 1}, buffer), bios_status::normal_end);
  EXPECT_NE(note.find("1 track capture(s) failed"), std::string::npos) << note;
}

// What a file claims never costs more than what it holds: shared flux is read once and said as damage, and a
// turn's time that no drive has is not trusted.
TEST(FluxImages, AFileCannotPromiseMoreWorkThanItHolds) {
  const fixture::Floppy floppy = random_floppy();
  Bytes one_tick = fixture::scp(floppy, FluxOptions{});
  for (int entry = 0; entry < 168; entry += 2) {
    const std::size_t track_at = images::get_u32le(one_tick.data() + 0x10 + entry * 4);
    if (track_at == 0) continue;
    for (int revolution = 0; revolution < 3; ++revolution)
      images::put_u32le(one_tick.data() + track_at + 4 + revolution * 12, 1);
  }
  images::put_u32le(one_tick.data() + 0x0C, 0);
  struct Case {
    const char* name;
    Bytes file;
    const char* said;
    int cylinders_read;
  };
  const Case cases[] = {
      {"every track and turn one run of flux", fixture::scp_of_shared_flux(floppy),
       "1 revolution, 300 rpm, 250 kbps; the capture is incomplete: it holds 1 of the 77 cylinders, the rest was "
       "never read; damaged: 168 tracks whose flux is also another revolution's",
       1},
      {"an index time of 1 tick", one_tick, "3 revolutions, 300 rpm, 250 kbps; the capture is incomplete: it holds 3",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string note;
    auto unit = open(c.file, note);
    if (!unit) continue;
    EXPECT_NE(note.find(c.said), std::string::npos) << note;
    std::uint8_t buffer[256];
    for (int record = 1; record <= 16; ++record) {
      EXPECT_EQ(unit->read_sector({0, 0, static_cast<std::uint8_t>(record), 1}, buffer), bios_status::normal_end);
      EXPECT_EQ(0, std::memcmp(buffer, floppy.record(0, record)->data.data(), 256));
      EXPECT_EQ(unit->read_sector({2, 0, static_cast<std::uint8_t>(record), 1}, buffer),
                c.cylinders_read == 3 ? bios_status::normal_end : bios_status::missing_address_mark);
    }
  }
}

// Turns that each read a sector well but differently: the copy more turns give wins; a tie is a data error, in
// either order of the turns.
TEST(MfmDecoder, GoodCopiesThatDifferAreVotedAndATieIsDoubt) {
  const fixture::Floppy floppy = random_floppy();
  fixture::Floppy other = floppy;
  other.record(1, 4)->data[0] ^= 0xFF;
  const auto turns_of = [](const fixture::Floppy& disk) {
    return fixture::revolutions_of(fixture::track_flux(disk, 1, FluxOptions{}));
  };
  const auto ours = turns_of(floppy);
  const auto theirs = turns_of(other);
  struct Case {
    const char* name;
    std::vector<images::flux::Revolution> turns;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"two against one", {ours[0], theirs[0], ours[1]}, bios_status::normal_end},
      {"one against one", {ours[0], theirs[0]}, bios_status::data_crc_error},
      {"one against one, the other order", {theirs[0], ours[0]}, bios_status::data_crc_error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    images::SectorImage decoded;
    double cell_ns = 0;
    const auto result = images::flux::decode_flux_track(c.turns, 1, 0, decoded, cell_ns);
    EXPECT_GE(result.conflicts, 1);
    std::uint8_t bytes[256];
    EXPECT_EQ(decoded.read_sector({1, 0, 4, 1}, bytes), c.status);
    if (c.status == bios_status::normal_end) {
      EXPECT_EQ(0, std::memcmp(bytes, floppy.record(1, 4)->data.data(), 256));
    }
    EXPECT_EQ(decoded.read_sector({1, 0, 5, 1}, bytes), bios_status::normal_end);
  }
}

// An index block tells where the turn ends by its stream position, which counts every byte outside the
// out-of-band blocks, Nop codes too: a reader that skipped them would cut the turns in the wrong places.
TEST(KryoFluxStreams, IndexPositionsCountTheNopCodes) {
  const auto index_at = [](std::uint32_t position) {
    Bytes block = {0x0D, 2, 12, 0};
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(position >> (8 * i)));
    block.insert(block.end(), 8, 0);
    return block;
  };
  Bytes stream = {0x0D, 4, 12, 0, 's', 'c', 'k', '=', '2', '4', '0', '0', '0', '0', '0', '0'};
  const auto add = [&](const Bytes& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
  add({0x20, 0x0A, 0, 0, 0x21});  // flux at positions 1 and 5, a Nop3 between
  add(index_at(5));
  add({0x22, 0x09, 0, 0x08, 0x23});  // flux at 6, Nop2 and Nop1, flux at 10
  add(index_at(10));
  add({0x24});
  add(index_at(11));
  const std::vector<images::flux::Revolution> turns = images::flux::kryoflux_revolutions(stream);
  ASSERT_EQ(turns.size(), 2u);
  const auto ns = [](int ticks) { return images::flux::interval_ns_of(ticks * 1e9 / 24e6); };
  EXPECT_EQ(turns[0].intervals_ns, (std::vector<std::uint32_t>{ns(0x22), ns(0x23)}));
  EXPECT_EQ(turns[1].intervals_ns, (std::vector<std::uint32_t>{ns(0x24)}));
}

// A track whose transitions each lie up to a quarter of a cell off their place: the standard clock, which follows
// each pulse, loses sectors there; the gentle one, which keeps to its rhythm, reads them, and a track decoded
// gets both.
TEST(MfmDecoder, TheGentleClockReadsWhatTheStandardOneLosesOnAJitteryTrack) {
  const fixture::Floppy floppy = random_floppy();
  FluxOptions one_turn;
  one_turn.revolutions = 1;
  const fixture::TrackFlux flux = fixture::track_flux(floppy, 1, one_turn);
  images::flux::Revolution turn;
  turn.duration_ns = flux.durations_ns[0];
  std::mt19937 random(3);
  double last_error = 0;
  for (const double interval : flux.revolutions[0]) {
    const double error = (static_cast<double>(random() % 2001) - 1000) / 1000 * 520;  // uniform, +-520 ns
    turn.intervals_ns.push_back(static_cast<std::uint32_t>(interval + error - last_error));
    last_error = error;
  }
  const auto good_with = [&](const images::flux::PllProfile& profile) {
    images::flux::Cells cells;
    images::flux::recover_cells({turn}, profile, cells);
    images::SectorImage decoded;
    return images::flux::decode_cells(cells, 1, 0, decoded).good_sectors;
  };
  const int standard = good_with(images::flux::standard_pll);
  EXPECT_LT(standard, 16) << "the track must be one the standard clock loses sectors of";
  EXPECT_EQ(good_with(images::flux::gentle_pll), 16);
  images::SectorImage decoded;
  double cell_ns = 0;
  EXPECT_EQ(images::flux::decode_flux_track({turn}, 1, 0, decoded, cell_ns).good_sectors, 16);
}

// A clock tried after the first reads where the first failed, where a lost clock's noise passes the CRC by chance:
// it is held to the gap that a controller writes behind each record. With that gap, or one bit of it turned, what
// only the later clocks read is taken; with another, only what the first clock reads.
TEST(MfmDecoder, WhatOnlyALaterClockReadsMustBeFollowedByTheGap) {
  const fixture::Floppy floppy = random_floppy();
  struct Case {
    std::uint8_t gap;
    bool later_reads_taken;
  };
  for (const Case c : {Case{0x4E, true}, Case{0x4F, true}, Case{0x00, false}, Case{0xFF, false}}) {
    SCOPED_TRACE(c.gap);
    FluxOptions flux;
    flux.revolutions = 1;
    flux.position_jitter_ns = 500;
    flux.seed = 7;
    flux.gap_3_byte = c.gap;
    const fixture::TrackFlux track = fixture::track_flux(floppy, 1, flux);
    images::flux::Revolution turn;
    turn.duration_ns = track.durations_ns[0];
    for (const double interval : track.revolutions[0])
      turn.intervals_ns.push_back(static_cast<std::uint32_t>(interval));
    images::flux::Cells cells;
    images::flux::recover_cells({turn}, images::flux::standard_pll, cells);
    images::SectorImage first_only;
    const int first =
        images::flux::decode_cells(cells, 1, 0, first_only, static_cast<std::size_t>(-1), nullptr, false).good_sectors;
    ASSERT_LT(first, 12) << "the track must be one the first clock loses sectors of";
    images::SectorImage decoded;
    double cell_ns = 0;
    const images::flux::TrackResult result = images::flux::decode_flux_track({turn}, 1, 0, decoded, cell_ns);
    if (c.later_reads_taken) {
      EXPECT_GT(result.good_sectors, first + 2);
    } else {
      EXPECT_EQ(result.good_sectors, first);
    }
  }
}

// Bits flipped in a sector's data on every revolution, at places of their own on each: the copies rebuild the bytes,
// consistent with the CRC, from one copy with one bit wrong to five with forty each. Without rebuilding, those
// sectors are data errors, and nothing says they were rebuilt.
TEST(Reconstruction, BitsFlippedOnEveryTurnAreProvenBack) {
  const fixture::Floppy floppy = random_floppy();
  struct Case {
    int revolutions;
    int bits;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 12}, Case{5, 40}}) {
    SCOPED_TRACE(std::to_string(c.revolutions) + " revolutions, " + std::to_string(c.bits) + " bits each");
    FluxOptions flux;
    flux.revolutions = c.revolutions;
    for (int record : {2, 9, 16}) flux.flipped_bits[{1, record}] = c.bits;
    for (const bool kryoflux : {false, true}) {
      for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(std::string(kryoflux ? "KryoFlux" : "SCP") + (rebuild ? "" : ", without rebuilding"));
        std::string note;
        auto unit = kryoflux ? open_streams(fixture::kryoflux(floppy, flux), note, rebuild)
                             : open(fixture::scp(floppy, flux), note, rebuild);
        if (!unit) continue;
        std::map<std::pair<int, int>, std::uint8_t> damaged;
        if (!rebuild) {
          for (int record : {2, 9, 16}) damaged[{1, record}] = bios_status::data_crc_error;
        }
        expect_sectors(*unit, floppy, damaged);
        for (int record : {2, 9, 16})
          EXPECT_EQ(unit->rebuilt({1, 0, static_cast<std::uint8_t>(record), 1}).copies, rebuild ? c.revolutions : 0);
        EXPECT_EQ(unit->rebuilt({1, 0, 3, 1}).copies, 0);
        EXPECT_EQ(
            note.find("3 sectors that no revolution read well rebuilt from their copies, consistent with their CRC") !=
                std::string::npos,
            rebuild)
            << note;
        EXPECT_EQ(
            note.find("3 sectors that no revolution read well (cylinder/sector: 1/2 1/9 1/16)") != std::string::npos,
            !rebuild)
            << note;
      }
    }
  }
}

// What no evidence proves is never taken as good: sectors whose middle 128 bytes are noise, other noise on every
// revolution, stay data errors, hundreds of them, each with a best guess at its bytes for --salvage.
TEST(Reconstruction, NoiseIsNeverProven) {
  const fixture::Floppy floppy = random_floppy();
  int sectors = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    for (const int revolutions : {1, 2, 3, 5}) {
      FluxOptions flux;
      flux.seed = seed;
      flux.revolutions = revolutions;
      flux.jitter_ns = 60;
      for (int cylinder = 0; cylinder < 3; ++cylinder) {
        for (int record = 1; record <= 16; ++record) flux.damage[{cylinder, record}] = SectorDamage::weak;
      }
      std::string note;
      auto unit = open(fixture::scp(floppy, flux), note);
      if (!unit) continue;
      for (int cylinder = 0; cylinder < 3; ++cylinder) {
        for (int record = 1; record <= 16; ++record) {
          std::uint8_t buffer[256];
          const images::SectorId id = {static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1};
          EXPECT_EQ(unit->read_sector(id, buffer), bios_status::data_crc_error) << cylinder << "/" << record;
          EXPECT_EQ(unit->rebuilt(id).copies, 0);
          ++sectors;
        }
      }
    }
  }
  EXPECT_EQ(sectors, 4 * 4 * 48);
}

// Damaged copies of one record as the decoder sees them: the record's MFM cells, each pulse's offset from the
// centre of its cell, and pulses pushed into the neighbouring cell.
class CopiesOfARecord {
 public:
  explicit CopiesOfARecord(unsigned seed) {
    std::mt19937 random(seed);
    truth_.resize(258);
    for (std::size_t i = 0; i < 256; ++i) truth_[i] = static_cast<std::uint8_t>(random());
    const std::uint8_t sync_and_mark[4] = {0xA1, 0xA1, 0xA1, 0xFB};
    const std::uint16_t crc = images::flux::crc_ccitt(truth_.data(), 256, images::flux::crc_ccitt(sync_and_mark, 4));
    truth_[256] = static_cast<std::uint8_t>(crc >> 8);
    truth_[257] = static_cast<std::uint8_t>(crc);
  }
  // A copy with bits that every copy shares wrong as written (nothing in the flux points at them), and bits of its
  // own turned by a pulse pushed past the edge of its cell: in doubt (just past it) or not (well into the next).
  void add(const std::vector<std::size_t>& shared, const std::vector<std::size_t>& own_in_doubt,
           const std::vector<std::size_t>& own_sure = {}) {
    std::vector<std::uint8_t> bytes(260, 0xFB);
    std::copy(truth_.begin(), truth_.end(), bytes.begin() + 1);
    bytes.back() = 0x4E;
    for (const std::size_t bit : shared) bytes[1 + bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    std::vector<std::uint8_t> copy_cells = fixture::mfm_cells(bytes);
    std::vector<std::int8_t> copy_doubts(copy_cells.size(), 0);
    for (const std::size_t bit : own_in_doubt) push(copy_cells, copy_doubts, bit, true);
    for (const std::size_t bit : own_sure) push(copy_cells, copy_doubts, bit, false);
    images::flux::DamagedCopy copy;
    copy.cells_at = cells_.size() + 16;
    for (std::size_t i = 0; i < 258; ++i) {
      std::uint8_t byte = 0;
      for (std::size_t b = 0; b < 8; ++b)
        byte = static_cast<std::uint8_t>(byte << 1 | copy_cells[16 + i * 16 + b * 2 + 1]);
      copy.record.push_back(byte);
    }
    copies_.push_back(std::move(copy));
    cells_.insert(cells_.end(), copy_cells.begin(), copy_cells.end());
    doubts_.insert(doubts_.end(), copy_doubts.begin(), copy_doubts.end());
  }
  images::flux::Reconstruction rebuild(bool timed = true, bool gap_follows = true) {
    std::vector<const images::flux::DamagedCopy*> copies;
    for (images::flux::DamagedCopy& copy : copies_) {
      copy.gap_follows = gap_follows;
      copies.push_back(&copy);
    }
    return images::flux::reconstruct(copies, 0xFB, &cells_, timed ? &doubts_ : nullptr);
  }
  std::vector<std::uint8_t> truth() const { return {truth_.begin(), truth_.end() - 2}; }

 private:
  // Turns a data bit, the first from `bit` on that one pulse's move turns (a 0 between two 1s has none).
  static void push(std::vector<std::uint8_t>& cells, std::vector<std::int8_t>& doubts, std::size_t bit, bool in_doubt) {
    std::size_t data = 16 + bit * 2 + 1;  // after the mark's cells
    while (cells[data] == 0 && cells[data - 1] == 0 && cells[data + 1] == 0) data += 2;
    std::size_t from = data;
    std::size_t to = data + 1;
    if (cells[data] == 0) {
      from = cells[data - 1] != 0 ? data - 1 : data + 1;
      to = data;
    }
    cells[from] = 0;
    cells[to] = 1;
    // Read in its new cell off centre, back towards where it was written.
    const int back = from > to ? 1 : -1;
    doubts[to] = static_cast<std::int8_t>(in_doubt ? back * 100 : 0);
  }

  std::vector<std::uint8_t> truth_;
  std::vector<images::flux::DamagedCopy> copies_;
  std::vector<std::uint8_t> cells_;
  images::flux::Doubts doubts_;
};

// A rebuilt sector rests on the evidence: the vote of the copies sure of each bit, with only the bits the flux
// leaves in doubt tried both ways. What every copy shares, with nothing pointing at it, is never searched for.
TEST(Reconstruction, CandidatesComeFromTheDoubtAlone) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::size_t>> own_in_doubt;  // by copy
    std::vector<std::vector<std::size_t>> own_sure;      // by copy
    std::vector<std::size_t> shared;
    bool timed;
    bool rebuilt;
    std::size_t candidates;
    std::size_t bits_in_doubt;
  };
  const std::vector<Case> cases = {
      {"three copies, each a bit in doubt of its own", {{10}, {700}, {2000}}, {{}, {}, {}}, {}, true, true, 1, 0},
      {"one copy, one bit in doubt", {{300}}, {{}}, {}, true, true, 1, 1},
      {"one copy, two bits in doubt: not enough to go on", {{300, 900}}, {{}}, {}, true, false, 0, 2},
      {"two copies at odds on two bits, neither in doubt", {{}, {}}, {{40}, {1500}}, {}, true, true, 2, 2},
      {"four copies tied two to two on four bits",
       {{}, {}, {}, {}},
       {{5, 50}, {500, 1000}, {5, 50}, {500, 1000}},
       {},
       true,
       false,
       0,
       4},
      {"a bit every copy shares wrong, and one in doubt of each copy's own",
       {{10}, {700}, {2000}},
       {{}, {}, {}},
       {1234},
       true,
       false,
       1,
       0},
      {"a bit every copy shares wrong, nothing else", {{}, {}, {}}, {{}, {}, {}}, {1234}, true, false, 0, 0},
      {"a burst every copy shares, and bits of their own",
       {{10}, {700}, {2000}},
       {{}, {}, {}},
       {800, 801, 803, 806, 807, 810, 811, 815},
       true,
       false,
       1,
       0},
      {"cells without timing: the clear majority decides", {{}, {}, {}}, {{10}, {700}, {2000}}, {}, false, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopiesOfARecord set(7);
    for (std::size_t copy = 0; copy < c.own_in_doubt.size(); ++copy)
      set.add(c.shared, c.own_in_doubt[copy], c.own_sure[copy]);
    const images::flux::Reconstruction result = set.rebuild(c.timed);
    EXPECT_EQ(result.rebuilt, c.rebuilt);
    EXPECT_EQ(result.candidates, c.candidates);
    EXPECT_EQ(result.bits_in_doubt, c.bits_in_doubt);
    if (result.rebuilt) {
      EXPECT_EQ(result.data, set.truth());
    }
  }
}

// Where the gap's first byte follows no copy, the clock was lost in all of them: nothing is tried.
TEST(Reconstruction, CopiesThatNoGapFollowsAreNotRebuilt) {
  CopiesOfARecord set(7);
  for (const std::size_t bit : {10u, 700u, 2000u}) set.add({}, {bit});
  const images::flux::Reconstruction result = set.rebuild(true, false);
  EXPECT_FALSE(result.rebuilt);
  EXPECT_EQ(result.candidates, 0u);
}

TEST(MfmDecoder, CrcOfTheKnownVectors) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(images::flux::crc_ccitt(digits, sizeof digits), 0x29B1);
  const std::uint8_t syncs[] = {0xA1, 0xA1, 0xA1};
  EXPECT_EQ(images::flux::crc_ccitt(syncs, sizeof syncs), 0xCDB4);
}

// The flux of a track as a drive reads it, in the decoder's terms: the track written with that cylinder of the
// floppy (-1: a track of no ID), or with one cylinder on its first part and another after.
std::vector<images::flux::Revolution> revolutions_of(const fixture::Floppy& floppy, int written,
                                                     const FluxOptions& options = {}, int written_after = -2,
                                                     double from_fraction = 0.495) {
  const auto flux_of = [&](int cylinder) {
    FluxOptions straight = options;
    // A floppy one cylinder off holds nothing on its track 0.
    if (cylinder < 0) straight.cylinder_offset = 1;
    return fixture::track_flux(floppy, cylinder < 0 ? 0 : cylinder, straight);
  };
  const fixture::TrackFlux first = flux_of(written);
  const fixture::TrackFlux after = flux_of(written_after == -2 ? written : written_after);
  std::vector<images::flux::Revolution> revolutions;
  for (std::size_t r = 0; r < first.revolutions.size(); ++r) {
    images::flux::Revolution revolution;
    revolution.duration_ns = first.durations_ns[r];
    double at_ns = 0;
    for (const double ns : first.revolutions[r]) {
      if ((at_ns += ns) > revolution.duration_ns * from_fraction) break;
      revolution.intervals_ns.push_back(images::flux::interval_ns_of(ns));
    }
    at_ns = 0;
    for (const double ns : after.revolutions[r]) {
      if ((at_ns += ns) > revolution.duration_ns * from_fraction)
        revolution.intervals_ns.push_back(images::flux::interval_ns_of(ns));
    }
    revolutions.push_back(std::move(revolution));
  }
  return revolutions;
}

// A track decoded as its own cylinder's says which other cylinder its good IDs name, and how many, and puts
// nothing: the track's filter is its cylinder.
TEST(MfmDecoder, ATrackOfAnotherCylindersIDsSaysWhichAndPutsNothing) {
  const fixture::Floppy floppy = random_floppy();
  struct Case {
    const char* name;
    int written, written_after;
    int foreign_cylinder, foreign_ids, all_foreign_ids;
  };
  const Case cases[] = {
      {"its own", 2, 2, -1, 0, 0},
      {"the cylinder before", 1, 1, 1, 16, 16},
      {"two cylinders, half each", 0, 1, 0, 8, 16},
      {"no ID", -1, -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    images::SectorImage decoded;
    double cell_ns = 0;
    const images::flux::TrackResult result = images::flux::decode_flux_track(
        revolutions_of(floppy, c.written, FluxOptions{}, c.written_after), 2, 0, decoded, cell_ns);
    EXPECT_EQ(result.foreign_cylinder, c.foreign_cylinder);
    EXPECT_EQ(result.foreign_ids, c.foreign_ids);
    EXPECT_EQ(result.all_foreign_ids, c.all_foreign_ids);
    EXPECT_EQ(result.our_ids, c.written == 2 ? 16 : 0);
    for (int cylinder = 0; cylinder < 3; ++cylinder) {
      if (cylinder == 2 && c.written == 2) continue;
      for (int record = 1; record <= 16; ++record) EXPECT_FALSE(decoded.has(cylinder, 0, record)) << cylinder;
    }
  }
}

// Six cylinders of random sectors, so that a sector put on another cylinder than its own is caught.
fixture::Floppy six_random_cylinders(unsigned seed) {
  fixture::Floppy floppy(6);
  std::mt19937 random(seed);
  for (int cylinder = 0; cylinder < 6; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      for (auto& byte : floppy.record(cylinder, record)->data) byte = static_cast<std::uint8_t>(random());
    }
  }
  return floppy;
}

// A track of a capture: the cylinder of the floppy written on it (-1: none), and when it holds two, the one after.
struct WrittenTrack {
  int written;
  int written_after = -2;
};

// A floppy written by a drive whose head stood off holds each cylinder on another track: its sectors go where
// their IDs say, and the note says so. A track or two of another cylinder's among straight ones, or a track of
// two cylinders' IDs, moves nothing.
TEST(FluxImages, AFloppyWrittenOffItsCylindersIsReadWhereItsIdsSay) {
  const fixture::Floppy floppy = six_random_cylinders(5);
  struct Case {
    const char* name;
    std::vector<WrittenTrack> tracks;
    std::vector<int> expected;  // by cylinder: the floppy's cylinder whose sectors it reads; -1 for none read well
    const char* said;           // of how the floppy was written; nullptr: nothing
  };
  const Case cases[] = {
      {"one cylinder off",
       {{-1}, {0}, {1}, {2}, {3}, {4}, {5}},
       {0, 1, 2, 3, 4, 5},
       "; the IDs of 6 tracks name the cylinder before their own: the floppy was written one cylinder off, and its "
       "sectors are taken where their IDs say"},
      {"one cylinder off the other way",
       {{1}, {2}, {3}, {4}, {5}, {-1}},
       {-1, 1, 2, 3, 4, 5},
       "; the IDs of 5 tracks name the cylinder after their own: the floppy was written one cylinder off, and its "
       "sectors are taken where their IDs say"},
      {"two cylinders off",
       {{-1}, {-1}, {0}, {1}, {2}, {3}},
       {0, 1, 2, 3, -1, -1},
       "; the IDs of 4 tracks name the cylinder 2 before their own: the floppy was written 2 cylinders off"},
      {"one cylinder off, a track of two cylinders' IDs left where it is",
       {{-1}, {0}, {1, 4}, {2}, {3}, {4}},
       {0, -1, 2, 3, 4, -1},
       "; the IDs of 4 tracks name the cylinder before their own"},
      {"a stray track of another cylinder", {{0}, {1}, {4}, {3}, {4}, {5}}, {0, 1, -1, 3, 4, 5}, nullptr},
      {"two stray tracks of one offset", {{0}, {3}, {4}, {3}, {4}, {5}}, {0, -1, -1, 3, 4, 5}, nullptr},
      {"a lone track of another cylinder", {{3}}, {-1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    images::flux::FluxFloppy capture;
    for (std::size_t track = 0; track < c.tracks.size(); ++track) {
      capture.add_track(static_cast<int>(track), 0,
                        revolutions_of(floppy, c.tracks[track].written, FluxOptions{}, c.tracks[track].written_after));
    }
    const std::string note = capture.summary().describe();
    if (c.said != nullptr) {
      EXPECT_NE(note.find(c.said), std::string::npos) << note;
    } else {
      EXPECT_EQ(note.find("written"), std::string::npos) << note;
    }
    const std::unique_ptr<images::SectorImage> sectors = capture.take();
    for (int cylinder = 0; cylinder < 6; ++cylinder) {
      const int from = cylinder < static_cast<int>(c.expected.size()) ? c.expected[cylinder] : -1;
      for (int record = 1; record <= 16; ++record) {
        std::uint8_t buffer[256];
        const std::uint8_t status = sectors->read_sector(
            {static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, buffer);
        if (from < 0) {
          EXPECT_FALSE(bios_status::read_well(status)) << "cylinder " << cylinder << " sector " << record;
          continue;
        }
        ASSERT_EQ(status, bios_status::normal_end) << "cylinder " << cylinder << " sector " << record;
        ASSERT_EQ(0, std::memcmp(buffer, floppy.record(from, record)->data.data(), 256))
            << "cylinder " << cylinder << " sector " << record;
      }
    }
  }
}

// A cylinder read from two tracks, its own (what it held before the floppy was written off) and the one its IDs
// moved to: each sector from the track that reads it better, from the one they moved to where both read it well.
TEST(FluxImages, ACylinderOnTwoTracksKeepsWhatEachReadsBetter) {
  const fixture::Floppy floppy = six_random_cylinders(5);
  const fixture::Floppy before = six_random_cylinders(9);
  FluxOptions damaged_before;
  damaged_before.damage[{0, 5}] = SectorDamage::id_crc;
  FluxOptions damaged_moved;
  damaged_moved.damage[{0, 3}] = SectorDamage::data_crc;
  images::flux::FluxFloppy capture;
  capture.add_track(0, 0, revolutions_of(before, 0, damaged_before));
  capture.add_track(1, 0, revolutions_of(floppy, 0, damaged_moved));
  for (int track = 2; track < 7; ++track) capture.add_track(track, 0, revolutions_of(floppy, track - 1));
  const std::string note = capture.summary().describe();
  EXPECT_NE(note.find("; the IDs of 6 tracks name the cylinder before their own"), std::string::npos) << note;
  EXPECT_EQ(note.find("no revolution read well"), std::string::npos) << note;
  const std::unique_ptr<images::SectorImage> sectors = capture.take();
  for (int record = 1; record <= 16; ++record) {
    SCOPED_TRACE(record);
    std::uint8_t buffer[256];
    ASSERT_EQ(sectors->read_sector({0, 0, static_cast<std::uint8_t>(record), 1}, buffer), bios_status::normal_end);
    const fixture::Floppy& from = record == 3 ? before : floppy;
    EXPECT_EQ(0, std::memcmp(buffer, from.record(0, record)->data.data(), 256));
  }
}

}  // namespace
