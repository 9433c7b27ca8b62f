// The interactive program end to end: start, menu, conversions, failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

using testing_support::hex;

// Documents 1 (kanji and a line end), 2 (half-width text), 5 (empty slot name) and 9 ("A B").
fixture::Floppy small_floppy() {
  // Each entry gives the document's number, its name in the disk's own Shift_JIS bytes, its start
  // and its text. The starts lie three sectors apart, so the short texts cannot run into each
  // other.
  return floppy_of({{1, shift_jis("日記"), 0x0003, pairs_of("今日は晴れ。\n古いフロッピー\n")},
                    {2, "MEMO", 0x0006, pairs_of("Rupo 2 ABC\n")},
                    {5, "", 0x0009, {}},
                    {9, "A B", 0x000C, pairs_of("x\n")}});
}

// Indexed by document number: 22 places for documents 1 to 21, with place 0 left empty. Document 5
// has no name on the disk and so stays empty here too; a change to small_floppy must be made here
// as well.
std::vector<std::string> small_floppy_names() {
  std::vector<std::string> names(22);
  names[1] = shift_jis("日記");
  names[2] = "MEMO";
  names[9] = "A B";
  return names;
}

TEST(Start, MenuOfADiskAndTheEndAnswer) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  // An empty table is enough to keep standard error empty. Without the file the start writes the
  // warning that the next test expects.
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"disk.d88"}, "xE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names())), run.out);
  EXPECT_EQ(run.err, "");
}

TEST(Start, AMissingCodeTableIsSaidAtTheStart) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  // No conversion is asked for, so the absent table costs only a warning and the status stays 0.
  const auto missing = workspace.run({"disk.d88"}, "E\n");
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.err,
            "rupotxt: MOJITAB.FIL cannot be read (No such file or directory): the first conversion "
            "would end the program; create it (it may be empty), or name another with --table\n");
  // A table named with --table, in the dialogue too.
  workspace.put("my.tab", shift_jis("曇") + " 4032\n");
  // The input is a script of answers: an empty line for the prompt, 2 for the document, m.txt for
  // its file, E to end. MOJITAB.FIL is still absent, so the empty standard error shows that the
  // named table takes its place.
  const auto named = workspace.run({"--table", "my.tab", "disk.d88"}, "\n2\nm.txt\nE\n");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(workspace.read("m.txt"), crlf("Rupo 2 ABC\n"));
}

TEST(Start, TheDialoguesFilesInTheEncodingAsked) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  // One option has its value attached with "=" and the other as the next argument, so both forms
  // are tried in one run.
  const auto run = workspace.run({"--encoding=utf-8", "--newline", "lf", "disk.d88"}, "\n1\nu.txt\n2\nm.txt\nE\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(workspace.read("u.txt"), "今日は晴れ。\n古いフロッピー\n");
  EXPECT_EQ(workspace.read("m.txt"), "Rupo 2 ABC\n");
  // The screens stay the system's own.
  const auto plain = workspace.run({"disk.d88"}, "\n1\nv.txt\n2\nn.txt\nE\n");
  // Without the options the same document comes out in Shift_JIS with CR LF line ends.
  EXPECT_EQ(workspace.read("v.txt"), shift_jis(crlf("今日は晴れ。\n古いフロッピー\n")));
  // The two runs typed different file names, which the screens repeat. Once the names of the first
  // run are changed into those of the second, the screens must agree byte for byte.
  std::string screens = run.out;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"u.txt", "v.txt"}, {"m.txt", "n.txt"}}) {
    // The search may resume at the same place, because the new name does not contain the old one;
    // otherwise this loop would not end.
    for (std::size_t at = screens.find(from); at != std::string::npos; at = screens.find(from, at))
      screens.replace(at, from.size(), to);
  }
  EXPECT_BYTES_EQ(plain.out, screens);
}

TEST(Start, NoDiskInAnyUnit) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({}, "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES_EQ(crlf(prompt + no_floppy), run.out);
  // On a machine with no floppy drive the user is told how to name an image instead.
  if (!std::filesystem::exists("/dev/fd0")) {
    EXPECT_EQ(run.err,
              "rupotxt: this machine has no floppy drive (/dev/fd0 to /dev/fd3): name an image of the floppy, "
              "for example: rupotxt disk.imd (see rupotxt --help)\n");
  }
}

