// The flux board: its stream, its protocol and the reading of a floppy,
// against the project's board simulator behind a fake serial line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <random>

#include "boards/board_floppy.h"
#include "boards/greaseweazle.h"
#include "images/image_formats.h"
#include "platform/bios_status.h"
#include "tools/board_simulator.h"

namespace {

using fixture::Bytes;

// The simulator on the other end of a line that answers at once.
class SimulatorLink final : public platform::SerialLink {
 public:
  explicit SimulatorLink(fixture::SimulatedBoard& board) : board_(board) {}
  bool send(const std::uint8_t* bytes, std::size_t length) override {
    if (gone_) return false;
    const auto answer = board_.take(bytes, length);
    if (garble_) {
      for (auto& byte : const_cast<Bytes&>(answer.bytes)) byte = static_cast<std::uint8_t>(byte ^ 0x40);
    }
    if (!silent_) queue_.insert(queue_.end(), answer.bytes.begin(), answer.bytes.end());
    answer_begins_ = true;
    unplugged_ = unplugged_ || answer.unplug;
    if (stop_at_read_ >= 0 && length > 0 && bytes[0] == boards::gw::read_flux && --stop_at_read_ < 0) stop_ = true;
    return true;
  }
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    if (queue_.empty()) {
      if (unplugged_) gone_ = true;
      now_ms_ += timeout_ms;  // the wait, on the line's own clock
      return {gone_ ? Outcome::gone : Outcome::timed_out, 0};
    }
    // A trickling board: one byte at a time, each after that long; a slow one: each answer after that long.
    if (trickle_ms_ > 0) capacity = 1;
    // A line that splits after each zero byte: a stream's end comes apart from what follows it.
    if (split_at_zero_) {
      const auto zero = std::find(queue_.begin(), queue_.end(), 0);
      if (zero != queue_.end()) capacity = std::min(capacity, static_cast<std::size_t>(zero - queue_.begin()) + 1);
    }
    now_ms_ += trickle_ms_;
    if (answer_begins_) now_ms_ += answer_delay_ms_;
    answer_begins_ = false;
    const std::size_t length = std::min(capacity, queue_.size());
    std::copy_n(queue_.begin(), length, buffer);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(length));
    return {Outcome::bytes, length};
  }
  void drop_in_flight() override { queue_.clear(); }
  void set_rate(unsigned baud) override {
    if (baud == boards::protocol_reset_baud) board_.reset_line();
  }
  bool stop_requested() const override { return stop_; }
  std::int64_t milliseconds() override { return now_ms_; }

  bool silent_ = false;
  int trickle_ms_ = 0;
  int answer_delay_ms_ = 0;
  std::int64_t now_ms_ = 0;
  bool garble_ = false;
  bool split_at_zero_ = false;
  int stop_at_read_ = -1;  // the user stops the program during that read (counted from 0)

 private:
  fixture::SimulatedBoard& board_;
  std::deque<std::uint8_t> queue_;
  bool unplugged_ = false;
  bool answer_begins_ = false;
  bool gone_ = false;
  bool stop_ = false;
};

class RecordingHost final : public boards::BoardHost {
 public:
  void read_begins() override { ++begun; }
  void progress(const boards::ReadPicture& picture) override {
    if (throw_at_progress > 0 && --throw_at_progress == 0) throw std::bad_alloc();
    progress_lines.push_back(boards::status_line(picture, 200));
    last_picture = picture;
  }
  void clear_progress() override { progress_lines.push_back(""); }
  void say(const std::string& line) override { said += line + "\n"; }
  std::string keep(const Bytes& flux, const Bytes& sectors, const std::string& read_log) override {
    scp = flux;
    imd = sectors;
    log = read_log;
    return "kept";
  }
  void read_ended() override { ++ended; }
  std::string timestamp() override { return "20/12/2026 10:00:00"; }

  int begun = 0, ended = 0;
  int throw_at_progress = 0;  // that progress line finds no memory
  std::vector<std::string> progress_lines;
  boards::ReadPicture last_picture;
  std::string said;
  Bytes scp, imd;
  std::string log;
};

// 77 cylinders, each sector with bytes of its own.
fixture::Floppy numbered_floppy() {
  fixture::Floppy floppy;
  std::mt19937 random(7);
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      for (auto& byte : floppy.record(cylinder, record)->data) byte = static_cast<std::uint8_t>(random());
    }
  }
  return floppy;
}

