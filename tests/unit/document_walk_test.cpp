// The walk over one document's sectors into the output file.
#include <gtest/gtest.h>

#include <string>

#include "layout/document_walk.h"
#include "tests/support/bytes.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::hex;
using testing_support::hex_bytes;

struct DecodeCase {
  std::uint8_t high, low;
  int cylinder, sector;
};

// The two bytes form one number, high byte first, that counts sectors from cylinder 0, sector 5.
// Add 4, divide by 16 for the cylinder, and take the remainder plus 1 for the sector: 0x012B is
// 299, and 303 gives cylinder 18, remainder 15, sector 16. For 0xFFFF the sum is 65539 and gives
// cylinder 4096; in 16 bits it would wrap to 3 and give cylinder 0.
const DecodeCase decode_cases[] = {
    {0x00, 0x00, 0, 5},   {0x00, 0x03, 0, 8},   {0x00, 0x0B, 0, 16},   {0x00, 0x0C, 1, 1},
    {0x00, 0x10, 1, 5},   {0x01, 0x2B, 18, 16}, {0x01, 0x2C, 19, 1},   {0x04, 0x7F, 72, 4},
    {0x04, 0xBB, 75, 16}, {0x04, 0xBC, 76, 1},  {0xFF, 0xFF, 4096, 4},
};

TEST(DecodeStart, StartPositionTable) {
  for (const DecodeCase& c : decode_cases) {
    const layout::WalkPosition position = layout::decode_start(c.high, c.low);
    EXPECT_EQ(position.cylinder, c.cylinder) << std::hex << int(c.high) << ' ' << int(c.low);
    EXPECT_EQ(position.sector, c.sector) << std::hex << int(c.high) << ' ' << int(c.low);
  }
}

// A floppy in unit 0 whose document 1 starts at the given position, a walk,
// and the file it writes into.
struct Walk {
  explicit Walk(int start) {
    testing_support::put_entry(machine.bios.sector(0x10, 0, 5), 1, "DOC", start);
    machine.give_empty_code_table();
  }
  void fill(int cylinder, int sector, const std::string& pair_hex) {
    const auto pair = hex_bytes(pair_hex);
    auto& bytes = machine.bios.sector(0x10, cylinder, sector);
    // The pattern starts again at each sector's first byte. A length that does not divide 256 is
    // cut off at the sector's end.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = pair[i % pair.size()];
  }
  int run(int document = 1) {
    // Clearing the log first leaves only the reads of this conversion, starting with the directory
    // sector.
    machine.bios.clear_log();
    return machine.program->walk.convert_document(output, document);
  }
  testing_support::TestMachine machine;
  platform::FakeTextWriter output;
};

// Builds the expected log, with sectors running from 1 to 16 and then on to the next cylinder. The
// loop ends only on the exact end position, so that must not lie before the start, and its sector
// must be 1 to 16.
std::string reads(const std::string& first, int from_cylinder, int from_sector, int to_cylinder, int to_sector) {
  std::string log = first;
  for (int c = from_cylinder, s = from_sector;;) {
    char entry[24];
    if (c == 0) {
      std::snprintf(entry, sizeof entry, " 10:%d", s);
    } else {
      std::snprintf(entry, sizeof entry, " 10:%d/0/%d", c, s);
    }
    log += entry;
    if (c == to_cylinder && s == to_sector) return log;
    if (++s > 16) {
      s = 1;
      ++c;
    }
  }
}

// An empty run takes 2 bytes, so a zero sector holds 128 of them. Two sectors make 256, and the
// first run of the third is the 257th, which ends the document.
TEST(ConvertDocument, AllZeroDocumentEndsAtTheFirstRunOfItsThirdSector) {
  Walk walk(0x000B);  // cylinder 0, sector 16: the walk crosses into cylinder 1
  EXPECT_EQ(walk.run(), 0);
  EXPECT_EQ(walk.machine.bios.log(), "10:5 10:16 10:1/0/1 10:1/0/2");
  EXPECT_EQ(walk.output.content, "");
}