TEST(Start, ADiskInUnitTwoOnlyIsFound) {
  Workspace workspace;
  workspace.put("disk.img", small_floppy().raw());
  // An empty argument leaves its unit without a disk. The image is the third argument, so it is
  // unit 2, counted from 0, and the program must pass over units 0 and 1 to find it.
  const auto run = workspace.run({"", "", "disk.img"}, "\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names())), run.out);
}

TEST(Start, EndOfInputAtTheMenuEndsWithZero) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  // 0 and 22 lie just outside the document numbers 1 to 21. The output below holds a single menu,
  // so neither starts a conversion or draws the menu again; the input then ends with no E.
  const auto run = workspace.run({"disk.d88"}, "\n0\n22\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names())), run.out);
}

TEST(Start, AnOverlongAnswerLineIsCutAndNotOverrun) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  // The whole line of nines must count as one answer. If what is left after the cut were read as
  // further answers, E would not be the next one, and a stray number could start a conversion.
  const auto run = workspace.run({"disk.d88"}, "\n" + std::string(100000, '9') + "\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names())), run.out);
}

// err_start is only the beginning of what standard error must hold, so a case can leave out the
// longer text that follows, such as the usage lines.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string err_start;
};

TEST(CommandLine, ErrorsAndInformation) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  workspace.put("text.txt", std::string("hello\n"));
  // One byte less than a track of 16 sectors of 256 bytes (4,096), so the size cannot be a whole
  // number of tracks.
  workspace.put("short.img", std::string(4095, '\0'));
  mkdir(workspace.path("folder").c_str(), 0755);
  const CommandLineCase cases[] = {
      {"five disks", {"disk.d88", "disk.d88", "disk.d88", "disk.d88", "disk.d88"}, 64, "rupotxt: at most four"},
      {"unknown option",
       {"--frobnicate"},
       64,
       "rupotxt: unknown option --frobnicate (rupotxt --help lists the options)\nusage: "},
      {"a value to an option that takes none",
       {"--json=yes", "--list", "disk.d88"},
       64,
       "rupotxt: --json takes no value\n"},
      {"missing file", {"nothing.d88"}, 66, "rupotxt: nothing.d88: No such file or directory\n"},
      {"a directory", {"folder"}, 66, "rupotxt: folder: Is a directory\n"},
      {"not an image", {"text.txt"}, 66, "rupotxt: text.txt: not a floppy image"},
      {"not whole tracks", {"short.img"}, 66, "rupotxt: short.img: not a floppy image"},
      {"bad disk after a good one", {"disk.d88", "text.txt"}, 66, "rupotxt: text.txt: "},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = workspace.run(c.arguments, "E\n");
    EXPECT_EQ(run.status, c.status);
    // This holds for the last case too, where the first disk is good: every disk has to be opened
    // before the prompt is written.
    EXPECT_EQ(run.out, "");  // nothing else is written before the error
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start);
    // A disk that is refused gets a single line. The errors of usage, status 64, may go on with
    // the usage text and are not counted.
    if (c.status == 66) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);  // one line
    }
  }
  for (const char* option : {"--help", "--version", "-h", "-V"}) {
    const auto run = workspace.run({option}, "");
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_NE(run.out.find("rupotxt"), std::string::npos) << option;
  }
  // The help tells of every option, once.
  const std::string help = workspace.run({"--help"}, "").out;
  for (const char* option : {"--list", "--json", "--export", "--stop-at-damage", "--salvage", "--merge", "--cat",
                             "--only", "--recover", "--map", "--encoding", "--newline", "--table"}) {
    // The line end and two spaces in front pick out the option's own entry in the list, not a
    // mention in running text. The space behind keeps a longer option with the same beginning from
    // being counted.
    const std::string listed = std::string("\n  ") + option + " ";
    std::size_t times = 0;
    for (std::size_t at = help.find(listed); at != std::string::npos; at = help.find(listed, at + 1)) ++times;
    EXPECT_EQ(times, 1u) << option;
  }
  // The help's example of a flux capture is the README's.
  const std::size_t example = help.find("  gw read ");
  ASSERT_NE(example, std::string::npos);
  // The command runs from after the two spaces of its indent up to " &&". Were there no " &&", the
  // length would run past the end and substr would take all the rest of the help, which the search
  // in the README would then fail to find.
  const std::string capture = help.substr(example + 2, help.find(" &&", example) - example - 2);
  std::ifstream readme(RUPOTXT_SOURCE_DIR "/README.md");
  // The extra parentheses around the first argument keep this from being parsed as the declaration
  // of a function.
  const std::string readme_text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  EXPECT_NE(readme_text.find(capture), std::string::npos) << capture;
  // An empty string is found in any text, so the search above would pass for an empty capture;
  // this check rules that out.
  EXPECT_NE(capture.find("--tracks="), std::string::npos) << capture;
  // Values attached with "=", and a disk whose name begins with "-" after "--".
  workspace.put("-x.d88", small_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  // With --export there is no dialogue, hence the empty input. The folder under out is named after
  // the image without its extension: -x.d88 gives out/-x.
  const auto attached = workspace.run({"--export=out", "--encoding=utf-8", "--newline=lf", "--", "-x.d88"}, "");
  EXPECT_EQ(attached.status, 0) << attached.err;
  EXPECT_EQ(workspace.read("out/-x/MEMO.TXT"), "Rupo 2 ABC\n");
}