const fixture::Floppy& the_floppy() {
  static const fixture::Floppy floppy = numbered_floppy();
  return floppy;
}

fixture::FluxOptions realistic_flux() {
  fixture::FluxOptions flux;
  flux.jitter_ns = 100;
  flux.rpm = 360;  // a 5.25"-style drive: the decoder measures the speed itself
  return flux;
}

// A board with the floppy in its drive, ready to be read.
struct Bench {
  explicit Bench(fixture::BoardFaults faults = {}, fixture::FluxOptions flux = realistic_flux(),
                 boards::BoardOptions options = {})
      : board(the_floppy(), flux, std::move(faults)) {
    auto owned_link = std::make_unique<SimulatorLink>(board);
    link = owned_link.get();
    auto protocol = std::make_unique<boards::Greaseweazle>(*link);
    connected = protocol->connect() && protocol->set_bus_type(options.bus);
    connect_fault = protocol->fault().message;
    floppy = std::make_unique<boards::BoardFloppy>(std::move(owned_link), std::move(protocol), options, host, "gw:sim");
  }
  std::uint8_t read(int cylinder, int record, std::uint8_t* bytes) {
    return floppy->read_sector({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, bytes);
  }
  int count(const std::string& line) const {
    return static_cast<int>(std::count(board.log().begin(), board.log().end(), line));
  }
  bool drive_left_stopped() const { return !board.motor_on() && board.selected_unit() < 0; }

  fixture::SimulatedBoard board;
  SimulatorLink* link;
  RecordingHost host;
  bool connected = false;
  std::string connect_fault;
  std::unique_ptr<boards::BoardFloppy> floppy;
};

Bytes stream_of(std::initializer_list<int> bytes) { return Bytes(bytes.begin(), bytes.end()); }

TEST(BoardFluxStream, DecodesEveryKindOfValue) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<std::vector<std::uint32_t>> revolutions;
    std::vector<std::uint64_t> lengths;
    bool well_formed;
  };
  // An index with value v lies v ticks after the last transition; 28-bit values carry 7 bits a byte, bit 0 set.
  const Case cases[] = {
      {"lead-in dropped, one turn",
       stream_of({5, 0xFF, 1, 3, 1, 1, 1, 10, 20, 0xFF, 1, 9, 1, 1, 1, 0}),
       {{10, 20}},
       {(5 + 10 + 20 + 4) - (5 + 1)},
       true},
      {"two-byte values",
       stream_of({0xFF, 1, 1, 1, 1, 1, 250, 1, 254, 255, 0xFF, 1, 1, 1, 1, 1, 0}),
       {{250, 250 + 4 * 255 + 254}},
       {250 + 1524},
       true},
      {"a space before a value",
       stream_of({0xFF, 1, 1, 1, 1, 1, 0xFF, 2, 1 | (100 << 1), 3, 1, 1, 249, 0xFF, 1, 1, 1, 1, 1, 0}),
       {{100 + 128 + 249}},
       {477},
       true},
      {"the interval across an index is the next turn's",
       stream_of({0xFF, 1, 1, 1, 1, 1, 50, 0xFF, 1, 21, 1, 1, 1, 30, 0xFF, 1, 1, 1, 1, 1, 0}),
       {{50}, {30}},
       {60, 20},
       true},
      {"no index: no whole turn", stream_of({10, 20, 30, 0}), {}, {}, true},
      {"cut short in a two-byte value", stream_of({0xFF, 1, 1, 1, 1, 1, 10, 251}), {}, {}, false},
      {"cut short in an opcode", stream_of({0xFF, 1, 1, 1}), {}, {}, false},
      {"an unknown opcode",
       stream_of({0xFF, 1, 1, 1, 1, 1, 10, 0xFF, 7, 1, 1, 1, 1, 0xFF, 1, 1, 1, 1, 1, 0}),
       {},
       {},
       false},
      {"no end byte", stream_of({0xFF, 1, 1, 1, 1, 1, 10, 0xFF, 1, 1, 1, 1, 1}), {{10}}, {10}, false},
  };
  for (const Case& c : cases) {
    const boards::BoardFlux flux = boards::decode_flux_stream(c.stream.data(), c.stream.size());
    EXPECT_EQ(flux.revolutions, c.revolutions) << c.what;
    EXPECT_EQ(flux.revolution_ticks, c.lengths) << c.what;
    EXPECT_EQ(flux.well_formed, c.well_formed) << c.what;
  }
}

