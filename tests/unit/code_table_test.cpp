// The code table file "MOJITAB.FIL": its lines, the scan, the lookup, the failures and where the table comes from.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "convert/code_table.h"
#include "posix/host_files.h"
#include "tests/fakes/fake_files.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::hex;

// Feeds single lines to scan_table_line and whole files to CodeTableLoader, then checks the
// entries, the count, the lookup and the way a failed load ends. Most file tests go through load,
// which writes real bytes into a temporary folder and reads them with HostFileSystem. Tests that
// need a read error in mid-file or a count of opens use FakeFileSystem instead. load_from joins
// both routes: it runs the loader once and turns the ProgramEnded exception into a plain status,
// so a failed load can be compared like a good one.
struct ScanCase {
  const char* line;
  std::uint16_t code;
  std::string text;
};

// The code keeps its low 16 bits: 13A21 loses its leading 1, and -1 wraps to FFFF. A sign must
// touch its digits, so "+ 1" gives 0, as does a field without a hexadecimal digit. The text holds
// at most 7 bytes. "a" and three kanji fill exactly 7; "ab" and three kanji would need 8, so the
// third kanji goes whole and 6 bytes stay.
const ScanCase scan_cases[] = {
    {"abc 3a21\n", 0x3A21, "abc"},
    {"abc 3A21\n", 0x3A21, "abc"},
    {"abc 0x3A21\n", 0x3A21, "abc"},
    {"abc 0X3a21\n", 0x3A21, "abc"},
    {"abc +3A21\n", 0x3A21, "abc"},
    {"abc 13A21\n", 0x3A21, "abc"},
    {"abc -1\n", 0xFFFF, "abc"},
    {"abc -0x2\n", 0xFFFE, "abc"},
    {"abc\n", 0, "abc"},
    {"abc zz\n", 0, "abc"},
    {"abc + 1\n", 0, "abc"},
    {"abc 0xg\n", 0, "abc"},
    {"   \t abc\t\v 3021 trailing words\n", 0x3021, "abc"},
    {"3021 abc\n", 0xABC, "3021"},  // the text always comes first
    {"%## 2121\n", 0x2121, "%##"},
    {"1234567 2121\n", 0x2121, "1234567"},
    {"12345678 2121\n", 0x2121, "1234567"},
    // Cut to whole Shift_JIS characters: three kanji are 6 bytes, a fourth would not fit.
    {"\x93\xfa\x96\x7b\x8c\xea\x82\xa0 2121\n", 0x2121, "\x93\xfa\x96\x7b\x8c\xea"},
    {"a\x93\xfa\x96\x7b\x8c\xea 2121\n", 0x2121, "a\x93\xfa\x96\x7b\x8c\xea"},
    {"ab\x93\xfa\x96\x7b\x8c\xea 2121\n", 0x2121, "ab\x93\xfa\x96\x7b"},
    {"\n", 0, ""},
    {"   \n", 0, ""},
    {"", 0, ""},
};

TEST(ScanTableLine, ReadsTextThenHexadecimalCode) {
  for (const ScanCase& c : scan_cases) {
    SCOPED_TRACE(testing_support::dump(c.line));
    convert::CodeTable::Entry entry;
    convert::scan_table_line(c.line, entry);
    EXPECT_EQ(entry.code, c.code);
    // The comparison reads up to the terminating zero, so a text cut to 7 bytes must still be
    // terminated.
    EXPECT_EQ(std::string(entry.text), c.text);
  }
}

// A table, loaded through the given file system; the exit status, when the load ended the program.
struct LoadedTable {
  convert::CodeTable table;
  std::string errors;
  // -1 means that load_code_table returned normally. A load that ends the program puts its exit
  // status here.
  int status = -1;
};

LoadedTable load_from(platform::CodeTableSource& source) {
  LoadedTable result;
  convert::LineBuffer line;
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  convert::CodeTableLoader loader(result.table, line, source, errors, termination);
  try {
    loader.load_code_table();
  } catch (const platform::ProgramEnded& ended) {
    result.status = ended.status;
  }
  result.errors = errors.text;
  return result;
}