TEST(ConvertDocument, RunsToSectorSixteenOfCylinderSeventySixAndStops) {
  Walk walk(0x04BB);
  for (int s = 1; s <= 16; ++s) {
    walk.fill(75, s, "21 30");
    walk.fill(76, s, "21 30");
    // Cylinder 77 holds text too, so the walk stops there because of its limit and not because it
    // met empty runs.
    walk.fill(77, s, "21 30");
  }
  walk.run();
  EXPECT_EQ(walk.machine.bios.log(), reads("10:5", 75, 16, 76, 16));
  // Each of the 128 pairs in a sector becomes a two-byte character, 256 bytes per sector, over
  // sector 16 of cylinder 75 and all 16 of cylinder 76.
  EXPECT_EQ(walk.output.content.size(), 17u * 256);
}

// The limit takes effect at the end of a track and has to cover cylinders above 76 as well: a test
// for exactly 76 would let this walk run on into cylinder 78.
TEST(ConvertDocument, AStartAboveCylinderSeventySixReadsItsFirstTrackOnly) {
  Walk walk(0x04CC);  // cylinder 77, sector 1
  for (int s = 1; s <= 16; ++s) walk.fill(77, s, "21 30");
  walk.run();
  EXPECT_EQ(walk.machine.bios.log(), reads("10:5", 77, 1, 77, 16));
}

TEST(ConvertDocument, DocumentNumberPicksSectorAndEntry) {
  Walk walk(0);
  // Document 21 is (7 - 5) * 8 + 5, so entry 5 of sector 7. Its start 0x0010 is 16, and 16 + 4 =
  // 20 gives cylinder 1, sector 5.
  testing_support::put_entry(walk.machine.bios.sector(0x10, 0, 7), 5, "D21", 0x0010);  // cylinder 1, sector 5
  walk.fill(1, 5, "21 30 78 25 00 00");
  walk.run(21);
  // Only the start of the log is compared, because the walk goes on into the following sectors.
  EXPECT_EQ(walk.machine.bios.log().substr(0, 14), "10:7 10:1/0/5 ");
  EXPECT_BYTES_EQ(hex("88 9F 0A") + std::string(""), walk.output.content.substr(0, 3));
}

struct Placement {
  int sector;  // on cylinder 0
  int pair;    // pair index within the sector
  const char* bytes;
};

struct EndMarkCase {
  const char* name;
  std::vector<Placement> pairs;  // everything else is zero bytes
  const char* reads;
  const char* output;
};

// In the second case sectors 9 and 10 give 256 empty runs and the text in sector 11 clears the
// count. Then come 127 in sector 11, 128 in sector 12 and two in sector 13, which make 257. The
// text at pair 2 of sector 13 lies directly behind the end and must not appear. This also shows
// that a line takes only its own 2 bytes and leaves the zero pair after it to count.
const EndMarkCase end_mark_cases[] = {
    {"256 empty runs after a line do not end it, the 257th does, across sectors",
     {{8, 127, "21 30"}},
     "10:5 10:8 10:9 10:10 10:11",
     "88 9F"},
    {"a line after 256 empty runs sets the count back to 0; the end falls mid-sector",
     {{8, 127, "21 30"}, {11, 0, "22 30"}, {13, 2, "23 30"}},
     "10:5 10:8 10:9 10:10 10:11 10:12 10:13",
     "88 9F 88 A0"},
    {"a stop pair is an empty run of 2 bytes like a zero pair",
     {{8, 0, "21 30"}, {9, 0, "22 00"}, {9, 1, "25 23"}, {10, 0, "22 30"}},
     "10:5 10:8 10:9 10:10 10:11 10:12",
     "88 9F 88 A0"},
};

TEST(ConvertDocument, EndMarkIsTwoHundredFiftySevenEmptyRunsInARow) {
  for (const EndMarkCase& c : end_mark_cases) {
    SCOPED_TRACE(c.name);
    Walk walk(0x0003);  // cylinder 0, sector 8
    for (const Placement& p : c.pairs) {
      const auto bytes = hex_bytes(p.bytes);
      auto& sector = walk.machine.bios.sector(0x10, 0, p.sector);
      sector[p.pair * 2] = bytes[0];
      sector[p.pair * 2 + 1] = bytes[1];
    }
    EXPECT_EQ(walk.run(), 0);
    EXPECT_EQ(walk.machine.bios.log(), c.reads);
    EXPECT_BYTES_EQ(hex(c.output), walk.output.content);
  }
}