// A stream with more index pulses than the turns it may hold is refused, and what was kept of it still adds up:
// every index counted closes a turn after the first.
TEST(BoardFluxStream, AnIndexPastTheTurnsKeptIsNotCounted) {
  for (const int kept : {3, 255}) {
    SCOPED_TRACE(kept);
    Bytes stream;
    for (int index = 0; index < kept + 3; ++index) stream.insert(stream.end(), {10, 0xFF, 1, 1, 1, 1, 1});
    stream.push_back(0);
    boards::StreamBounds bounds;
    bounds.revolutions = kept;
    const boards::BoardFlux flux = boards::decode_flux_stream(stream.data(), stream.size(), bounds);
    EXPECT_EQ(flux.garbled, "more index pulses than the turns asked for");
    EXPECT_EQ(flux.revolutions.size(), static_cast<std::size_t>(kept));
    EXPECT_EQ(flux.index_pulses, kept + 1);
  }
}

TEST(BoardFloppy, ReadsEverySectorTurningEachTrackOnce) {
  Bench bench;
  ASSERT_TRUE(bench.connected) << bench.connect_fault;
  EXPECT_TRUE(bench.board.log().empty() || bench.count("Select 0") == 0)
      << "nothing turns before the floppy is asked for";
  std::uint8_t bytes[256];
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      ASSERT_EQ(bench.read(cylinder, record, bytes), bios_status::normal_end) << cylinder << "/" << record;
      ASSERT_EQ(0, std::memcmp(bytes, the_floppy().record(cylinder, record)->data.data(), 256));
    }
  }
  for (int cylinder = 0; cylinder < 77; ++cylinder) EXPECT_EQ(bench.board.reads_of(cylinder), 1) << cylinder;
  EXPECT_EQ(bench.count("Motor 0 on"), 1);
  EXPECT_TRUE(bench.drive_left_stopped());
  EXPECT_EQ(bench.board.log().back(), "Deselect");
  EXPECT_NE(bench.host.said.find("gw:sim: read 77 cylinders, every sector read well\n"), std::string::npos)
      << bench.host.said;
  EXPECT_EQ(bench.host.begun, 1);
  EXPECT_EQ(bench.host.ended, 1);
  EXPECT_EQ(bench.host.progress_lines.back(), "") << "the progress line is cleared";
  EXPECT_EQ(bench.host.progress_lines[bench.host.progress_lines.size() - 2],
            "cylinder 76 of 76: 1232 sectors read well, under a minute left");
}

// What the read keeps opens again as the same floppy.
TEST(BoardFloppy, KeptFluxGivesTheSameSectors) {
  Bench bench;
  std::uint8_t bytes[256];
  ASSERT_EQ(bench.read(0, 5, bytes), bios_status::normal_end);
  std::string reason, note;
  auto kept = images::open_image(bench.host.scp, images::ImageReaders{}, reason, note);
  ASSERT_NE(kept, nullptr) << reason;
  EXPECT_NE(note.find("3 revolutions, 360 rpm"), std::string::npos) << note;
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      ASSERT_EQ(
          kept->read_sector({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(record), 1}, bytes),
          bios_status::normal_end);
      ASSERT_EQ(0, std::memcmp(bytes, the_floppy().record(cylinder, record)->data.data(), 256));
    }
  }
  // ImageDisk: the header, then the first track: mode 5, cylinder 0, head 0, 16 sectors of 256 bytes, 1 to 16.
  const std::string header = "IMD 1.18: 20/12/2026 10:00:00\r\n";
  ASSERT_GT(bench.host.imd.size(), header.size());
  EXPECT_EQ(std::string(bench.host.imd.begin(), bench.host.imd.begin() + static_cast<long>(header.size())), header);
  const auto track = std::find(bench.host.imd.begin(), bench.host.imd.end(), 0x1A) + 1;
  EXPECT_EQ(Bytes(track, track + 6), stream_of({5, 0, 0, 16, 1, 1}));
  const std::size_t comment = static_cast<std::size_t>(track - bench.host.imd.begin()) - header.size();
  EXPECT_EQ(bench.host.imd.size(), header.size() + comment + 77 * (5 + 16 + 16 * 257));
}

constexpr int no_retries = -2;  // in place of a read to stop at: reads once only

