// Damaged floppies, hostile files and odd answers: no crash, no hang, a clear
// message where the user must know, and every byte that could be read kept.
#include <filesystem>

#include "images/bytes.h"
#include "tests/e2e/e2e_support.h"

#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

// Document 1 "DOC": 100 lines over four sectors from cylinder 0, sector 8.
const std::string line_text = "文書の一行目";
fixture::Floppy document_floppy() { return floppy_of({{1, "DOC", 0x0003, lines_of(line_text + "\n", 100)}}); }

// The lines of the document's first sector: 18 whole lines of 14 bytes, and the start of the 19th.
std::string first_sector_text() {
  std::string text;
  for (int i = 0; i < 18; ++i) text += crlf(shift_jis(line_text + "\n"));
  return text;
}

std::string whole_text() {
  std::string text;
  for (int i = 0; i < 100; ++i) text += crlf(shift_jis(line_text + "\n"));
  return text;
}

struct Outcome {
  testing_support::ProgramRun run;
  std::string file;
};

Outcome convert_first(const fixture::Bytes& image, const std::string& table = "") {
  Workspace workspace;
  workspace.put("disk.d88", image);
  workspace.put("MOJITAB.FIL", table);
  Outcome outcome;
  outcome.run = workspace.run({"disk.d88"}, "\n1\nout.txt\nE\n");
  outcome.file = workspace.exists("out.txt") ? workspace.read("out.txt") : "<missing>";
  return outcome;
}

// One test per status, so that their pauses pass side by side.
class EveryD88Status : public ::testing::TestWithParam<int> {};

