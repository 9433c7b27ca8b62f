// The conversion dialogue: file name, progress and end lines, pauses, failures.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "driver/export_dialogue.h"
#include "tests/support/bytes.h"
#include "tests/support/expected_texts.h"
#include "tests/support/test_machine.h"
#include "tools/floppy_builder.h"

namespace {

using fixture::shift_jis;
using testing_support::hex;

// Drives the export dialogue with fake console, disk, files and clock, and compares the console
// bytes, the files created and the fake time that passed. The ExportDocument tests build a
// Dialogue, set faults, existing files or the clock on its machine, and then call run, which
// exports document 1 from start to finish, so whatever a test sets up has to be in place before
// that call. The missing-table test is the exception: it starts the whole program on a bare
// machine.
TEST(WaitSeconds, LastsMoreThanSecondsLessOneAndAtMostSeconds) {
  struct Case {
    std::int64_t start_ms;
    std::int64_t step_ms;
    int seconds;
  };
  // A start at 999 ms is one step short of a whole second. A wait that counted changes of the
  // second would end at 2000 ms there, 1001 ms later, which is still inside the lower limit of
  // 1000.
  const Case cases[] = {{0, 1, 2}, {999, 1, 2}, {500, 7, 3}, {1, 10, 3}, {123456, 250, 1}};
  for (const Case c : cases) {
    SCOPED_TRACE(c.start_ms);
    platform::FakeClock clock(c.start_ms, c.step_ms);
    driver::wait_seconds(clock, c.seconds);
    const std::int64_t elapsed = clock.now_ms - c.start_ms;
    EXPECT_GT(elapsed, (c.seconds - 1) * 1000);
    // One step is allowed on top because the clock moves in jumps: with 250 ms steps, a wait of 1
    // second may end up to 1250 ms after its start.
    EXPECT_LE(elapsed, c.seconds * 1000 + c.step_ms);
  }
}

TEST(WaitSeconds, ZeroSecondsDoesNotWait) {
  platform::FakeClock clock(400, 1);
  driver::wait_seconds(clock, 0);
  EXPECT_EQ(clock.now_ms, 400);
}

struct NameCase {
  const char* name;
  std::string slot;
  std::string default_name;
};

// Only slashes change, each to an underscore. Blanks at the end are kept, and an empty slot leaves
// the bare extension.
const NameCase name_cases[] = {
    {"short name", "MEMO", "MEMO.TXT"},
    {"eight bytes", "ABCDEFGH", "ABCDEFGH.TXT"},
    {"blanks stay", "A B  ", "A B  .TXT"},
    {"empty slot", "", ".TXT"},
    {"a slash read off the disk is not a path", "/etc/x", "_etc_x.TXT"},
    {"kanji", shift_jis("日記"), shift_jis("日記") + ".TXT"},
};

TEST(BuildDefaultName, SlotNameAndTxt) {
  for (const NameCase& c : name_cases) {
    SCOPED_TRACE(c.name);
    // The longest name here, ABCDEFGH.TXT, takes 13 bytes with its terminating zero.
    char output_name[driver::output_name_bytes];
    driver::build_default_name(c.slot.c_str(), output_name);
    EXPECT_EQ(std::string(output_name), c.default_name);
  }
}

// A machine with document 1 named as given, holding one line of text, at the menu.
struct Dialogue {
  // The text's first pair, 21 30, is JIS code 3021 with its low byte first, which is 88 9F in
  // Shift_JIS; the remaining 78 25 comes out as the line feed 0A. The disk is filled before
  // probe_drives, so the probe finds the document already there.
  explicit Dialogue(const std::string& name = "MEMO") : name_bytes(name) {
    testing_support::put_entry(machine.bios.sector(0x10, 0, 5), 1, name, 0x0003);
    auto& text = machine.bios.sector(0x10, 0, 8);
    const auto pairs = testing_support::hex_bytes("21 30 78 25");
    std::copy(pairs.begin(), pairs.end(), text.begin());
    machine.give_empty_code_table();
    EXPECT_TRUE(machine.program->disk.probe_drives(machine.program->directory));
  }
  // With answered false the answer is ignored and nothing is queued: the console is then at the
  // end of its input, or holds just the lines that the test queued itself.
  std::string run(const std::string& answer, bool answered = true) {
    if (answered) machine.console.add_line(answer);
    machine.program->dialogue.export_document(1);
    return machine.console.output;
  }
  testing_support::TestMachine machine;
  std::string name_bytes;
};

using expected::progress_and_end;
using expected::question;

TEST(ExportDocument, EmptyAnswerKeepsTheDefaultName) {
  Dialogue dialogue;
  EXPECT_BYTES_EQ(question("MEMO.TXT") + progress_and_end("MEMO", "MEMO.TXT"), dialogue.run(""));
  // ASSERT ends the test on a null writer, since the checks below dereference it.
  ASSERT_NE(dialogue.machine.files.writer("MEMO.TXT"), nullptr);
  EXPECT_BYTES_EQ(hex("88 9F 0A"), dialogue.machine.files.writer("MEMO.TXT")->content);
  EXPECT_TRUE(dialogue.machine.files.writer("MEMO.TXT")->closed);
}

TEST(ExportDocument, TypedNamesAreUsedExactlyAsTyped) {
  // Two blanks count as a name, not as an empty answer, and slashes stay: the mending of the
  // default name does not touch typed ones.
  for (const std::string typed : {"out", "  ", "sub/dir/OUT.DOC", "/tmp/x y.txt", "A:NAME"}) {
    SCOPED_TRACE(typed);
    Dialogue dialogue;
    EXPECT_BYTES_EQ(question("MEMO.TXT") + progress_and_end("MEMO", typed), dialogue.run(typed));
    EXPECT_EQ(dialogue.machine.files.created, std::deque<std::string>{typed});
  }
}

TEST(ExportDocument, EndOfInputAtTheQuestionTakesTheDefaultName) {
  Dialogue dialogue;
  dialogue.run("", false);
  EXPECT_EQ(dialogue.machine.files.created, std::deque<std::string>{"MEMO.TXT"});
}

TEST(ExportDocument, ProgressLineShowsTheSlotBytesButTheFileNameIsMended) {
  Dialogue dialogue("a/b");
  EXPECT_BYTES_EQ(question("a_b.TXT") + progress_and_end("a/b", "a_b.TXT"), dialogue.run(""));
}

TEST(ExportDocument, ANameThatCannotBeOpenedShowsTheRedMessageForThreeSeconds) {
  Dialogue dialogue;
  dialogue.machine.files.refuse("MEMO.TXT", EACCES);
  dialogue.machine.clock.now_ms = 700;
  EXPECT_BYTES_EQ(question("MEMO.TXT") + "\x1b[31m" + shift_jis("\nファイルがＯＰＥＮ出来ません") + "\x1b[37m",
                  dialogue.run(""));
  const std::int64_t paused = dialogue.machine.clock.now_ms - 700;
  EXPECT_GT(paused, 2000);
  EXPECT_LE(paused, 3010);
  // A conversion would have opened the code table, as the count of 1 in
  // EachCallBuildsTheDefaultNameAnew shows.
  EXPECT_EQ(dialogue.machine.files.opens_for_reading, 0);  // no conversion ran
}

TEST(ExportDocument, EndLineStaysForTwoSecondsBeforeTheFileCloses) {
  Dialogue dialogue;
  dialogue.machine.clock.now_ms = 10;
  dialogue.run("");
  const std::int64_t paused = dialogue.machine.clock.now_ms - 10;
  EXPECT_GT(paused, 1000);
  EXPECT_LE(paused, 2010);
}

TEST(ExportDocument, ACutDocumentOrAFailedWriteIsSaidAfterTheEndLine) {
  struct Case {
    const char* name;
    bool fail_read;
    bool fail_write;
    std::string message;
  };
  const Case cases[] = {
      {"read failure", true, false, shift_jis("\n文書を最後まで読めませんでした")},
      {"write failure", false, true, shift_jis("\nファイルに書き込めませんでした")},
      {"both", true, true, shift_jis("\n文書を最後まで読めませんでした\nファイルに書き込めませんでした")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialogue dialogue;
    // Sector 9 comes right after the text's sector 8, so the line in sector 8 is still readable.
    if (c.fail_read) dialogue.machine.bios.fail_sector(0x10, 0, 9, 0xB0);
    if (c.fail_write) dialogue.machine.files.fail_writes_to("MEMO.TXT");
    const std::int64_t before = dialogue.machine.clock.now_ms;
    EXPECT_BYTES_EQ(question("MEMO.TXT") + progress_and_end("MEMO", "MEMO.TXT") + "\x1b[31m" + c.message + "\x1b[37m",
                    dialogue.run(""));
    EXPECT_GT(dialogue.machine.clock.now_ms - before, 1000 + 2000);  // the end line's pause, then the message's
    EXPECT_TRUE(dialogue.machine.files.writer("MEMO.TXT")->closed);
  }
}

TEST(ExportDocument, EachCallBuildsTheDefaultNameAnew) {
  Dialogue dialogue;
  dialogue.run("typed");
  // A name left over from the first call would show here as a second "typed".
  dialogue.run("");
  EXPECT_EQ(dialogue.machine.files.created, (std::deque<std::string>{"typed", "MEMO.TXT"}));
  EXPECT_EQ(dialogue.machine.files.opens_for_reading, 1);  // the table was read for the first conversion only
}

TEST(ExportDocument, NamesGoToTheConsoleAsNames) {
  Dialogue dialogue("A\x1b[2J");
  dialogue.run("typed");
  // In order: the default name in the question, the slot's name in the progress line, and the
  // typed name. The escape sequence stays in the recorded bytes.
  EXPECT_EQ(dialogue.machine.console.names, (std::vector<std::string>{"A\x1b[2J.TXT", "A\x1b[2J", "typed"}));
}

TEST(ExportDocument, AFileThatWouldBeReplacedIsAskedAboutFirst) {
  struct Case {
    const char* answer;
    bool answered;
    bool replaced;
  };
  // The first byte alone decides: "yes" replaces the file, but " Y" does not, because it starts
  // with a blank. An empty line and the end of input both mean no.
  const Case cases[] = {{"Y", true, true},   {"y", true, true},   {"N", true, false}, {"", true, false},
                        {"yes", true, true}, {" Y", true, false}, {"", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Dialogue dialogue;
    dialogue.machine.files.existing.insert("MEMO.TXT");
    dialogue.machine.console.add_line("");  // the default name
    if (c.answered) dialogue.machine.console.add_line(c.answer);
    const std::string shown = dialogue.run("", false);
    // rfind from position 0 checks that the output starts with both questions; what follows
    // depends on the answer.
    EXPECT_EQ(shown.rfind(question("MEMO.TXT") + expected::replace_question("MEMO.TXT"), 0), 0u);
    EXPECT_EQ(dialogue.machine.files.writer("MEMO.TXT") != nullptr, c.replaced);
  }
}

TEST(ExportDocument, MissingCodeTableEndsTheProgramBeforeAnyLineIsWritten) {
  // Dialogue is not used because its constructor supplies a code table. The two lines queued below
  // are the menu's choice of document 1 and the empty answer that takes the default name.
  testing_support::TestMachine machine;
  testing_support::put_entry(machine.bios.sector(0x10, 0, 5), 1, "MEMO", 0x0003);
  machine.console.add_line("1");
  machine.console.add_line("");
  EXPECT_EQ(machine.run(), 2);
  EXPECT_EQ(machine.errors.text, "Error No MOJITAB.FIL file: No such file or directory\n");
  // The output file is created before the table is looked for, so it exists but stays empty.
  ASSERT_NE(machine.files.writer("MEMO.TXT"), nullptr);
  EXPECT_EQ(machine.files.writer("MEMO.TXT")->content, "");
}

}  // namespace