struct FaultCase {
  const char* what;
  fixture::BoardFaults faults;
  std::map<std::pair<int, int>, fixture::SectorDamage> damage;
  int stop_at_read;               // the read during which the user stops the program, -1 none
  std::string said;               // what the report says
  std::uint8_t directory_status;  // of cylinder 0, sector 5
  std::uint8_t far_status;        // of cylinder 40, sector 3
  bool files_kept;
  bool drive_stopped;  // not when the board is gone: nobody can stop it then
};

fixture::BoardFaults faults_with(void (*change)(fixture::BoardFaults&)) {
  fixture::BoardFaults faults;
  change(faults);
  return faults;
}

// Named by what it is, in test names and failures.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class BoardFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(BoardFaults, AreToldAndTheDriveStops) {
  const FaultCase& c = GetParam();
  fixture::FluxOptions flux = realistic_flux();
  flux.damage = c.damage;
  boards::BoardOptions options;
  options.retries = c.stop_at_read == no_retries ? 0 : 2;
  Bench bench(c.faults, flux, options);
  bench.link->stop_at_read_ = c.stop_at_read == no_retries ? -1 : c.stop_at_read;
  ASSERT_TRUE(bench.connected) << bench.connect_fault;
  std::uint8_t bytes[256];
  EXPECT_EQ(bench.read(0, 5, bytes), c.directory_status);
  EXPECT_EQ(bench.read(40, 3, bytes), c.far_status);
  EXPECT_NE(bench.host.said.find(c.said), std::string::npos) << bench.host.said;
  EXPECT_EQ(!bench.host.scp.empty(), c.files_kept);
  EXPECT_EQ(!bench.host.imd.empty(), c.files_kept);
  if (c.drive_stopped) {
    EXPECT_TRUE(bench.drive_left_stopped());
  }
  EXPECT_EQ(bench.host.ended, 1) << "a stop held during the read is let go";
}