// One conversion of document n with the given answer, then the end answer.
struct Conversion {
  testing_support::ProgramRun run;
  std::string file;
};

// Puts the image and, unless with_table is false, an empty code table into the workspace, runs the
// dialogue and reads back file_name. That name must be the one the answer leads to, such as
// MEMO.TXT for an empty answer.
Conversion convert(Workspace& workspace, const fixture::Bytes& image, int document, const std::string& answer,
                   const std::string& file_name, bool with_table = true) {
  workspace.put("disk.d88", image);
  if (with_table) workspace.put("MOJITAB.FIL", std::string());
  Conversion result;
  // The answer may hold several lines: "\nY" accepts the proposed name and then says yes to the
  // question whether to replace the file.
  result.run = workspace.run({"disk.d88"}, "\n" + std::to_string(document) + "\n" + answer + "\nE\n");
  // The marker keeps a file that was not made apart from one that was made empty.
  result.file = workspace.exists(file_name) ? workspace.read(file_name) : std::string("<missing>");
  return result;
}

TEST(Convert, ShortDocumentWithKanjiALineEndAndTheEndMark) {
  Workspace workspace;
  // The default name, in the system's Shift_JIS, is made a UTF-8 file name (the C locale is taken as UTF-8).
  const auto conversion = convert(workspace, small_floppy().d88(), 1, "", "日記.TXT");
  EXPECT_EQ(conversion.run.status, 0);
  EXPECT_BYTES_EQ(crlf(shift_jis("今日は晴れ。\n古いフロッピー\n")), conversion.file);
  const std::string name = shift_jis("日記");
  // The whole output is compared, so the order is checked too: menu, question for the name,
  // progress, and the menu again for the next answer.
  EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names()) + question(name + ".TXT") +
                       progress_and_end(name, name + ".TXT") + menu(small_floppy_names())),
                  conversion.run.out);
}

TEST(Convert, TheSameFromARawImage) {
  Workspace workspace;
  workspace.put("disk.img", small_floppy().raw());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"disk.img"}, "\n1\nout.txt\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES_EQ(crlf(shift_jis("今日は晴れ。\n古いフロッピー\n")), workspace.read("out.txt"));
}