LoadedTable load_from(platform::FileSystem& files) {
  platform::CodeTableSource source(files, convert::code_table_file_name);
  return load_from(source);
}

// Loads a table from real bytes (or none) through the host's text-mode file reading.
LoadedTable load(const std::string* file_bytes) {
  testing_support::TempDir dir;
  if (file_bytes != nullptr) dir.write("MOJITAB.FIL", *file_bytes);
  testing_support::InDirectory in(dir.path());
  posix::HostFileSystem files;
  return load_from(files);
}

// A string literal comes here, since it converts to std::string but not to a string pointer.
// load(nullptr) goes to the pointer overload, because a null pointer conversion ranks above
// building a std::string.
LoadedTable load(const std::string& file_bytes) { return load(&file_bytes); }

// Loads a table from bytes read whole ahead, as a face that sums the table holds them; no file is there.
LoadedTable load_held(const std::string& bytes) {
  platform::FakeFileSystem files;
  platform::CodeTableSource source(files, convert::code_table_file_name);
  source.hold(bytes);
  return load_from(source);
}

struct CountCase {
  const char* name;
  std::string file;
  int count;
};

// Makes "x0 2121", "x1 2122" and so on. The numbers count up in decimal but are scanned as
// hexadecimal, so "x9 2130" follows "x8 2129" and the codes 212A to 212F do not occur.
std::string lines(int count) {
  std::string text;
  // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
  for (int i = 0; i < count; ++i)
    text.append("x").append(std::to_string(i)).append(" ").append(std::to_string(2121 + i)).append("\n");
  return text;
}

// A piece is at most 255 bytes, line feed included. So 254 letters and the line feed make one
// piece, 255 letters leave the line feed for a second, and 600 letters give 255 + 255 + 91 bytes.
// A full piece takes a slot even without a line feed, but a piece cut short by the end of the data
// does not. 1Ah ends the data where it stands, so "b 21" before it is not counted.
const CountCase count_cases[] = {
    {"empty file", "", 0},
    {"three lines", "a 2121\nb 2122\nc 2123\n", 3},
    {"last line unterminated", "a 2121\nb 2122\nc 2123", 2},
    {"CR LF ends", "a 2121\r\nb 2122\r\nc 2123\r\n", 3},
    {"blank line takes a slot", "a 2121\n\nb 2122\n", 3},
    {"1Ah in mid-line",
     "a 2121\nb 21\x1a"
     "22\nc 2123\n",
     1},
    {"1Ah right after a line feed",
     "a 2121\n\x1a"
     "b 2122\n",
     1},
    {"a 255-byte line comes in two pieces", std::string(255, 'y') + "\n", 2},
    {"a 254-byte line is one piece", std::string(254, 'y') + "\n", 1},
    {"a 600-byte line in three pieces", std::string(600, 'y') + "\n", 3},
    {"300 lines fill 256 slots", lines(300), 256},
};

TEST(LoadCodeTable, WhichLinesCount) {
  for (const CountCase& c : count_cases) {
    SCOPED_TRACE(c.name);
    const LoadedTable loaded = load(c.file);
    EXPECT_EQ(loaded.status, -1);
    EXPECT_EQ(loaded.errors, "");
    // Holds for the empty file too: a table without entries still counts as loaded.
    EXPECT_TRUE(loaded.table.loaded);
    EXPECT_EQ(loaded.table.count, c.count);
  }
}

// Held bytes are read as the host reads the file in text mode: every line of every case lands alike.
TEST(LoadCodeTable, HeldBytesReadAsTheFileWouldBe) {
  for (const CountCase& c : count_cases) {
    SCOPED_TRACE(c.name);
    const LoadedTable from_file = load(c.file);
    const LoadedTable held = load_held(c.file);
    EXPECT_EQ(held.status, -1);
    EXPECT_EQ(held.errors, "");
    ASSERT_EQ(held.table.count, from_file.table.count);
    for (int slot = 0; slot < held.table.count; ++slot) {
      EXPECT_EQ(held.table.entries[slot].code, from_file.table.entries[slot].code);
      EXPECT_STREQ(held.table.entries[slot].text, from_file.table.entries[slot].text);
    }
  }
  const LoadedTable held = load_held("a\rb 21\r21\n");
  ASSERT_EQ(held.table.count, 1);
  EXPECT_STREQ(held.table.entries[0].text, "ab");
}

