// Program start, the document menu and the choice.
#include <gtest/gtest.h>

#include <string>

#include "driver/menu.h"
#include "tests/support/bytes.h"
#include "tests/support/expected_texts.h"
#include "tests/support/test_machine.h"
#include "tools/floppy_builder.h"

namespace {

using fixture::shift_jis;
using testing_support::TestMachine;

using expected::prompt;

// The index in names is the slot number, so names[0] only fills the place of slot 0, which the
// menu leaves out.
std::string menu_with(const std::string (&names)[22]) {
  return expected::menu(std::vector<std::string>(names, names + 22));
}

// Nothing is put in any drive here, so the run ends with status 1 after waiting for one key. No
// line is read, because the menu is never reached.
TEST(Start, NoFloppyWritesThePromptAndTheMessageAndEndsWithOne) {
  TestMachine machine;
  EXPECT_EQ(machine.run(), 1);
  EXPECT_BYTES_EQ(prompt + expected::no_floppy, machine.console.output);
  EXPECT_EQ(machine.console.keys_read, 1);
  EXPECT_EQ(machine.console.lines_read, 0);
}

TEST(Start, MenuListsTwentyOneSlotsThreeToALine) {
  TestMachine machine;
  std::string names[22];
  names[1] = shift_jis("日記");
  names[2] = "A B ";
  names[21] = "LASTNAME";
  auto& sector5 = machine.bios.sector(0x10, 0, 5);
  auto& sector7 = machine.bios.sector(0x10, 0, 7);
  testing_support::put_entry(sector5, 0, "HIDDEN", 0);  // slot 0 is never shown
  testing_support::put_entry(sector5, 1, names[1], 0);
  testing_support::put_entry(sector5, 2, names[2], 0);
  // The test counts eight entries to a sector: sector 5 starts at slot 0 and sector 7 at slot 16,
  // so entry 5 here is slot 21, the last one shown, and entry 6 is slot 22, just past the end.
  testing_support::put_entry(sector7, 5, names[21], 0);
  testing_support::put_entry(sector7, 6, "HIDDEN22", 0);
  machine.console.add_line("E");
  EXPECT_EQ(machine.run(), 0);
  EXPECT_BYTES_EQ(prompt + menu_with(names), machine.console.output);
}

struct AnswerCase {
  const char* answer;
  int chosen;  // 0: ignored, -1: ends the program
};

// The exit letter must be the first byte, so "Exit" ends the program but " E" is ignored, while
// blanks before a number are skipped. A number ends at the first character that is no digit, and
// wraps in sixteen bits before its range is checked: 65557 - 65536 = 21 and -65535 + 65536 = 1.
const AnswerCase answer_cases[] = {
    {"E", -1}, {"e", -1},   {"Exit", -1}, {"end", -1}, {"\xB2", -1}, {"\xB2xyz", -1}, {" E", 0},     {"0", 0},
    {"22", 0}, {"-1", 0},   {"abc", 0},   {"", 0},     {"-", 0},     {"+-3", 0},      {"3", 3},      {"+3", 3},
    {"03", 3}, {"3abc", 3}, {"  3", 3},   {"\t 3", 3}, {"21", 21},   {"65557", 21},   {"-65535", 1}, {"1 2", 1},
};

TEST(ReadChoice, AnswerTable) {
  for (const AnswerCase& c : answer_cases) {
    SCOPED_TRACE(testing_support::dump(c.answer));
    // The second line shows that an answer was ignored: read_choice then reads on and returns 7, a
    // number that no case gives as its own answer.
    platform::FakeConsole console({c.answer, "7"});
    platform::FakeTermination termination;
    platform::FakeDiskBios bios;
    disk::DiskAccess disk(bios);
    layout::Directory directory(disk);
    driver::AnswerLine answer;
    driver::Menu menu(console, termination, directory, answer);
    int result;
    try {
      result = menu.read_choice();
    } catch (const platform::ProgramEnded& ended) {
      // The fake termination surfaces as an exception, which is turned into the table's -1 here.
      EXPECT_EQ(ended.status, 0);
      result = -1;
    }
    EXPECT_EQ(result, c.chosen == 0 ? 7 : c.chosen);
    EXPECT_EQ(console.output, "");  // nothing is written for any answer
  }
}

TEST(ReadChoice, EndOfInputEndsTheProgramWithZero) {
  platform::FakeConsole console({"abc", "0"});
  platform::FakeTermination termination;
  platform::FakeDiskBios bios;
  disk::DiskAccess disk(bios);
  layout::Directory directory(disk);
  driver::AnswerLine answer;
  driver::Menu menu(console, termination, directory, answer);
  try {
    menu.read_choice();
    FAIL() << "read_choice returned at the end of the input";
  } catch (const platform::ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 0);
  }
  // Two ignored answers, then the read that meets the end of the input, which is counted too.
  EXPECT_EQ(console.lines_read, 3);
}

TEST(ParseNumber, WrapsInSixteenBits) {
  EXPECT_EQ(driver::parse_number("65557"), 21);
  EXPECT_EQ(driver::parse_number("32768"), -32768);
  EXPECT_EQ(driver::parse_number("-32769"), 32767);
  // 10^20 is a multiple of 65536, so 10^20 - 1 wraps to FFFFh, which is -1: the digits past the
  // range still count and nothing is clamped.
  EXPECT_EQ(driver::parse_number("99999999999999999999"), static_cast<std::int16_t>(0xFFFF));
}

TEST(Menu, IsDrawnAgainAfterEveryConversionWithTheSameNames) {
  TestMachine machine;
  machine.give_empty_code_table();
  testing_support::put_entry(machine.bios.sector(0x10, 0, 5), 1, "DOC", 0);
  machine.console.add_line("1");
  machine.console.add_line("");
  machine.console.add_line("E");
  // Another floppy's directory once the menu is up: the names are not read again.
  machine.console.before_each_line = [&machine](int line) {
    if (line == 1) testing_support::put_entry(machine.bios.sector(0x10, 0, 5), 1, "NEW", 0);
  };
  EXPECT_EQ(machine.run(), 0);
  const std::string& out = machine.console.output;
  const std::string menu = expected::menu({"", "DOC"});
  const std::size_t first = out.find(menu);
  ASSERT_NE(first, std::string::npos);
  // The search starts behind the first menu, so only a second drawing can match.
  EXPECT_NE(out.find(menu, first + menu.size()), std::string::npos);  // drawn again, with the same names
  EXPECT_EQ(out.find("NEW"), std::string::npos);
  // The size is checked first because out.size() - 5 would wrap around on a shorter output.
  EXPECT_TRUE(out.size() >= 5 && out.compare(out.size() - 5, 5, "\x1b[>5h") == 0);  // the cursor stays off
}

}  // namespace