using bios_status::normal_end;
const FaultCase fault_cases[] = {
    {"no floppy",
     faults_with([](fixture::BoardFaults& f) { f.floppy_inserted = false; }),
     {},
     -1,
     "gw:sim: no floppy in the drive, or the drive does not turn (02h)\n",
     bios_status::not_ready,
     bios_status::not_ready,
     false,
     true},
    {"no track 0",
     faults_with([](fixture::BoardFaults& f) { f.no_track0 = true; }),
     {},
     -1,
     "at cylinder 0: Seek to cylinder 0: the drive finds no track 0",
     bios_status::abnormal_end,  // a read broken off before any sector, not a drive without a floppy
     bios_status::abnormal_end,
     false,
     true},
    {"a drive of 40 cylinders",
     faults_with([](fixture::BoardFaults& f) { f.drive_cylinders = 40; }),
     {},
     -1,
     "at cylinder 40: Seek to cylinder 40: no such cylinder on the drive (0Bh); read 40 of 77 cylinders",
     normal_end,
     bios_status::missing_address_mark,
     true,
     true},
    {"unplugged at cylinder 5",
     faults_with([](fixture::BoardFaults& f) { f.unplug_at_cylinder = 5; }),
     {},
     -1,
     "at cylinder 5: the board is gone (unplugged?); read 5 of 77 cylinders, every sector read well",
     normal_end,
     bios_status::missing_address_mark,
     true,
     false},
    {"an overflow, read again",
     faults_with([](fixture::BoardFaults& f) { f.overflow_once = {3}; }),
     {},
     -1,
     "read 77 cylinders, every sector read well, after 1 retry of 1 track",
     normal_end,
     normal_end,
     true,
     true},
    {"an overflow, no retry",
     faults_with([](fixture::BoardFaults& f) { f.overflow_once = {3}; }),
     {},
     no_retries,
     "at cylinder 3: ReadFlux: flux overflow: the flux came faster than USB carried it (04h)",
     normal_end,
     bios_status::missing_address_mark,
     true,
     true},
    {"a sector good on the second read",
     faults_with([](fixture::BoardFaults& f) {
       f.bad_on_first_read = {{40, 3}};
     }),
     {},
     -1,
     "read 77 cylinders, every sector read well, after 1 retry of 1 track",
     normal_end,
     normal_end,
     true,
     true},
    {"a weak sector, never good",
     {},
     {{{40, 3}, fixture::SectorDamage::weak}},
     -1,
     "read 77 cylinders, 1 sector could not be read (cylinder/sector: 40/3), after 2 retries of 1 track",
     normal_end,
     bios_status::data_crc_error,
     true,
     true},
    {"the directory unreadable",
     {},
     {{{0, 6}, fixture::SectorDamage::weak}},
     -1,
     "the directory (cylinder 0, sectors 5 to 7) cannot be read",
     normal_end,
     bios_status::missing_address_mark,
     true,
     true},
    {"stopped by the user",
     {},
     {},
     10,
     "stopped at cylinder 11, as asked; read 11 of 77 cylinders",
     normal_end,
     bios_status::missing_address_mark,
     true,
     true},
    // Hostile boards: what no drive gives is refused before it is kept, and the drive is stopped as usual.
    {"a 1 MHz clock and gaps of minutes",
     faults_with([](fixture::BoardFaults& f) {
       f.claimed_sample_hz = 1000000;
       f.long_gaps = true;
     }),
     {},
     -1,
     "gw:sim: at cylinder 0: the board's flux stream is garbled (a gap in the flux of more than two turns)",
     bios_status::abnormal_end,  // a read broken off before any sector, not a drive without a floppy
     bios_status::abnormal_end,
     false,
     true},
    {"a storm of index pulses",
     faults_with([](fixture::BoardFaults& f) { f.index_storm = true; }),
     {},
     -1,
     "gw:sim: at cylinder 0: the board's flux stream is garbled (more index pulses than the turns asked for)",
     bios_status::abnormal_end,  // a read broken off before any sector, not a drive without a floppy
     bios_status::abnormal_end,
     false,
     true},
};
INSTANTIATE_TEST_SUITE_P(Cases, BoardFaults, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// A board that sends its answer a byte a second is silent once the answer's time is up, not once a byte is late.
TEST(Greaseweazle, TheAnswersDeadlineRunsFromTheCommand) {
  fixture::SimulatedBoard board(the_floppy(), realistic_flux(), {});
  SimulatorLink link(board);
  link.trickle_ms_ = 1000;
  boards::Greaseweazle protocol(link);
  EXPECT_FALSE(protocol.connect());
  EXPECT_EQ(protocol.fault().kind, boards::BoardFault::Kind::silent);
  EXPECT_EQ(protocol.fault().message, "the board did not answer GetInfo in time");
  EXPECT_LE(link.now_ms_, boards::Greaseweazle::answer_ms + 1000);
}

// Bytes a board sends after a flux stream's end are left out of it and counted, whether they come with the end or
// apart from it.
TEST(Greaseweazle, BytesAfterAStreamsEndAreStrayWhereverTheLineSplitsThem) {
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "apart" : "with the end");
    fixture::BoardFaults faults;
    faults.trailing_bytes = 3;
    fixture::SimulatedBoard board(the_floppy(), realistic_flux(), faults);
    SimulatorLink link(board);
    link.split_at_zero_ = split;
    boards::Greaseweazle protocol(link);
    ASSERT_TRUE(protocol.connect());
    ASSERT_TRUE(protocol.set_bus_type(boards::gw::ibm_pc) && protocol.select(0) && protocol.motor(0, true) &&
                protocol.seek(0))
        << protocol.fault().message;
    std::vector<std::uint8_t> stream;
    for (int read = 0; read < 2; ++read) {
      EXPECT_TRUE(protocol.read_flux(3, 100000000, stream)) << protocol.fault().message;
      ASSERT_FALSE(stream.empty());
      EXPECT_EQ(stream.back(), 0);
    }
    EXPECT_EQ(protocol.stray_bytes(), 6u);
    EXPECT_EQ(protocol.streams_with_stray_bytes(), 2);
  }
}

// A board that takes just under its bound for every answer cannot make a read last for hours: the read has the
// time a drive needs, and what was read in it is kept.
TEST(BoardFloppy, AWholeReadHasItsBudget) {
  Bench bench;
  bench.link->answer_delay_ms_ = boards::Greaseweazle::answer_ms - 100;
  std::uint8_t bytes[256];
  EXPECT_EQ(bench.read(0, 5, bytes), bios_status::normal_end);
  EXPECT_NE(bench.host.said.find(": the board is slower than any drive (the read had 1069 s); read "),
            std::string::npos)
      << bench.host.said;
  EXPECT_LE(bench.link->now_ms_, (1069 + 30) * 1000);
  EXPECT_FALSE(bench.host.scp.empty());
  EXPECT_TRUE(bench.drive_left_stopped());
}