TEST_P(EveryD88Status, StopsTheDocumentThereAndSaysSo) {
  {
    const int status = GetParam();
    fixture::Floppy floppy = document_floppy();
    floppy.set_status(0, 9, static_cast<std::uint8_t>(status));  // the document's second sector
    const Outcome outcome = convert_first(floppy.d88());
    EXPECT_FALSE(outcome.run.timed_out);
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_EQ(outcome.file.substr(0, first_sector_text().size()), first_sector_text());
    EXPECT_LT(outcome.file.size(), whole_text().size());
    EXPECT_NE(outcome.run.out.find(crlf(cut_short)), std::string::npos);
    // The screen is the system's; where the document stopped, and what reads on, is said on the error stream.
    const std::string where = "rupotxt: out.txt stops before cylinder 0 sector 9, which does not read (";
    EXPECT_EQ(outcome.run.err.rfind(where, 0), 0u) << outcome.run.err;
    EXPECT_NE(outcome.run.err.find("): rupotxt --export takes the rest of the document, with a marker line for each "
                                   "sector that does not read\r\n"),
              std::string::npos)
        << outcome.run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(DamagedFloppy, EveryD88Status, ::testing::Range(0x10, 0x100, 0x10));

struct ImageCase {
  const char* name;
  void (*damage)(fixture::Bytes&);
  bool whole;  // the document still reads to its end
};

const ImageCase image_cases[] = {
    {"truncated in the document's third sector", [](fixture::Bytes& b) { b.resize(0x2B0 + 9 * 272 + 100); }, false},
    {"truncated in a sector header", [](fixture::Bytes& b) { b.resize(0x2B0 + 8 * 272 + 5); }, false},
    {"offsets past the end",
     [](fixture::Bytes& b) {
       for (int i = 2; i < 164; i += 2) images::put_u32le(b.data() + 0x20 + 4 * i, 0x7FFFFFF0);
     },
     true},
    {"overlapping tracks",
     [](fixture::Bytes& b) {
       images::put_u32le(b.data() + 0x20 + 4 * 2, images::get_u32le(b.data() + 0x20) + 272 * 3);
     },
     true},
    {"a track that claims 65535 sectors",
     [](fixture::Bytes& b) {
       for (int s = 0; s < 16; ++s) images::put_u16le(b.data() + 0x2B0 + s * 272 + 4, 0xFFFF);
     },
     true},
    {"a disk size past the file", [](fixture::Bytes& b) { images::put_u32le(b.data() + 0x1C, 0xFFFFFFFF); }, true},
};

// Named by what it is, in test names and failures.
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.name; }

class BrokenD88 : public ::testing::TestWithParam<ImageCase> {};

TEST_P(BrokenD88, ReadsWhatIsThere) {
  {
    const ImageCase& c = GetParam();
    SCOPED_TRACE(c.name);
    fixture::Bytes image = document_floppy().d88();
    c.damage(image);
    const Outcome outcome = convert_first(image);
    EXPECT_FALSE(outcome.run.timed_out);
    EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
    if (c.whole) {
      EXPECT_EQ(outcome.file, whole_text());
      EXPECT_EQ(outcome.run.out.find(crlf(cut_short)), std::string::npos);
    } else {
      EXPECT_EQ(outcome.file.substr(0, first_sector_text().size()), first_sector_text());
      EXPECT_NE(outcome.run.out.find(crlf(cut_short)), std::string::npos);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DamagedFloppy, BrokenD88, ::testing::ValuesIn(image_cases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return test_name(info.param.name); });

TEST(DamagedFloppy, SectorsOfTheWrongSizeOrRecordedTwice) {
  fixture::Floppy floppy = document_floppy();
  fixture::SectorRecord* third = floppy.record(0, 10);
  third->size_code = 2;                                           // its ID says 512 bytes
  floppy.add_record(0, {0, 0, 9, 1, fixture::Bytes(256, 0x21)});  // sector 9 a second time, later on the track
  const Outcome outcome = convert_first(floppy.d88());
  EXPECT_EQ(outcome.run.status, 0);
  // Sector 9 is read from its first record; sector 10 is not found as a 256-byte sector.
  std::string two_sectors = outcome.file;
  EXPECT_LT(two_sectors.size(), whole_text().size());
  EXPECT_EQ(two_sectors.substr(0, first_sector_text().size()), first_sector_text());
  EXPECT_EQ(two_sectors.find("\x81\x40"), std::string::npos);  // nothing of the second copy
  EXPECT_NE(outcome.run.out.find(crlf(cut_short)), std::string::npos);
}

TEST(DamagedFloppy, MissingDirectorySectorsMeanNoDocumentFloppy) {
  for (int sector = 5; sector <= 7; ++sector) {
    SCOPED_TRACE(sector);
    fixture::Floppy floppy = document_floppy();
    floppy.remove_sector(0, sector);
    Workspace workspace;
    workspace.put("disk.d88", floppy.d88());
    const auto run = workspace.run({"disk.d88"}, "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_BYTES_EQ(crlf(prompt + no_floppy), run.out);
  }
}

TEST(DamagedFloppy, AStartPositionOnTheDirectoryItself) {
  fixture::Floppy floppy = document_floppy();
  floppy.set_entry(2, "DIR", 0x0000);  // cylinder 0, sector 5
  Workspace workspace;
  workspace.put("disk.d88", floppy.d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"disk.d88"}, "\n2\nout.txt\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(run.timed_out);
  // The walk converts the directory: "DO" and "DI" of the names are two-byte characters (keys 4F44h and
  // 4944h), each line ended by the zero byte after it; sectors 6 and 7 are empty, which is the end mark
  // before the document's own sector 8.
  EXPECT_BYTES_EQ(testing_support::hex("98 63 95 63"), workspace.read("out.txt"));
}

TEST(DamagedFloppy, ARawImageCutMidTrackIsRefusedWithTheReason) {
  Workspace workspace;
  fixture::Bytes image = document_floppy().raw();
  image.resize(image.size() - 100);
  workspace.put("disk.img", image);
  const auto run = workspace.run({"disk.img"}, "\n");
  EXPECT_EQ(run.status, 66);
  EXPECT_EQ(run.err, "rupotxt: disk.img: not a floppy image in a format this program reads\n");
}

// What a failed copy or download leaves is named for what it is, from a file and from standard input alike.
TEST(DamagedFloppy, AnEmptyFileIsSaidToBeOne) {
  Workspace workspace;
  workspace.put("disk.img", "");
  for (const char* disk : {"disk.img", "-"}) {
    SCOPED_TRACE(disk);
    const auto run = workspace.run({"--list", disk}, "");
    EXPECT_EQ(run.status, 66);
    EXPECT_EQ(run.err, std::string("rupotxt: ") + disk + ": an empty file\n");
  }
}

struct TableCase {
  const char* name;
  std::string table;
};

TEST(HostileCodeTable, LargeOrBinaryTablesLoad) {
  std::string ten_thousand;
  for (int i = 0; i < 10000; ++i) {
    ten_thousand.append("t").append(std::to_string(i)).append(" ").append(std::to_string(3000 + i % 100)).append("\n");
  }
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xFF);
  const TableCase cases[] = {
      {"10,000 lines", ten_thousand},
      {"one line of 1 MB", std::string(1 << 20, 'x') + " 3021\n"},
      {"binary bytes with 00h and 1Ah", binary},
      {"00h inside an entry", std::string("ab\0cd 4032\n", 11)},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = convert_first(document_floppy().d88(), c.table);
    EXPECT_FALSE(outcome.run.timed_out);
    EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_NE(outcome.file, "<missing>");
    EXPECT_EQ(outcome.run.err, "");
  }
}

TEST(HostileAnswers, LongLinesAndZeroBytes) {
  Workspace workspace;
  workspace.put("disk.d88", document_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  const std::string long_line(1 << 20, '1');
  const auto run = workspace.run({"disk.d88"},
                                 "\n" + long_line + "\n" + std::string("1\0junk\n", 7) + std::string("\0name\n", 6) +
                                     "1\n" + std::string(1 << 20, 'n') + "\nE\n",
                                 60);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  // A line that starts with 00h is empty: the default name. A 1 MB name is cut to its first 129 bytes.
  EXPECT_EQ(workspace.read("DOC.TXT"), whole_text());
  EXPECT_EQ(workspace.read(std::string(129, 'n')), whole_text());
}

// Keys that send sequences, and control keys, never become part of an answer.
TEST(HostileAnswers, KeySequencesAndControlBytesAreDropped) {
  struct Case {
    const char* typed;
    const char* file;
  };
  const Case cases[] = {
      {"ab\x1b[D\x1b[DxY", "abxY"},  // left, left
      {"a\x1b[1;5Cb", "ab"},         // Ctrl-right, with its parameters
      {"\x1bOHname\x1bOF", "name"},  // Home and End as a terminal in application mode sends them
      {"n\x1b[3~m", "nm"},           // Delete
      {"t\tab\x01\x7f", "tab"},      // Tab, Ctrl-A, DEL
      {"\x1bxz", "z"},               // Alt-x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Workspace workspace;
    workspace.put("disk.d88", document_floppy().d88());
    workspace.put("MOJITAB.FIL", std::string());
    // The document number itself may come after an arrow key.
    const auto run = workspace.run({"disk.d88"}, std::string("\n\x1b[A1\n") + c.typed + "\nE\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(workspace.read(c.file), whole_text());
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.dir.path()))
      files += entry.is_regular_file();
    EXPECT_EQ(files, 3) << "the disk, the table and the document only";
  }
}

TEST(HostileAnswers, InputEndingAtEachQuestion) {
  struct Case {
    const char* name;
    std::string input;
    bool converted;
  };
  const Case cases[] = {
      {"at the key prompt", "", false},
      {"at the menu", "\n", false},
      {"at the file name", "\n1\n", true},
      {"after a conversion", "\n1\n\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace workspace;
    workspace.put("disk.d88", document_floppy().d88());
    workspace.put("MOJITAB.FIL", std::string());
    const auto run = workspace.run({"disk.d88"}, c.input);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(workspace.exists("DOC.TXT"), c.converted);
  }
  Workspace workspace;
  workspace.put("disk.d88", document_floppy().d88());
  const auto closed = testing_support::run_program(RUPOTXT_PROGRAM, {"disk.d88"}, "", workspace.dir.path().string(),
                                                   testing_support::hang_guard_seconds, true);
  EXPECT_FALSE(closed.timed_out);
  EXPECT_EQ(closed.status, 0);
}

TEST(HostileOutput, AFullDeviceIsWrittenToAndSaidAfterTheEndLine) {
  Workspace workspace;
  workspace.put("disk.d88", document_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"disk.d88"}, "\n1\n/dev/full\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(crlf(progress_and_end("DOC", "/dev/full") + expected::cannot_write)), std::string::npos);
}

TEST(HostileOutput, AReadOnlyFolderCannotBeOpened) {
  Workspace workspace;
  workspace.put("disk.d88", document_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  mkdir(workspace.path("locked").c_str(), 0555);
  // Root writes into a folder without write permission; nobody writes into /proc.
  const std::string name = geteuid() == 0 ? "/proc/rupotxt-out.txt" : "locked/out.txt";
  const auto run = workspace.run({"disk.d88"}, "\n1\n" + name + "\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(crlf(cannot_open)), std::string::npos);
  EXPECT_FALSE(workspace.exists("locked/out.txt"));
}

}  // namespace
}  // namespace e2e

namespace e2e {

// A directory sector that does not read takes only its own entries: the documents of the others are listed and
// exported, and the report points to --recover for the rest.
TEST(DamagedDirectory, ASectorThatDoesNotReadTakesOnlyItsOwnEntries) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  fixture::Floppy floppy;
  floppy.set_entry(1, "FIRST", 0x0003);
  floppy.write_document(0x0003, pairs_of("in the first sector.\n"));
  floppy.set_entry(9, "NINTH", 0x0006);
  floppy.write_document(0x0006, pairs_of("in the second sector\n"));
  floppy.set_status(0, 6, 0xB0);  // the directory's sector 6: documents 8 to 15
  workspace.put("disk.d88", floppy.d88());
  const std::string said =
      "rupotxt: disk.d88: the directory's sector 6 cannot be read (CRC error, B0h): documents 8 to 15 are not known; "
      "--recover DIR DISK finds the text that no document reaches\n";
  const auto listed = workspace.run({"--list", "disk.d88"}, "");
  EXPECT_EQ(listed.status, 65);
  EXPECT_NE(listed.err.find(said), std::string::npos) << listed.err;
  EXPECT_NE(listed.out.find(" 1\tFIRST\t"), std::string::npos) << listed.out;
  const auto exported = workspace.run({"--export", "out", "disk.d88"}, "");
  EXPECT_EQ(exported.status, 65);
  EXPECT_NE(exported.err.find(said), std::string::npos) << exported.err;
  EXPECT_EQ(workspace.read("out/disk/FIRST.TXT"), crlf("in the first sector.\n"));
  const auto recovered = workspace.run({"--recover", "lost", "disk.d88"}, "");
  EXPECT_NE(recovered.err.find("lost/"), std::string::npos) << recovered.err;
}

}  // namespace e2e