// Where the table comes from: the bytes a face summed, whatever the file has since become, or else the file of
// the source's path, opened when the table is first needed. The messages name the table by that path.
TEST(CodeTableSource, HeldBytesOrTheFileOfItsPath) {
  struct Case {
    const char* name;
    const char* held;  // the bytes read whole ahead, or nullptr
    const char* file;  // what the file holds now, or nullptr for no file
    int refused;       // the error an open of the file meets, when not ENOENT
    int count;
    const char* first_text;
    int status;
    std::string errors;
    int opens;
    int read_error;
  };
  const Case cases[] = {
      {"held bytes, the file changed since", "a 2121\n", "b 2122\nc 2123\n", 0, 1, "a", -1, "", 0, 0},
      {"held bytes, the file gone since", "a 2121\n", nullptr, 0, 1, "a", -1, "", 0, 0},
      {"held empty bytes, the file filled since", "", "b 2122\n", 0, 0, "", -1, "", 0, 0},
      {"nothing held: the file is opened", nullptr, "b 2122\nc 2123\n", 0, 2, "b", -1, "", 1, 0},
      {"nothing held, no file", nullptr, nullptr, 0, 0, "", ENOENT,
       "Error No tables/OTHER.TAB file: No such file or directory\n", 1, ENOENT},
      {"nothing held, a file that cannot be opened", nullptr, nullptr, EACCES, 0, "", EACCES,
       "Error No tables/OTHER.TAB file: Permission denied\n", 1, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeFileSystem files;
    if (c.file != nullptr) {
      std::deque<platform::ScriptedRead> reads;
      std::string text = c.file;
      for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
        reads.push_back({text.substr(0, end + 1)});
      reads.push_back({"", true});
      files.add_file("tables/OTHER.TAB", reads);
    }
    if (c.refused != 0) files.refuse("tables/OTHER.TAB", c.refused);
    platform::CodeTableSource source(files, "tables/OTHER.TAB");
    if (c.held != nullptr) source.hold(c.held);
    EXPECT_STREQ(source.name(), "tables/OTHER.TAB");
    EXPECT_EQ(source.read_error(), c.read_error);
    const LoadedTable loaded = load_from(source);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.errors, c.errors);
    EXPECT_EQ(files.opens_for_reading, c.opens);
    EXPECT_EQ(loaded.table.count, c.count);
    EXPECT_STREQ(loaded.table.entries[0].text, c.first_text);
  }
}

// A name translation of the host that would spoil any path given to it.
class SpoilingNames final : public posix::FileNameTranslation {
 public:
  void to_host(const char* name, char* host_name, std::size_t capacity) override {
    std::snprintf(host_name, capacity, "spoilt-%s", name);
  }
};

// The host opens the table by its path as the user gave it: the system's names are translated, the path is not.
TEST(CodeTableSource, TheHostOpensThePathAsGiven) {
  struct Case {
    const char* name;
    bool folder;
    const char* file;  // nullptr: nothing at the path
    int read_error;
    int status;
  };
  const Case cases[] = {
      {"a file", false, "a 2121\nb 2122\n", 0, -1},
      {"nothing there", false, nullptr, ENOENT, ENOENT},
      {"a folder", true, nullptr, EISDIR, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    mkdir(dir.file("sub").c_str(), 0755);
    if (c.folder) mkdir(dir.file("sub/table.txt").c_str(), 0755);
    if (c.file != nullptr) dir.write("sub/table.txt", c.file);
    testing_support::InDirectory in(dir.path());
    SpoilingNames names;
    posix::HostFileSystem files(&names);
    platform::CodeTableSource source(files, "sub/table.txt");
    EXPECT_EQ(source.read_error(), c.read_error);
    const LoadedTable loaded = load_from(source);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.table.count, c.status == -1 ? 2 : 0);
  }
}