TEST(Convert, FileNameAnswers) {
  struct Case {
    const char* name;
    std::string answer;
    std::string file;
  };
  // A typed name is used just as it is: no extension is added and blanks are not trimmed. Only an
  // empty answer takes the proposed name.
  const Case cases[] = {
      {"empty answer", "", "MEMO.TXT"},
      {"typed name without extension", "notes", "notes"},
      {"blank-only name", "  ", "  "},
      {"name in a subdirectory", "sub/out.doc", "sub/out.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workspace for each case, so that no file from an earlier one brings up the question
    // whether to replace it.
    Workspace workspace;
    // The folder must be there beforehand, since the program does not make it: a name in a missing
    // folder is refused, as a later test shows.
    mkdir(workspace.path("sub").c_str(), 0755);
    const auto conversion = convert(workspace, small_floppy().d88(), 2, c.answer, c.file);
    EXPECT_EQ(conversion.run.status, 0);
    EXPECT_BYTES_EQ(crlf("Rupo 2 ABC\n"), conversion.file);
    EXPECT_NE(conversion.run.out.find(crlf(progress_and_end("MEMO", c.file))), std::string::npos);
  }
}

TEST(Convert, AnEmptySlotProposesTxtAlone) {
  Workspace workspace;
  // The proposed name is the document's name with .TXT behind it, and document 5 has an empty
  // name.
  const auto conversion = convert(workspace, small_floppy().d88(), 5, "", ".TXT");
  EXPECT_EQ(conversion.run.status, 0);
  EXPECT_NE(conversion.run.out.find(crlf(question(".TXT"))), std::string::npos);
}

TEST(Convert, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* name;
    std::string answers;
    std::string file;
    std::string shown_after_the_question;
  };
  const std::string second = crlf("Rupo 2 ABC\n");
  const Case cases[] = {
      {"Y replaces", "Y\n", second, progress_and_end("MEMO", "same.txt") + menu(small_floppy_names())},
      {"y replaces", "y\n", second, progress_and_end("MEMO", "same.txt") + menu(small_floppy_names())},
      {"N keeps", "N\n", std::string(10000, 'z'), menu(small_floppy_names())},
      {"an empty answer keeps", "\n", std::string(10000, 'z'), menu(small_floppy_names())},
      {"the end of the input keeps", "", std::string(10000, 'z'), menu(small_floppy_names())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace workspace;
    workspace.put("disk.d88", small_floppy().d88());
    workspace.put("MOJITAB.FIL", std::string());
    // The old file is far longer than the 12 bytes that replace it, so any of its bytes left
    // behind the new text would show in the comparison.
    workspace.put("same.txt", std::string(10000, 'z'));
    // When the input is to end at the question, E is left out as well, or it would be read as the
    // answer to that question.
    const auto run = workspace.run({"disk.d88"}, "\n2\nsame.txt\n" + c.answers + (c.answers.empty() ? "" : "E\n"));
    EXPECT_EQ(run.status, 0);
    EXPECT_BYTES_EQ(c.file, workspace.read("same.txt"));
    EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names()) + question("MEMO.TXT") + replace_question("same.txt") +
                         c.shown_after_the_question),
                    run.out);
  }
}

TEST(Convert, ConvertingTwiceToOneNameLeavesTheSecondResult) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  // The second conversion meets the file of the first and so needs the Y. The first text takes 30
  // bytes and the second 12, so a remainder of the first would be seen.
  const auto run = workspace.run({"disk.d88"}, "\n1\nsame.txt\n2\nsame.txt\nY\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_BYTES_EQ(crlf("Rupo 2 ABC\n"), workspace.read("same.txt"));
}

