// Converting runs of document pairs into Shift_JIS lines.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "convert/jis_arithmetic.h"
#include "convert/text_run.h"
#include "tests/fakes/fake_files.h"
#include "tests/support/bytes.h"
#include "tests/support/table_converter.h"

namespace {

using testing_support::hex;
using testing_support::hex_bytes;

// A converter with its table, loaded from scripted lines.
struct Converter : testing_support::TableConverter {
  using TableConverter::TableConverter;

  // The line is a copy, so a result stays good when the next run fills the converter's buffer
  // again.
  struct Result {
    std::string line;
    int consumed;
  };
  Result run(const std::vector<std::uint8_t>& pairs, int available) {
    // consumed_count is given the very pointer that convert_run returned, not the copied string.
    // The available count is narrowed to 16 bits, so a test must keep it within 32767.
    const char* line_bytes = converter.convert_run(pairs.data(), static_cast<std::int16_t>(available));
    return {line_bytes, convert::consumed_count(line_bytes)};
  }
  Result run(const std::string& pair_hex) {
    const auto pairs = hex_bytes(pair_hex);
    return run(pairs, static_cast<int>(pairs.size()));
  }
};

// Both pairs and line are written as hex bytes, and consumed counts bytes of input, two for each
// pair.
struct RunCase {
  const char* name;
  const char* pairs;
  const char* line;
  int consumed;
};

// A pair's second byte is the high half of its code: 21 30 forms 3021h, which is 88 9F in
// Shift_JIS. Half-width pairs are swapped as well: 42 C1 gives C1h - 80h = 41h first and then 42h.
// 41 85 gives only 05h, which is no character, so it adds nothing to the line but is still
// consumed.
const RunCase run_cases[] = {
    {"nothing given", "", "", 0},
    {"zero pair stops", "00 00 21 30", "", 0},
    {"%# stops", "25 23 21 30", "", 0},
    {"x% ends the line", "78 25 21 30", "0A", 2},
    {"two kanji and a line end", "21 30 22 30 78 25 21 30", "88 9F 88 A0 0A", 6},
    {"bit 7 of the first byte plays no part", "A1 30", "88 9F", 2},
    {"ideographic space", "21 21", "81 40", 2},
    {"A5 23 is a character, not a stop", "A5 23", "82 44", 2},
    {"F8 25 is a character, not a line end", "F8 25", "83 98", 2},
    {"half-width pair", "42 C1", "41 42", 2},
    {"half-width kana second", "B1 C1", "41 B1", 2},
    {"half-width pair without characters between two kanji", "21 30 41 85 22 30", "88 9F 88 A0", 6},
    {"skipped half-width pairs then a stop: empty, but counted", "41 85 41 9F 00 00", "", 4},
    {"1F as the first byte stops", "1F 30", "", 0},
    {"1F as the second byte stops", "21 30 30 1F", "88 9F", 2},
    {"20 as the first byte is a character", "20 30", "88 9E", 2},
    {"20 as the second byte is a character", "30 20", "80 AE", 2},
    {"a stop after text", "21 30 25 23 22 30", "88 9F", 2},
};

TEST(ConvertRun, PairTable) {
  for (const RunCase& c : run_cases) {
    SCOPED_TRACE(c.name);
    // A new converter for each case, so that no case can lean on the buffer or table of the one
    // before.
    Converter converter;
    const auto result = converter.run(c.pairs);
    EXPECT_BYTES_EQ(hex(c.line), result.line);
    EXPECT_EQ(result.consumed, c.consumed);
  }
}

TEST(ConvertRun, OddAvailableNeverReadsTheLoneLastByte) {
  Converter converter;
  // The lone byte lies outside the vector, where the sanitizer would see a read.
  const auto three = hex_bytes("21 30 22");
  const auto result = converter.run(std::vector<std::uint8_t>(three.begin(), three.end()), 3);
  EXPECT_BYTES_EQ(hex("88 9F"), result.line);
  EXPECT_EQ(result.consumed, 2);
  EXPECT_EQ(converter.run(hex_bytes("21"), 1).consumed, 0);
  // A negative count must act as nothing available and not as a large unsigned one.
  EXPECT_EQ(converter.run(hex_bytes("21 30"), -2).consumed, 0);
}

TEST(ConvertRun, TableTextsReplaceTheirCodes) {
  // The table's codes are written high byte first, so 3021 answers to the pair 21 30. The pair 22
  // 30 has no entry and is computed. The text %#x goes into the line whole: stops are looked for
  // in the input pairs, not in what the table supplies.
  Converter converter({{"abc 3021\n"}, {"%#x 2230\n"}, {"", true}});
  auto result = converter.run("21 30 22 30 30 22");
  EXPECT_BYTES_EQ("abc" + hex("88 A0") + "%#x", result.line);
  EXPECT_EQ(result.consumed, 6);
  // A1 30 forms the same key as 21 30.
  EXPECT_EQ(converter.run("A1 30").line, "abc");
}

TEST(ConvertRun, AFullSectorOfKanjiSplitsInto252And4Bytes) {
  Converter converter;
  std::vector<std::uint8_t> sector;
  for (int i = 0; i < 128; ++i) {
    sector.push_back(0x21);
    sector.push_back(0x30);
  }
  auto first = converter.run(sector, 256);
  // The line is full at 252 bytes, that is 126 of the 128 pairs. The other two are left for the
  // next call, which starts where the consumed count says.
  EXPECT_EQ(first.line.size(), 252u);
  EXPECT_EQ(first.consumed, 252);
  EXPECT_EQ(first.line.back(), '\x9F');  // no line feed at the end
  auto rest = converter.run(std::vector<std::uint8_t>(sector.begin() + 252, sector.end()), 4);
  EXPECT_BYTES_EQ(hex("88 9F 88 9F"), rest.line);
  EXPECT_EQ(rest.consumed, 4);
}

TEST(ConvertRun, ASevenByteTextAtTheEndOfAFullLineFitsTheBuffer) {
  // One 1-byte text makes the line odd: 251 bytes, then a 7-byte text gives 258.
  Converter converter({{"a 2121\n"}, {"1234567 2122\n"}, {"", true}});
  std::vector<std::uint8_t> pairs = {0x21, 0x21};
  for (int i = 0; i < 125; ++i) {
    pairs.push_back(0x21);
    pairs.push_back(0x30);
  }
  pairs.push_back(0x22);
  pairs.push_back(0x21);
  // One more pair after the long text. It must stay unread, as the line is already over its limit.
  pairs.push_back(0x21);
  pairs.push_back(0x30);
  const auto result = converter.run(pairs, static_cast<int>(pairs.size()));
  EXPECT_EQ(result.line.size(), 258u);
  EXPECT_EQ(result.line.substr(251), "1234567");
  // 127 pairs were taken: the first, the 125 kanji and the one with the long text. 254 of the 256
  // bytes are consumed.
  EXPECT_EQ(result.consumed, 254);
}

// The rules of the pair table, one pair at a time, as plainly as they read.
Converter::Result convert_by_the_rules(const std::vector<std::uint8_t>& pairs, int available,
                                       const std::vector<std::pair<std::uint16_t, std::string>>& table) {
  std::string line;
  int in = 0;
  // The limit is checked before a pair and not within it, so the last text may run past it.
  // Comparing in + 1 leaves out a lone last byte and ends at once for a count of zero or less.
  while (in + 1 < available && line.size() < static_cast<std::size_t>(convert::line_fill_limit)) {
    const std::uint8_t b0 = pairs[in], b1 = pairs[in + 1];
    // A stop is not consumed, as the position moves on only after this check. The bytes are
    // compared with bit 7 still in place, so A5 23 is no stop.
    if (b0 < 0x20 || b1 < 0x20 || (b0 == 0x25 && b1 == 0x23)) break;
    in += 2;
    // A line end is consumed, unlike a stop, and it closes the line even when there is room left.
    if (b0 == 0x78 && b1 == 0x25) {
      line += '\n';
      break;
    }
    if (b1 >= 0x80) {
      // The second byte less 80h comes first, then the first byte as it is. Below 20h the pair
      // gives no text, though its two bytes are already counted.
      if (b1 - 0x80 >= 0x20) line += {static_cast<char>(b1 - 0x80), static_cast<char>(b0)};
      continue;
    }
    // Bit 7 of the first byte is dropped here, so A1 30 and 21 30 both form 3021h.
    const auto key = static_cast<std::uint16_t>(b1 << 8 | (b0 & 0x7F));
    // The search stops at the first match, so code 3028h gives 1234567 and never the second text.
    const auto entry = std::find_if(table.begin(), table.end(), [key](const auto& e) { return e.first == key; });
    if (entry != table.end()) {
      line += entry->second;
    } else {
      const std::uint16_t code = convert::to_shift_jis(key);
      line += {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    }
  }
  return {line, in};
}

TEST(ConvertRun, AgreesWithThePairRulesOnRandomRuns) {
  // Texts of every length and two lines with one code (the first wins).
  const std::vector<std::pair<std::uint16_t, std::string>> table = {
      {0x3022, "a"},     {0x3023, "bc"},     {0x3024, "def"},     {0x3025, "ghij"},
      {0x3026, "klmno"}, {0x3027, "pqrstu"}, {0x3028, "1234567"}, {0x3028, "other"}};
  std::deque<platform::ScriptedRead> table_lines;
  for (const auto& [code, text] : table) {
    char text_line[32];
    std::snprintf(text_line, sizeof text_line, "%s %04X\n", text.c_str(), code);
    table_lines.push_back({text_line});
  }
  table_lines.push_back({"", true});
  Converter converter(table_lines);

  struct PairKind {
    std::uint8_t b0, b1;
    int weight;     // in a hundred
    bool varied;    // b0 moved by up to 5 either way: neighbouring table codes, and stops below 20h
    bool ends_run;  // left out of the runs meant to reach the fill limit
  };
  // The weights must add up to 100, as they do here: the draw below runs from 0 to 99 and walks
  // the list without checking for its end. A draw of 52 passes the 40 and the first 10, and 2 is
  // left, which picks 41 C1.
  const PairKind kinds[] = {
      {0x21, 0x30, 40, false, false}, {0x22, 0x24, 10, false, false},  // kanji, hiragana
      {0x41, 0xC1, 10, false, false}, {0x41, 0x85, 3, false, false},   // half-width pairs, with and without text
      {0x78, 0x25, 1, false, true},   {0x25, 0x23, 1, false, true},    // line end, "%#"
      {0x00, 0x30, 1, false, true},                                    // a zero byte
      {0xA6, 0x30, 4, true, false},                                    // table codes, bit 7 set
      {0x28, 0x30, 15, true, false},  {0x22, 0x30, 15, true, false},   // table codes
  };
  // A fixed seed makes every run draw the same pairs, so a failing round can be found again by its
  // number.
  std::mt19937 random(20261220);
  for (int round = 0; round < 3000; ++round) {
    // Every other run without line ends and stops, so that lines reach the fill limit.
    const bool long_lines = round % 2 == 0;
    std::vector<std::uint8_t> pairs;
    const int count = static_cast<int>(random() % 200);
    while (static_cast<int>(pairs.size()) < 2 * count) {
      int draw = static_cast<int>(random() % 100);
      const PairKind* kind = kinds;
      while (draw >= kind->weight) draw -= (kind++)->weight;
      std::uint8_t b0 = kind->b0;
      // Moves the byte by -5 to +5. From 22h this reaches 1Dh, a stop, and from A6h it covers A1h
      // to ABh, which pass through the table's codes once bit 7 is dropped.
      if (kind->varied) b0 = static_cast<std::uint8_t>(b0 + random() % 11 - 5);
      // The unwanted pair is drawn again rather than left out, so the run still reaches its chosen
      // length.
      if (long_lines && (kind->ends_run || b0 < 0x20)) continue;
      pairs.push_back(b0);
      pairs.push_back(kind->b1);
    }
    // Any count from nothing to the whole run, odd ones included, so the end often falls inside a
    // pair.
    const int available = pairs.empty() ? 0 : static_cast<int>(random() % (pairs.size() + 1));
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto expected = convert_by_the_rules(pairs, available, table);
    // One converter serves all the rounds, so text left in its buffer by a longer line would show
    // up in a shorter one.
    const auto got = converter.run(pairs, available);
    EXPECT_BYTES_EQ(expected.line, got.line);
    EXPECT_EQ(expected.consumed, got.consumed);
    // The first differing round is enough; without this, one mistake could fill the log with
    // thousands of rounds.
    if (HasFailure()) return;
  }
}

TEST(ConvertRun, LoadsTheTableAtTheFirstCallOnly) {
  Converter converter;
  converter.run("21 30");
  converter.run("21 30");
  EXPECT_EQ(converter.files.opens_for_reading, 1);
}

TEST(ConvertRun, AMissingTableEndsTheProgramAtTheFirstCall) {
  // The parts are put together by hand, with a file system that has no table in it. The ending
  // reaches the test as an exception, so its status can be checked.
  platform::FakeFileSystem files;
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  convert::CodeTable table;
  convert::LineBuffer line;
  platform::CodeTableSource source{files, convert::code_table_file_name};
  convert::CodeTableLoader loader{table, line, source, errors, termination};
  convert::TextRunConverter converter{table, loader, line};
  const auto pairs = hex_bytes("21 30");
  try {
    converter.convert_run(pairs.data(), 2);
    FAIL() << "convert_run returned without a table";
  } catch (const platform::ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 2);
  }
  EXPECT_EQ(errors.text, "Error No MOJITAB.FIL file: No such file or directory\n");
}

// 3021h by hand: (30h - 21h) / 2 + 81h = 88h, and an even row adds 7Eh to the cell, 21h + 7Eh =
// 9Fh. The last three keys lie outside the 94 by 94 cells of JIS X 0208, but document pairs can
// form them, so their results are fixed too.
TEST(ToShiftJis, Examples) {
  const std::pair<std::uint16_t, std::uint16_t> examples[] = {
      {0x2121, 0x8140}, {0x3021, 0x889F}, {0x7E7E, 0xEFFC}, {0x2041, 0x80BF}, {0x2420, 0x829E}, {0x7F7F, 0xF09F},
  };
  for (const auto& [key, expected] : examples) {
    EXPECT_EQ(convert::to_shift_jis(key), expected) << std::hex << key;
  }
}

// Gives the UTF-8 text of one character, or an empty string when iconv refuses the bytes. The
// const is cast away because iconv asks for a plain char pointer; it moves the pointer and does
// not write to the input.
std::string iconv_decode(const char* from, const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", from);
  char out[16];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* o = out;
  std::size_t out_left = sizeof out;
  const std::size_t result = iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  return result == static_cast<std::size_t>(-1) ? std::string() : std::string(out, sizeof out - out_left);
}

TEST(ToShiftJis, AgreesWithIconvOnEveryJisX0208Cell) {
  int same = 0;
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      const std::uint16_t code = convert::to_shift_jis(static_cast<std::uint16_t>(row << 8 | cell));
      const std::string ours{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      // EUC-JP is the same row and cell with bit 7 set in both, which gives a reading of the cell
      // that does not depend on to_shift_jis.
      const std::string euc{static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
      const std::string expected = iconv_decode("EUC-JP", euc);
      // For a cell with no character both sides are empty, so the computed code must be refused as
      // well.
      EXPECT_EQ(iconv_decode("SHIFT_JIS", ours), expected) << std::hex << row << ' ' << cell;
      if (!expected.empty()) ++same;
    }
  }
  // Were iconv to refuse everything, each comparison above would pass with two empty strings; this
  // count rules that out.
  EXPECT_GE(same, 6879);  // every assigned JIS X 0208 character
}

// A zero byte would end the line early, as it is read as a C string. The ranges are those a pair
// can form: a second byte below 20h stops the run and one from 80h is half-width, while a first
// byte such as 80h loses bit 7 and gives cell 0.
TEST(ToShiftJis, NoZeroByteForAnyKeyAPairCanForm) {
  for (unsigned row = 0x20; row <= 0x7F; ++row) {
    for (unsigned cell = 0; cell <= 0x7F; ++cell) {
      const std::uint16_t code = convert::to_shift_jis(static_cast<std::uint16_t>(row << 8 | cell));
      ASSERT_NE(code >> 8, 0);
      ASSERT_NE(code & 0xFF, 0) << std::hex << row << ' ' << cell;
    }
  }
}

}  // namespace