TEST(LoadCodeTable, CarriageReturnsDropWhereverTheyStand) {
  // The line must scan as "ab 2121". Were the carriage return taken for white space, the text
  // would be "a" and the code 000B.
  const LoadedTable loaded = load("a\rb 21\r21\n");
  ASSERT_EQ(loaded.table.count, 1);
  EXPECT_STREQ(loaded.table.entries[0].text, "ab");
  EXPECT_EQ(loaded.table.entries[0].code, 0x2121);
}

TEST(LoadCodeTable, LinesPastTheTableAreNotStored) {
  const LoadedTable loaded = load(lines(300));
  // Slot 255 is the last of the 256 and must hold line number 255 still, not one of the 44 lines
  // after it.
  EXPECT_STREQ(loaded.table.entries[255].text, "x255");
  EXPECT_EQ(loaded.table.find_replacement(static_cast<std::uint16_t>(0x2121 + 0x1000)), nullptr);
}

TEST(FindReplacement, FirstEntryWithTheCodeWins) {
  const LoadedTable loaded = load("first 3021\n\nsecond 3021\nother 2121\n");
  ASSERT_EQ(loaded.table.count, 4);
  EXPECT_STREQ(loaded.table.find_replacement(0x3021), "first");
  EXPECT_STREQ(loaded.table.find_replacement(0x2121), "other");
  EXPECT_EQ(loaded.table.find_replacement(0x2122), nullptr);
  // The blank line's slot has code 0 and an empty text; no key is 0, but a lookup of 0 must not crash.
  EXPECT_STREQ(loaded.table.find_replacement(0), "");
}

// With a count of 0 the lookup must answer null, not an entry from an unfilled slot.
TEST(FindReplacement, EmptyTableFindsNothing) {
  const LoadedTable loaded = load("");
  EXPECT_EQ(loaded.table.find_replacement(0x3021), nullptr);
}

TEST(LoadCodeTable, MissingFileEndsWithItsErrorNumber) {
  const LoadedTable loaded = load(nullptr);
  // The status is the error number of the failed open; 2 is ENOENT.
  EXPECT_EQ(loaded.status, 2);
  EXPECT_EQ(loaded.errors, "Error No MOJITAB.FIL file: No such file or directory\n");
  EXPECT_FALSE(loaded.table.loaded);
}

TEST(LoadCodeTable, ADirectoryCannotBeReadAndEndsWithThatError) {
  testing_support::TempDir dir;
  mkdir(dir.file("MOJITAB.FIL").c_str(), 0755);
  testing_support::InDirectory in(dir.path());
  posix::HostFileSystem files;
  const LoadedTable loaded = load_from(files);
  EXPECT_EQ(loaded.status, EISDIR);
  EXPECT_EQ(loaded.errors, "Error No data in MOJITAB.FIL: Is a directory\n");
}

TEST(LoadCodeTable, ReadErrorAfterSomeLinesAndAnErrorWithoutNumber) {
  struct Case {
    int error;
    int status;  // an error without a number must not end the program with 0
  };
  for (const Case c : {Case{EINVAL, EINVAL}, Case{0, EIO}}) {
    platform::FakeFileSystem files;
    // One whole line comes before the failing piece, so lines already read must not turn the error
    // into a successful load.
    files.add_file("MOJITAB.FIL", {{"a 2121\n"}, {"b 21", false, c.error, true}});
    const LoadedTable loaded = load_from(files);
    EXPECT_EQ(loaded.status, c.status);
    EXPECT_EQ(loaded.errors, std::string("Error No data in MOJITAB.FIL: ") + std::strerror(c.status) + "\n");
  }
}

TEST(LoadCodeTable, LoadsOnceAndIsNotReadAgain) {
  convert::CodeTable table;
  convert::LineBuffer line;
  platform::FakeFileSystem files;
  files.add_file("MOJITAB.FIL", {{"a 2121\n"}, {"", true}});
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  platform::CodeTableSource source(files, convert::code_table_file_name);
  convert::CodeTableLoader loader(table, line, source, errors, termination);
  loader.load_code_table();
  loader.load_code_table();
  EXPECT_EQ(files.opens_for_reading, 1);
  EXPECT_TRUE(files.reader("MOJITAB.FIL")->closed);
  EXPECT_EQ(table.count, 1);
}

}  // namespace