TEST(Convert, APlantedLinkIsReplacedAndItsTargetKeepsItsBytes) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("victim", std::string("precious"));
  ASSERT_EQ(symlink("victim", workspace.path("MEMO.TXT").c_str()), 0);
  // The empty answer takes the proposed name MEMO.TXT, which is the link, and Y agrees to replace
  // it.
  const auto run = workspace.run({"disk.d88"}, "\n2\n\nY\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(workspace.read("victim"), "precious");
  struct stat info;
  // lstat looks at the name itself. stat would follow a link that was still there and report the
  // regular file behind it.
  ASSERT_EQ(lstat(workspace.path("MEMO.TXT").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_BYTES_EQ(crlf("Rupo 2 ABC\n"), workspace.read("MEMO.TXT"));
}

struct WalkCase {
  const char* name;
  // A start counts sectors from cylinder 0, sector 5, with 16 sectors to a cylinder. 0x000B is 11,
  // and 11 + 4 = 15 is cylinder 0, sector 16. 0x04BB is 1211, and 1215 = 75 x 16 + 15 is cylinder
  // 75, sector 16. 0x04CC is 1228, and 1232 = 77 x 16 is cylinder 77, sector 1.
  std::uint16_t start;
  int first_cylinder, first_sector, last_cylinder, last_sector;  // the sectors that hold text
};

TEST(Convert, DocumentsAcrossSectorsCylindersAndTheLastCylinder) {
  const WalkCase cases[] = {
      {"crosses into cylinder 1", 0x000B, 0, 16, 1, 2},
      {"runs to cylinder 76 and stops", 0x04BB, 75, 16, 76, 16},
      {"starts at cylinder 77: its first track only", 0x04CC, 77, 1, 77, 16},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The disk needs more than 77 cylinders, because the last case writes into cylinder 77.
    fixture::Floppy floppy(80);
    floppy.set_entry(3, "LONG", c.start);
    // Every sector holds a line naming it and a line of 123 ideographic
    // spaces, without end mark, so the output tells which sectors were read.
    std::string spaces;
    // A sector holds 128 pairs of bytes. The label of six characters takes 3 and its line end 1,
    // the closing line end takes 1, and 123 are left for the spaces.
    for (int i = 0; i < 123; ++i) spaces += "\x81\x40";
    std::string expected;
    for (int cylinder = c.first_cylinder, sector = c.first_sector;;) {
      char label[32];
      std::snprintf(label, sizeof label, "C%02dS%02d", cylinder, sector);
      fixture::Bytes pairs = pairs_of(std::string(label) + "\n");
      // Filling up with 0x21 makes each remaining pair 0x2121, the JIS code of the ideographic
      // space. The last pair is then overwritten with a line end.
      pairs.resize(256, 0x21);
      pairs[254] = 0x78;
      pairs[255] = 0x25;
      std::memcpy(floppy.sector(cylinder, sector), pairs.data(), 256);
      expected += std::string(label) + "\n" + spaces + "\n";
      // Tested before the step to the next sector, so the last sector is filled and expected as
      // well. The loop has no other way out.
      if (cylinder == c.last_cylinder && sector == c.last_sector) break;
      if (++sector > 16) {
        sector = 1;
        ++cylinder;
      }
    }
    Workspace workspace;
    const auto conversion = convert(workspace, floppy.d88(), 3, "", "LONG.TXT");
    EXPECT_EQ(conversion.run.status, 0);
    EXPECT_BYTES_EQ(crlf(expected), conversion.file);
  }
}

TEST(Convert, ADocumentOfZeroBytesGivesAnEmptyFile) {
  fixture::Floppy floppy;
  floppy.set_entry(4, "ZERO", 0x0010);
  Workspace workspace;
  const auto conversion = convert(workspace, floppy.d88(), 4, "", "ZERO.TXT");
  EXPECT_EQ(conversion.run.status, 0);
  // The helper gives "<missing>" when there is no file, so this also shows that an empty one was
  // created.
  EXPECT_EQ(conversion.file, "");
}

TEST(Convert, AReadFailureInTheThirdSectorKeepsTheFirstTwoAndSaysSo) {
  fixture::Floppy floppy;
  floppy.set_entry(1, "CUT", 0x0003);
  fixture::Bytes text;
  // "A" is padded to a pair and its line end is another, 4 bytes in all, so 64 lines fill a sector
  // of 256 bytes. The first sector holds the A lines, the second and third the B lines.
  for (int i = 0; i < 3 * 64; ++i) {
    const fixture::Bytes line = pairs_of(i < 64 ? "A\n" : "B\n");
    text.insert(text.end(), line.begin(), line.end());
  }
  floppy.write_document(0x0003, text);
  // Start 0x0003 is cylinder 0, sector 8 (3 + 4 sectors lie before it), so sector 10 is the
  // document's third.
  floppy.set_status(0, 10, 0xB0);
  Workspace workspace;
  const auto conversion = convert(workspace, floppy.d88(), 1, "", "CUT.TXT");
  EXPECT_EQ(conversion.run.status, 0);
  std::string expected;
  // 128 lines are the two sectors before the failure. The blank after each letter is the other
  // half of its pair.
  for (int i = 0; i < 128; ++i) expected += i < 64 ? "A \r\n" : "B \r\n";
  EXPECT_BYTES_EQ(expected, conversion.file);
  EXPECT_NE(conversion.run.out.find(crlf(progress_and_end("CUT", "CUT.TXT") + cut_short)), std::string::npos);
}

TEST(Convert, MissingCodeTableEndsWithStatusTwoAndNoFile) {
  Workspace workspace;
  const auto conversion = convert(workspace, small_floppy().d88(), 1, "x.txt", "x.txt", false);
  EXPECT_EQ(conversion.run.status, 2);
  // The first line is the warning given at the start, which another test checks; what follows it
  // must be exactly this message.
  EXPECT_EQ(conversion.run.err.substr(conversion.run.err.find('\n') + 1),
            "Error No MOJITAB.FIL file: No such file or directory\r\n");
  EXPECT_EQ(conversion.file, "<missing>");
  for (const auto& entry : std::filesystem::directory_iterator(workspace.dir.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".rupotxt", 0), std::string::npos) << "a temporary file is left";
  }
}

TEST(Convert, MissingCodeTableLeavesAnExistingFileAsItWas) {
  Workspace workspace;
  workspace.put("MEMO.TXT", std::string("my old memo"));
  // The user has agreed to the replacement, and still the old file must survive: it may not be
  // emptied or removed before the table has been read.
  const auto conversion = convert(workspace, small_floppy().d88(), 2, "\nY", "MEMO.TXT", false);
  EXPECT_EQ(conversion.run.status, 2);
  EXPECT_EQ(conversion.file, "my old memo");
}

TEST(Convert, ANameThatCannotBeCreatedShowsTheMessageAndTheMenuAgain) {
  Workspace workspace;
  const auto conversion = convert(workspace, small_floppy().d88(), 2, "no/such/dir/x.txt", "no/such/dir/x.txt");
  // A name that cannot be created does not end the program: the menu comes back, and E ends it
  // with status 0.
  EXPECT_EQ(conversion.run.status, 0);
  EXPECT_BYTES_EQ(
      crlf(prompt + menu(small_floppy_names()) + question("MEMO.TXT") + cannot_open + menu(small_floppy_names())),
      conversion.run.out);
  // Why, the system says on standard error.
  EXPECT_NE(conversion.run.err.find("rupotxt: no/such/dir/x.txt: No such file or directory\r\n"), std::string::npos)
      << conversion.run.err;
}

TEST(Convert, TheCodeTableReplacesCodesAndIsReadOnce) {
  // The table is a named pipe that is written once: a second open would wait for ever.
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  ASSERT_EQ(mkfifo(workspace.path("MOJITAB.FIL").c_str(), 0644), 0);
  // Opening a FIFO for writing waits until a reader opens it, and the reader is the program
  // started below. Done in the test's own thread, this would wait before the program could start.
  std::thread writer([&] {
    int fd = -1;
    do {
      fd = open(workspace.path("MOJITAB.FIL").c_str(), O_WRONLY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      ADD_FAILURE() << "the table's writer cannot open it: " << std::strerror(errno);
      return;
    }
    // A line of the table is the replacement text, a blank and the JIS code it replaces. The
    // replacement here is two characters for one, so the text grows.
    const std::string table = shift_jis("晴天") + " " + "4032\r\n";  // 晴 is JIS 4032
    if (write(fd, table.data(), table.size()) < 0) ADD_FAILURE() << "the table's write: " << std::strerror(errno);
    close(fd);
  });
  // Two conversions in one run: the second must use the table kept from the first, as the pipe has
  // nothing more to give.
  const auto run = workspace.run({"disk.d88"}, "\n1\nfirst.txt\n1\nsecond.txt\nE\n");
  if (run.timed_out) {  // a writer still waiting for its reader is let go
    // Opened without blocking, the reading end opens at once even with no writer, and that
    // releases a writer still waiting in its own open. Without it the join below would not return.
    const int fd = open(workspace.path("MOJITAB.FIL").c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  writer.join();
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  const std::string expected = crlf(shift_jis("今日は晴天れ。\n古いフロッピー\n"));
  EXPECT_BYTES_EQ(expected, workspace.read("first.txt"));
  EXPECT_BYTES_EQ(expected, workspace.read("second.txt"));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Host, PipedOutputStaysByteExactInAUtf8Locale) {
  Workspace workspace;
  workspace.put("disk.d88", small_floppy().d88());
  const auto run = workspace.run_in_locale("C.UTF-8", {"disk.d88"}, "xE\n");
  EXPECT_EQ(run.status, 0);
  // These are the same bytes as the first test of the menu expects: the names stay Shift_JIS
  // although the locale is UTF-8.
  EXPECT_BYTES_EQ(crlf(prompt + menu(small_floppy_names())), run.out);
}

TEST(Host, FileNamesAreUtf8OnAUtf8Host) {
  fixture::Floppy floppy = small_floppy();
  // The literal is in two parts because a hexadecimal escape takes in every hexadecimal digit that
  // follows, and A and B are such digits.
  floppy.set_entry(3,
                   "\x80"
                   "AB",
                   0x0006);
  Workspace workspace;
  workspace.put("disk.d88", floppy.d88());
  workspace.put("MOJITAB.FIL", std::string());
  // Document 1 under its proposed name, document 3 under its own, then document 1 again under a
  // typed name. All three names differ, so no question about replacing a file comes between.
  const auto run = workspace.run_in_locale("C.UTF-8", {"disk.d88"}, "\n1\n\n3\n\n1\n" + shift_jis("手紙") + "\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(workspace.exists("日記.TXT"));
  // The byte 0x80 begins no Shift_JIS character, and an underscore stands for it in the file name.
  EXPECT_TRUE(workspace.exists("_AB.TXT"));
  EXPECT_TRUE(workspace.exists("手紙"));  // a piped answer is Shift_JIS like every other system byte
  // The name must not be made from the untranslated Shift_JIS bytes either.
  EXPECT_FALSE(workspace.exists(shift_jis("日記") + ".TXT"));
}

}  // namespace
}  // namespace e2e