// Out of memory in the middle of a read, or any other way out: the drive is stopped first.
TEST(BoardFloppy, TheDriveStopsWhateverEndsTheRead) {
  Bench bench;
  bench.host.throw_at_progress = 3;
  std::uint8_t bytes[256];
  EXPECT_THROW(bench.read(0, 5, bytes), std::bad_alloc);
  EXPECT_TRUE(bench.drive_left_stopped());
  EXPECT_EQ(bench.host.ended, 1) << "a stop held during the read is let go";
}

TEST(BoardFloppy, RetriesReseekFromANeighbour) {
  fixture::BoardFaults faults;
  faults.bad_on_first_read = {{40, 3}};
  Bench bench(faults);
  std::uint8_t bytes[256];
  ASSERT_EQ(bench.read(40, 3, bytes), normal_end);
  const auto& log = bench.board.log();
  const auto first_read = std::find(log.begin(), log.end(), "ReadFlux 40/0");
  ASSERT_NE(first_read, log.end());
  EXPECT_EQ(std::vector<std::string>(first_read + 1, first_read + 4),
            (std::vector<std::string>{"Seek 39", "Seek 40", "ReadFlux 40/0"}));
  EXPECT_EQ(bench.board.reads_of(40), 2);
}

TEST(BoardFloppy, BothHeadsWhenAsked) {
  boards::BoardOptions options;
  options.both_heads = true;
  options.retries = 0;
  Bench bench({}, realistic_flux(), options);
  std::uint8_t bytes[256];
  ASSERT_EQ(bench.read(0, 5, bytes), normal_end);
  EXPECT_EQ(bench.count("Head 1"), 77);
  // The simulated floppy is single-sided: its other side holds no sector of head 1.
  EXPECT_NE(bench.host.said.find("1232 sectors could not be read (cylinder/head/sector: 0/1/1"), std::string::npos)
      << bench.host.said;
}

// A sector whose every copy has bits flipped is rebuilt from its copies and said so ('*' as the read draws it);
// without rebuilding, it is a data error, retried, and nothing says it was rebuilt.
TEST(BoardFloppy, RebuildsASectorNoReadGaveWellOnlyWhenAllowed) {
  for (const bool rebuild : {true, false}) {
    SCOPED_TRACE(rebuild ? "rebuilding" : "without rebuilding");
    fixture::FluxOptions flux = realistic_flux();
    flux.flipped_bits[{2, 9}] = 12;
    boards::BoardOptions options;
    options.cylinders = 4;
    options.rebuild = rebuild;
    Bench bench({}, flux, options);
    std::uint8_t bytes[256];
    ASSERT_EQ(bench.read(2, 9, bytes), rebuild ? normal_end : bios_status::data_crc_error);
    if (rebuild) {
      EXPECT_EQ(0, std::memcmp(bytes, the_floppy().record(2, 9)->data.data(), 256));
    }
    EXPECT_EQ(bench.floppy->rebuilt({2, 0, 9, 1}).copies > 0, rebuild);
    EXPECT_EQ(bench.read(2, 8, bytes), normal_end);
    EXPECT_EQ(bench.board.reads_of(2) > 1, !rebuild) << "only a sector not read is read again";
  }
}

TEST(Greaseweazle, RefusesWhatItCannotWorkWith) {
  struct Case {
    const char* what;
    fixture::BoardFaults faults;
    bool silent, garble;
    std::string message;
  };
  fixture::BoardFaults old_firmware;
  old_firmware.firmware_major = 0;
  old_firmware.firmware_minor = 30;
  fixture::BoardFaults bootloader;
  bootloader.bootloader = true;
  const Case cases[] = {
      {"firmware 0.30", old_firmware, false, false,
       "the board's firmware 0.30 is older than 0.31, the oldest whose protocol this program speaks"},
      {"the bootloader", bootloader, false, false, "the board runs its update bootloader (firmware 1.6)"},
      {"a silent board", {}, true, false, "the board did not answer GetInfo in time"},
      {"a board that answers garbage", {}, false, true, "the board answered GetInfo with the code of another command"},
  };
  for (const Case& c : cases) {
    fixture::SimulatedBoard board(the_floppy(), {}, c.faults);
    SimulatorLink link(board);
    link.silent_ = c.silent;
    link.garble_ = c.garble;
    boards::Greaseweazle protocol(link);
    EXPECT_FALSE(protocol.connect()) << c.what;
    EXPECT_EQ(protocol.fault().message.substr(0, c.message.size()), c.message) << c.what;
  }
}