TEST(ConvertDocument, AFailedThirdSectorKeepsTheLinesOfTheFirstTwo) {
  Walk walk(0x0003);
  walk.fill(0, 8, "21 30 78 25");
  walk.fill(0, 9, "22 30 78 25");
  walk.machine.bios.fail_sector(0x10, 0, 10, 0xB0);
  EXPECT_EQ(walk.run(), 1);
  EXPECT_EQ(walk.machine.bios.log(), "10:5 10:8 10:9 10:10");
  // Each pattern gives 64 lines per sector, and a line is a two-byte character and a line feed, so
  // two sectors give 128 lines of 3 bytes.
  EXPECT_EQ(walk.output.content.size(), 128u * 3);
  EXPECT_EQ(walk.output.flushes, 128);  // each line flushed as it was written
  EXPECT_EQ(walk.output.flushed_length, walk.output.content.size());
  const auto& report = walk.machine.program->walk.last_report();
  EXPECT_TRUE(report.read_failed);
  EXPECT_EQ(report.failed_sector, 10);
  EXPECT_EQ(report.failed_status, 0xB0);
}

TEST(ConvertDocument, AFailedDirectoryReadWritesNothing) {
  Walk walk(0x0003);
  walk.machine.bios.fail_sector(0x10, 0, 5, 0xE0);
  EXPECT_EQ(walk.run(), 1);
  // Without the directory there is no start position, so no document sector is read.
  EXPECT_EQ(walk.machine.bios.log(), "10:5");
  EXPECT_EQ(walk.output.content, "");
}

// A converter that breaks its promises, to show that the walk holds itself to the sector.
class BrokenConverter final : public convert::RunConverter {
 public:
  explicit BrokenConverter(int count) : count_(count) {}
  // The converter returns its text, a terminating zero, and behind that the number of bytes used,
  // low byte first: 300 is stored as 2C 01. The text is not empty, so the walk's end mark does not
  // come into play.
  const char* convert_run(const std::uint8_t*, std::int16_t available) override {
    ++calls;
    remaining_seen = available;
    line_[0] = 'x';
    line_[1] = 0;
    line_[2] = static_cast<char>(count_ & 0xFF);
    line_[3] = static_cast<char>(count_ >> 8);
    return line_;
  }
  int calls = 0;
  int remaining_seen = 0;

 private:
  int count_;
  char line_[8] = {};
};

TEST(ConvertDocument, GuardsAgainstConsumedCountsOutsideThePromise) {
  struct Case {
    int count;
    int runs_per_sector;
  };
  // The expected calls show how a bad count is corrected. Below 2 it counts as 2, giving 256 / 2 =
  // 128 runs; an odd 3 becomes 4, giving 64; 255 becomes 256, and anything larger ends the sector
  // after one run. 0xFFFF belongs to the large ones: taken as -1 it would give 128.
  for (const Case c : {Case{0, 128}, Case{1, 128}, Case{3, 64}, Case{255, 1}, Case{300, 1}, Case{0xFFFF, 1}}) {
    SCOPED_TRACE(c.count);
    platform::FakeDiskBios bios;
    bios.insert_floppy(0x10);
    testing_support::put_entry(bios.sector(0x10, 0, 5), 1, "D", 0x04BB);  // two tracks to the last cylinder
    disk::DiskAccess disk(bios);
    BrokenConverter converter(c.count);
    layout::DocumentWalk walk(disk, converter);
    platform::FakeTextWriter output;
    EXPECT_EQ(walk.convert_document(output, 1), 0);
    // Start 0x04BB is sector 16 of cylinder 75, and with the 16 sectors of cylinder 76 that makes
    // 17.
    EXPECT_EQ(converter.calls, 17 * c.runs_per_sector);
    EXPECT_GT(converter.remaining_seen, 0);
  }
}

}  // namespace