TEST(Greaseweazle, NamesEveryErrorOfMisuse) {
  fixture::SimulatedBoard board(the_floppy(), {}, {});
  SimulatorLink link(board);
  boards::Greaseweazle protocol(link);
  ASSERT_TRUE(protocol.connect());
  std::vector<std::uint8_t> stream;
  // One conversation, step by step: each failing step names its command and the board's error.
  const struct {
    std::function<bool()> step;
    std::string fault;
  } steps[] = {
      {[&] { return protocol.select(0); }, "Select: no bus type set (08h)"},
      {[&] { return protocol.set_bus_type(boards::gw::ibm_pc); }, ""},
      {[&] { return protocol.select(2); },
       "Select: no such drive unit on this bus (try --bus shugart or --bus ibm) (09h)"},
      {[&] { return protocol.seek(3); }, "Seek to cylinder 3: no drive selected (07h)"},
      {[&] { return protocol.read_flux(3, 0, stream); }, "ReadFlux: no drive selected (07h)"},
      {[&] { return protocol.select(0); }, ""},
      {[&] { return protocol.seek(84); }, "Seek to cylinder 84: no such cylinder on the drive (0Bh)"},
      {[&] { return protocol.seek(2); }, ""},
      {[&] { return protocol.head(2); }, "Head: a command or an argument its firmware does not take (01h)"},
      {[&] { return protocol.read_flux(3, 0, stream); },
       "ReadFlux: no floppy in the drive, or the drive does not turn (02h)"},
      {[&] { return protocol.motor(0, true) && protocol.read_flux(3, 0, stream); }, ""},
  };
  for (const auto& [step, fault] : steps) {
    protocol.clear_board_error();
    EXPECT_EQ(step(), fault.empty()) << fault;
    EXPECT_EQ(protocol.fault().message, fault);
  }
  EXPECT_EQ(boards::decode_flux_stream(stream.data(), stream.size()).revolutions.size(), 3u);
}

}  // namespace

namespace {

// The map of a read as far as it went: cylinders 0 to 9 read, sector 3 of cylinder 4 damaged.
boards::ReadPicture picture_of_a_read() {
  boards::ReadPicture picture;
  picture.cylinders = 77;
  picture.cylinder = 9;
  picture.good = 159;
  picture.retries = 2;
  picture.seconds_left = 200;
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    for (int record = 0; record < 16; ++record) picture.signs[cylinder][record] = cylinder < 10 ? '.' : ' ';
  }
  picture.signs[4][2] = '?';
  return picture;
}

}  // namespace

// The map fits the terminal: as many panels of cylinders side by side as the width holds, no line as wide as the
// terminal (which would wrap, and stack the redrawn lines), and only the status line where the map is too tall.
TEST(ReadPicture, TheMapFitsTheTerminal) {
  struct Case {
    int columns, rows;
    std::size_t lines;  // status, the map's rows, the legend
  };
  for (const Case c : {Case{200, 50, 1 + 8 + 1}, Case{80, 24, 1 + 20 + 1}, Case{40, 45, 1 + 39 + 1}, Case{40, 24, 1},
                       Case{18, 100, 1}, Case{80, 0, 1 + 20 + 1}}) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    const std::vector<std::string> lines = boards::draw_read(picture_of_a_read(), c.columns, c.rows);
    EXPECT_EQ(lines.size(), c.lines);
    for (const std::string& line : lines) EXPECT_LT(line.size(), static_cast<std::size_t>(c.columns)) << line;
    EXPECT_EQ(lines[0].substr(0, std::min<std::size_t>(lines[0].size(), 17)),
              std::string("cylinder 9 of 76:").substr(0, std::min(17, c.columns - 1)));
    if (c.lines > 1) {
      EXPECT_EQ(lines[1].substr(0, 19), " 0 ................");
      // Cylinder 4, whose sector 3 is damaged, is the fifth row of the first panel.
      EXPECT_EQ(lines[5].substr(0, 19), " 4 ..?.............");
    }
  }
  EXPECT_EQ(boards::status_line(picture_of_a_read(), 200),
            "cylinder 9 of 76: 159 sectors read well, 2 retries, about 3 min left");
}
