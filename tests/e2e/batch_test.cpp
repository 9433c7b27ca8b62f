// The list and the export of whole disks, without the dialogue.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/e2e_support.h"
#include "tests/support/real_files.h"
#include "tools/encoding.h"

namespace e2e {
namespace {

// Document 1 "日記", 2 "A B " (blanks), 4 damaged in its second sector, 6 and 7 both named "SAME".
fixture::Floppy box_floppy() {
  // The last number of each entry is where the document starts, as a count of sectors. The listing
  // shows how it maps: add 5 and count 16 sectors to a cylinder, sectors from 1. So 0x0003 is
  // cylinder 0 sector 8, 0x0009 is sector 14, and 0x0010 (16 + 5 = 21) is cylinder 1 sector 5. The
  // listed sector counts and places in the tests below rest on these numbers.
  fixture::Floppy floppy = floppy_of({{1, shift_jis("日記"), 0x0003, pairs_of("今日は晴れ。\n")},
                                      {2, "A B ", 0x0006, pairs_of("Blank  names\n")},
                                      {4, "CUT", 0x0009, lines_of("長い文書\n", 100)}});
  floppy.set_status(0, 15, 0xB0);  // the second sector of document 4
  // A slot and its text are set in two steps that must name the same start. 0x0010 lies past the
  // six sectors listed for document 4, which begin at 0x0009, so the damage at cylinder 0 sector
  // 15 touches no other document. The equal names of slots 6 and 7 are what the file name
  // collision tests and --cat by name depend on.
  floppy.set_entry(6, "SAME", 0x0010);
  floppy.write_document(0x0010, pairs_of("first!\n"));
  floppy.set_entry(7, "SAME", 0x0013);
  floppy.write_document(0x0013, pairs_of("second\n"));
  return floppy;
}

// Compares the listing of the first seven slots byte for byte, tabs included. The byte counts are
// those of the exported text with CR LF: document 1 is six characters of two bytes and a line end,
// 12 + 2 = 14. Document 4 was written with 100 lines, but one of its sectors does not read, so 75
// lines are counted.
TEST(List, OneLinePerSlot) {
  // No MOJITAB.FIL is put here: --list runs without a code table, while --export stops with status
  // 2 when it finds none.
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  const auto run = workspace.run({"--list", "box.d88"}, "");
  EXPECT_EQ(run.status, 65);  // document 4 is damaged
  std::string expected =
      " 1\t日記\tstart cylinder 0 sector 8\t3 sectors, 1 line, 14 bytes\twhole\n"
      " 2\tA B \tstart cylinder 0 sector 11\t3 sectors, 1 line, 14 bytes\twhole\n"
      " 3\t\tempty\n"
      " 4\tCUT\tstart cylinder 0 sector 14\t6 sectors, 75 lines, 813 bytes\tdamaged at cylinder 0 sector 15 (CRC "
      "error, B0h)\n"
      " 5\t\tempty\n"
      " 6\tSAME\tstart cylinder 1 sector 5\t3 sectors, 1 line, 8 bytes\twhole\n"
      " 7\tSAME\tstart cylinder 1 sector 8\t3 sectors, 1 line, 8 bytes\twhole\n";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  // The directory has 21 slots and each takes one line, empty or not. The text above covers the
  // first seven; this count covers the rest.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 21);
}

// A document is counted to its end, past every sector that does not read, as --export writes it.
TEST(List, ADocumentIsCountedToItsEndWithEveryDamage) {
  // Each line is seven characters and a line end, 16 bytes, so 400 lines make 6,400 bytes and the
  // document runs over several cylinders.
  fixture::Floppy floppy;
  floppy.set_entry(1, "LONG", 0x0003);
  fixture::Bytes text;
  for (int i = 0; i < 400; ++i) {
    const auto line = pairs_of("長い文書の一行\n");
    text.insert(text.end(), line.begin(), line.end());
  }
  floppy.write_document(0x0003, text);
  // Both damaged sectors must lie inside the document. It starts at cylinder 0 sector 8 and has
  // nine sectors on that cylinder, so cylinder 1 sector 4 is its 13th sector and sector 9 its
  // 18th, of the 28 listed. A count that stopped at the first damage would miss the second.
  floppy.set_status(1, 4, 0xB0);
  floppy.set_status(1, 9, 0xE0);
  Workspace workspace;
  workspace.put("disk.d88", floppy.d88());
  workspace.put("MOJITAB.FIL", "");
  const auto listed = workspace.run({"--list", "disk.d88"}, "");
  EXPECT_EQ(listed.status, 65);
  const auto exported = workspace.run({"--export", "out", "disk.d88"}, "");
  // Takes the sizes from the export's own report instead of fixing them here, so the test holds
  // the two commands to one answer. The report line reads "LONG.TXT: N lines, M bytes, ...": the
  // text begins after the colon and space that follow the file name, and ends at the second comma,
  // as the first one stands between lines and bytes.
  const std::size_t counts = exported.err.find(": ", exported.err.find("LONG.TXT")) + 2;
  const std::string size =
      exported.err.substr(counts, exported.err.find(',', exported.err.find(',', counts) + 1) - counts);
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n') + 1),
            " 1\tLONG\tstart cylinder 0 sector 8\t28 sectors, " + size +
                "\tdamaged at cylinder 1 sector 4 (CRC error, B0h), cylinder 1 sector 9 (no address mark, E0h)\n")
      << exported.err;
}

// With more than one disk each listing gets a heading line with the image's name, and in JSON each
// disk is one element of "disks". A disk whose slots are all empty is still listed in full, and
// the remark about it goes to standard error, apart from the listing.
TEST(List, SeveralDisksAndABlankOne) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  workspace.put("blank.d88", fixture::Floppy().d88());
  const auto run = workspace.run({"--list", "box.d88", "blank.d88"}, "");
  EXPECT_EQ(run.status, 65);
  // rfind with position 0 can match at the start alone, so comparing its result with 0 asks
  // whether the output begins with this text. The same form is used throughout these tests.
  EXPECT_EQ(run.out.rfind("box.d88:\n 1\t", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nblank.d88:\n 1\t\tempty\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "rupotxt: blank.d88: no document at all: a blank disk, or not a Rupo floppy\n");
  const auto json = workspace.run({"--list", "--json", "box.d88", "blank.d88"}, "");
  EXPECT_EQ(json.out.rfind("{\"version\": 1, \"disks\": [\n  {\"disk\": \"box.d88\", \"documents\": [", 0), 0u)
      << json.out;
  EXPECT_NE(json.out.find("]},\n  {\"disk\": \"blank.d88\", \"not_a_rupo_floppy\": \"every slot of its directory is "
                          "empty\", \"documents\": [\n  {\"number\": 1, \"empty\": true},"),
            std::string::npos)
      << json.out;
  // The last seven characters close the documents and the disk, then the list of disks and the
  // whole object.
  EXPECT_EQ(json.out.substr(json.out.size() - 7), "\n]}\n]}\n");
  workspace.put("MOJITAB.FIL", std::string());
  const auto exported = workspace.run({"--export", "out", "blank.d88"}, "");
  // Exported by itself, the blank disk gives 65 too. In the listing above that status could have
  // come from the damaged document of the other disk.
  EXPECT_EQ(exported.status, 65);
  EXPECT_EQ(exported.err.rfind("rupotxt: blank.d88: no document at all: a blank disk, or not a Rupo floppy\n", 0), 0u);
}

TEST(Export, OneDocumentToStandardOutputOrAFewIntoFiles) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto cat = workspace.run({"--cat", "box.d88", "1", "--encoding=utf-8", "--newline=lf"}, "");
  // The status speaks of the documents asked for: the floppy has a damaged document 4, but --cat
  // of document 1 ends with 0.
  EXPECT_EQ(cat.status, 0) << cat.err;
  EXPECT_EQ(cat.out, "今日は晴れ。\n");
  const auto damaged = workspace.run({"--cat", "box.d88", "4"}, "");
  EXPECT_EQ(damaged.status, 65);
  // The mark left in place of the lost sector goes through the output encoding like the text
  // around it. No --encoding is given here, so it is looked for in Shift_JIS.
  EXPECT_NE(damaged.out.find(shift_jis("〓〓 unreadable sector: cylinder 0, sector 15")), std::string::npos);
  const auto only = workspace.run({"--export", "some", "--only", "1,6-7", "box.d88"}, "");
  EXPECT_EQ(only.status, 0) << only.err;
  // "1,6-7" chooses documents 1, 6 and 7. The second SAME gets ~2 before its extension, and as the
  // damaged document is not among those chosen, the export ends with 0.
  EXPECT_TRUE(workspace.exists("some/box/SAME~2.TXT"));
  EXPECT_FALSE(workspace.exists("some/box/CUT.TXT"));
  EXPECT_NE(only.err.find("exported 3 documents (3 lines) of 1 disk; 0 documents damaged, 0 failures (a disk not "
                          "opened, a file not written)\n"),
            std::string::npos)
      << only.err;
  // By name, as typed on a UTF-8 terminal; and a report of problems only.
  const auto named = workspace.run_in_locale(
      "C.UTF-8", {"--export", "named", "--name", "日記", "--name", "CUT", "--quiet", "box.d88"}, "");
  EXPECT_EQ(named.status, 65);
  EXPECT_TRUE(workspace.exists("named/box/日記.TXT"));
  EXPECT_TRUE(workspace.exists("named/box/CUT.TXT"));
  EXPECT_FALSE(workspace.exists("named/box/SAME.TXT"));
  EXPECT_EQ(named.err.find("日記.TXT"), std::string::npos) << named.err;  // whole: not a problem, not said
  EXPECT_NE(named.err.find("4 CUT -> named/box/CUT.TXT"), std::string::npos) << named.err;
  EXPECT_NE(named.err.find("exported 2 documents"), std::string::npos) << named.err;
  // 0 and 22 fall outside the 21 slots, 3-1 runs backwards, and x and the empty text are no
  // numbers. Each is refused as wrong usage, 64, and not taken as a choice that matches nothing,
  // which gives 65.
  for (const char* wrong : {"0", "22", "3-1", "x", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(workspace.run({"--export", "x", "--only", wrong, "box.d88"}, "").status, 64);
  }
  EXPECT_EQ(workspace.run({"--cat", "box.d88"}, "").status, 64);
}

// name_bytes gives the directory's bytes in hexadecimal, so a name can be recovered even where its
// text could not be converted: 日記 is 93FA 8B4C in Shift_JIS. The sector's status is a decimal
// number here, 176, where the plain listing writes B0h.
TEST(List, Json) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  const auto run = workspace.run({"--list", "--json", "box.d88"}, "");
  EXPECT_EQ(run.status, 65);
  // One shape for one disk and for several: the shape's version, and the disks.
  EXPECT_EQ(run.out.rfind("{\"version\": 1, \"disks\": [\n  {\"disk\": \"box.d88\", \"documents\": [\n", 0), 0u);
  EXPECT_NE(run.out.find("{\"number\": 1, \"name\": \"日記\", \"name_bytes\": \"93FA8B4C\", "
                         "\"start\": {\"cylinder\": 0, \"sector\": 8}, "
                         "\"sectors\": 3, \"lines\": 1, \"bytes\": 14, \"whole\": true}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("{\"number\": 4, \"name\": \"CUT\", \"name_bytes\": \"435554\", "
                         "\"start\": {\"cylinder\": 0, \"sector\": 14}, "
                         "\"sectors\": 6, \"lines\": 75, \"bytes\": 813, \"whole\": false, \"damaged\": "
                         "{\"cylinder\": 0, \"sector\": 15, \"status\": 176}, \"damaged_sectors\": ["),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - 7), "\n]}\n]}\n");
}

// A name comes from the disk and may hold terminal control sequences, so the plain listing must
// not print the control bytes themselves. Each is shown as the Unicode picture of that control,
// U+2400 plus its code: 1Bh becomes U+241B (E2 90 9B in UTF-8) and 07h becomes U+2407.
TEST(List, NamesWithControlBytesAreShownInert) {
  fixture::Floppy floppy;
  floppy.set_entry(1, "\x1b]0;x\a", 0x0003);
  floppy.set_entry(2, "\x1b[2J\r\b", 0x0003);
  // A byte that begins a pair and has no second byte becomes U+FFFD, EF BF BD in UTF-8. In JSON
  // its name_bytes still say 4193, so the original is not lost.
  floppy.set_entry(3, "A\x93", 0x0003);  // a lead byte whose trail is missing
  Workspace workspace;
  workspace.put("evil.d88", floppy.d88());
  const auto run = workspace.run({"--list", "evil.d88"}, "");
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_NE(run.out.find(" 1\t\xE2\x90\x9B]0;x\xE2\x90\x87\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 2\t\xE2\x90\x9B[2J\xE2\x90\x8D\xE2\x90\x88\t"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 3\tA\xEF\xBF\xBD\t"), std::string::npos) << run.out;
  // JSON: the names as text (their controls escaped as JSON escapes them) and as bytes; valid UTF-8 throughout.
  workspace.put("\xff\x1b.d88", floppy.d88());
  const auto json = workspace.run({"--list", "--json", "\xff\x1b.d88"}, "");
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(json.out.rfind("{\"version\": 1, \"disks\": [\n  {\"disk\": \"\xEF\xBF\xBD\\u001b.d88\"", 0), 0u)
      << json.out;
  EXPECT_NE(json.out.find("\"name\": \"\\u001b]0;x\\u0007\", \"name_bytes\": \"1B5D303B7807\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"name\": \"A\xEF\xBF\xBD\", \"name_bytes\": \"4193\""), std::string::npos) << json.out;
}

// A file already in the folder is never overwritten: the two documents named SAME go round it to
// SAME~2 and SAME~3. The second disk has a folder of its own, so its numbering starts afresh with
// SAME.TXT and SAME~2.TXT.
TEST(Export, TwoDisksACollisionAndAnExistingFileLeftAlone) {
  Workspace workspace;
  workspace.put("box1.d88", box_floppy().d88());
  workspace.put("box2.img", box_floppy().raw());
  workspace.put("MOJITAB.FIL", std::string());
  // mkdir makes one level at a time, so the parent comes first. The folder box1 made here holds no
  // rupotxt.json, and the export still uses it; a folder with the record of another floppy is
  // passed over for box~2, as the ExportRecord test shows.
  mkdir(workspace.path("out").c_str(), 0755);
  mkdir(workspace.path("out/box1").c_str(), 0755);
  workspace.put("out/box1/SAME.TXT", std::string("keep me"));
  const auto run = workspace.run_in_locale("C.UTF-8", {"--export", "out", "--verbose", "box1.d88", "box2.img"}, "");
  EXPECT_EQ(run.status, 65) << run.err;  // document 4 of each disk is damaged
  EXPECT_EQ(workspace.read("out/box1/SAME.TXT"), "keep me");
  EXPECT_EQ(workspace.read("out/box1/SAME~2.TXT"), "first!\r\n");
  EXPECT_EQ(workspace.read("out/box1/SAME~3.TXT"), "second\r\n");
  EXPECT_EQ(workspace.read("out/box2/SAME.TXT"), "first!\r\n");
  EXPECT_EQ(workspace.read("out/box2/SAME~2.TXT"), "second\r\n");
  EXPECT_EQ(workspace.read("out/box2/日記.TXT"), crlf(shift_jis("今日は晴れ。\n")));
  // The blank at the end of the name "A B " is part of the file name, so it stands before the
  // extension.
  EXPECT_EQ(workspace.read("out/box2/A B .TXT"), "Blank  names\r\n");
  EXPECT_FALSE(workspace.exists("out/box1/.TXT"));  // empty slots that start on the directory
  EXPECT_NE(run.err.find("box1.d88: 1 日記 -> out/box1/日記.TXT: 1 line, 14 bytes\n"), std::string::npos);
  EXPECT_NE(run.err.find("box1.d88: 4 CUT -> out/box1/CUT.TXT: "), std::string::npos);
  EXPECT_NE(run.err.find(", 1 unreadable sector marked (the first damaged at cylinder 0 sector 15 (CRC error, B0h))\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("box1.d88: 3 (empty slot): skipped"), std::string::npos);
  // The damaged document keeps its first sector's lines.
  std::string first_sector;
  for (int i = 0; i < 25; ++i) first_sector += crlf(shift_jis("長い文書\n"));
  EXPECT_EQ(workspace.read("out/box1/CUT.TXT").substr(0, first_sector.size()), first_sector);
}

// Exports one disk twice and converts the Shift_JIS files here, so the UTF-8 output is checked
// against an independent route and not against fixed texts alone.
TEST(Export, Utf8AndLfAreTheShiftJisOutputConverted) {
  Workspace workspace;
  fixture::Floppy floppy = box_floppy();
  // With the damage cleared both exports must end with 0, and the files hold the documents' text
  // without a mark for a lost sector.
  floppy.set_status(0, 15, 0);  // all whole
  // 0x0016 is cylinder 1 sector 11, just past the three sectors of document 7, which start at
  // sector 8.
  floppy.set_entry(8, "NEC", 0x0016);
  floppy.write_document(0x0016, fixture::jis_pair(0x2D21));  // ① in NEC's row 13
  workspace.put("box.d88", floppy.d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto sjis = workspace.run({"--export", "sjis", "box.d88"}, "");
  const auto utf8 = workspace.run({"--export", "utf8", "--encoding", "utf-8", "--newline", "lf", "box.d88"}, "");
  EXPECT_EQ(sjis.status, 0) << sjis.err;
  EXPECT_EQ(utf8.status, 0) << utf8.err;
  const std::string names[] = {"A B .TXT", "CUT.TXT", "SAME.TXT", "SAME~2.TXT", "NEC.TXT", "日記.TXT"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string converted;
    ASSERT_TRUE(tools::cp932_to_utf8(workspace.read("sjis/box/" + name), converted));
    std::string lf;
    for (char c : converted) {
      // Dropping each CR turns CR LF into LF, which is the one difference --newline lf should
      // make.
      if (c != '\r') lf += c;
    }
    EXPECT_EQ(workspace.read("utf8/box/" + name), lf);
  }
  // A fixed text for the character outside plain JIS: the loop above would also pass if both
  // exports had gone wrong in the same way.
  EXPECT_EQ(workspace.read("utf8/box/NEC.TXT"), "①");
}

TEST(Export, BytesThatDoNotConvertAreCountedAndSaid) {
  fixture::Floppy floppy;
  floppy.set_entry(1, "ODD", 0x0003);
  // Keys are stored low byte first: 41 20 is 2041h and 21 30 is 3021h, which is 亜. The first gives
  // the two bytes 80h BFh. 80h has no character and becomes U+FFFD, while BFh is a half-width
  // katakana by itself, so one byte is counted as not converted, not two.
  floppy.write_document(0x0003, fixture::Bytes{0x41, 0x20, 0x21, 0x30});  // key 2041h gives 80h BFh
  Workspace workspace;
  workspace.put("odd.d88", floppy.d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"--export", "out", "--encoding", "utf-8", "odd.d88"}, "");
  // Every sector read well, yet the status is 65: a byte lost in the conversion counts as damage
  // to the result.
  EXPECT_EQ(run.status, 65);
  EXPECT_EQ(workspace.read("out/odd/ODD.TXT"),
            "\xEF\xBF\xBD"
            "ｿ"
            "亜");
  EXPECT_NE(run.err.find("1 bytes not converted (U+FFFD)"), std::string::npos) << run.err;
}

TEST(Export, TheSameBytesAsTheDialogue) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  // The table line is a replacement and a JIS code. 4032 is 晴, so that one character becomes 晴天
  // and the れ after it stays, which gives 今日は晴天れ。
  workspace.put("MOJITAB.FIL", shift_jis("晴天") + " 4032\n");
  // The dialogue stops at a damaged sector, as the export does when asked to.
  const auto batch = workspace.run({"--export", "out", "--stop-at-damage", "box.d88"}, "");
  // The input is one line for each answer: an empty one, then a document's number and its file
  // name, twice, then E to leave. The dialogue ends with 0 even though document 4 is damaged.
  const auto dialogue = workspace.run({"box.d88"}, "\n1\nd1.txt\n4\nd4.txt\nE\n");
  EXPECT_EQ(dialogue.status, 0);
  EXPECT_EQ(workspace.read("out/box/日記.TXT"), workspace.read("d1.txt"));
  // The fixed text shows that the table was applied. The comparison of the two files alone would
  // pass if both had ignored it.
  EXPECT_EQ(workspace.read("d1.txt"), crlf(shift_jis("今日は晴天れ。\n")));
  EXPECT_EQ(workspace.read("out/box/CUT.TXT"), workspace.read("d4.txt"));
}

TEST(Export, AnotherTableAndAMissingOne) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  workspace.put("my-table.txt", shift_jis("曇") + " 4032\n");
  // There is no MOJITAB.FIL in this workspace, so the export succeeds with the table that --table
  // names. Its 65 comes from the damaged document 4.
  const auto with_table = workspace.run({"--export", "out", "--table", "my-table.txt", "box.d88"}, "");
  EXPECT_EQ(workspace.read("out/box/日記.TXT"), crlf(shift_jis("今日は曇れ。\n")));
  EXPECT_EQ(with_table.status, 65);
  const auto missing = workspace.run({"--export", "out2", "box.d88"}, "");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "Error No MOJITAB.FIL file: No such file or directory\r\n");
  // The table is read before anything is written: when it is missing, not even the output folder
  // is made.
  EXPECT_FALSE(workspace.exists("out2"));
}

// The statuses follow the sysexits convention: 64 wrong usage, 65 damaged data, 66 input that
// cannot be opened, 73 output that cannot be made.
TEST(Export, ExitStatuses) {
  Workspace workspace;
  fixture::Floppy whole = box_floppy();
  whole.set_status(0, 15, 0);
  workspace.put("whole.d88", whole.d88());
  workspace.put("damaged.d88", box_floppy().d88());
  workspace.put("text.txt", std::string("not a disk\n"));
  workspace.put("MOJITAB.FIL", std::string());
  // A plain file where a folder is needed: a-file/sub cannot be made under it, for root as well,
  // so this case does not depend on permissions.
  workspace.put("a-file", std::string("x"));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  // Each export has an output folder of its own, so files left by one case do not change the names
  // or the outcome of the next. The image that cannot be opened comes before the sound one, so
  // that stopping at the first failure would show in the check after the loop.
  const Case cases[] = {
      {"all whole", {"--export", "o1", "whole.d88"}, 0},
      {"a damaged document", {"--export", "o2", "whole.d88", "damaged.d88"}, 65},
      {"a disk that cannot be opened, the others still exported", {"--export", "o3", "text.txt", "whole.d88"}, 66},
      {"a folder that cannot be made", {"--export", "a-file/sub", "whole.d88"}, 73},
      {"--list of a whole disk", {"--list", "whole.d88"}, 0},
      {"--list of no disk", {"--list", "text.txt"}, 66},
      {"--export without disks", {"--export", "o4"}, 64},
      {"--json with --cat", {"--cat", "--json", "whole.d88", "1"}, 64},
      {"a bad encoding", {"--export", "o6", "--encoding", "latin1", "whole.d88"}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = workspace.run(c.arguments, "");
    EXPECT_EQ(run.status, c.status) << run.err;
  }
  EXPECT_TRUE(workspace.exists("o3/whole/日記.TXT"));
}

TEST(Export, AReadOnlyFolderIsAnOutputError) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  mkdir(workspace.path("locked").c_str(), 0555);
  // Root writes into a folder without write permission; nobody creates files in /proc.
  const std::string folder = geteuid() == 0 ? "/proc" : "locked";
  const auto run = workspace.run({"--export", folder, "box.d88"}, "");
  EXPECT_EQ(run.status, 73);
  // The disk's own folder is where it fails.
  EXPECT_NE(run.err.find("rupotxt: " + folder + "/box: "), std::string::npos) << run.err;
  // One failure is counted for the disk's folder, not one for each of its five documents. The
  // status is 73 although the floppy also has a damaged document, which alone would give 65.
  EXPECT_NE(run.err.find(", 1 failure (a disk not opened, a file not written)"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The file names follow the locale's character set; the C locale, and one
// that is not installed, are UTF-8 unless the name says another.
TEST(Locales, FileNamesFollowTheCharacterSet) {
  Workspace workspace;
  workspace.put("box.d88", box_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  const std::string utf8_name = "日記.TXT";
  const std::string shift_jis_name = shift_jis("日記") + ".TXT";
  // EUC-JP is the JIS code with the high bit set in both bytes: 日 is 467Ch, so C6h FCh, and 記 is
  // 352Dh, so B5h ADh.
  const std::string euc_jp_name = "\xC6\xFC\xB5\xAD.TXT";
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string file;
  };
  // LC_ALL goes before LC_CTYPE, and LC_CTYPE before LANG. The case that is about LANG therefore
  // empties the other two, as an empty value counts as not set and one inherited from the tester's
  // environment would otherwise win.
  std::vector<Case> cases = {
      {"C", {"LC_ALL=C"}, utf8_name},
      {"POSIX", {"LC_ALL=POSIX"}, utf8_name},
      {"a UTF-8 locale not installed", {"LC_ALL=", "LC_CTYPE=", "LANG=en_US.UTF-8"}, utf8_name},
      {"a locale not installed that names no codeset", {"LC_ALL=xx_YY"}, utf8_name},
      {"Shift_JIS by its name", {"LC_ALL=ja_JP.SJIS"}, shift_jis_name},
      {"EUC-JP by its name", {"LC_ALL=ja_JP.eucJP"}, euc_jp_name},
  };
  // An installed EUC-JP locale, where it can be made here.
  const std::string locales = workspace.path("locales");
  std::filesystem::create_directory(locales);
  const auto made = testing_support::run_program(
      "/bin/sh", {"-c", "localedef -i ja_JP -f EUC-JP '" + locales + "/ja_JP.eucJP' >/dev/null 2>&1"}, "",
      workspace.dir.path().string(), 120);
  // localedef can end with an error status for mere warnings and still write the locale, so the
  // result on disk counts as well. Where nothing was made the case is left out and the others
  // still run. LOCPATH points the C library at the folder made here, so nothing is installed on
  // the machine.
  if (made.status == 0 || std::filesystem::exists(locales + "/ja_JP.eucJP")) {
    cases.push_back({"EUC-JP installed", {"LOCPATH=" + locales, "LC_ALL=ja_JP.eucJP"}, euc_jp_name});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, so that a file written under one locale cannot pass for the file of
    // another.
    const std::string folder = "out-" + test_name(c.what);
    const auto run = testing_support::run_program(RUPOTXT_PROGRAM, {"--export", folder, "box.d88"}, "",
                                                  workspace.dir.path().string(), 60, false, c.environment);
    EXPECT_EQ(run.status, 65) << run.err;  // the box has a damaged document
    EXPECT_TRUE(workspace.exists(folder + "/box/" + c.file)) << run.err;
    EXPECT_EQ(run.err.find("not installed"), std::string::npos) << "said only on a terminal";
    // Off a terminal the report is UTF-8, the paths of the files in the locale's character set too.
    EXPECT_NE(run.err.find("box.d88: 1 日記 -> " + folder + "/box/日記.TXT: "), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The SHA-256 of a file of the workspace, as coreutils computes it.
std::string sha256_of_file(const Workspace& workspace, const std::string& name) {
  const auto run = testing_support::run_program("/usr/bin/sha256sum", {name}, "", workspace.dir.path().string());
  // sha256sum prints the sum first and then the file's name; the sum is 32 bytes, so 64
  // hexadecimal digits.
  return run.out.substr(0, 64);
}

}  // namespace

// Each disk folder holds the record of where its files came from, and the record decides who may use the folder
// again: two floppies of one image name never mix, and the same floppy again changes nothing.
TEST(ExportRecord, FloppiesOfOneNameNeverMixAndTheSameOneAgainChangesNothing) {
  // The two images share the file name box.d88 and differ in content, so they compete for the
  // folder out/box. The first export takes it and leaves its record there; the second finds the
  // record of another image and goes to out/box~2.
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  fixture::Floppy other;
  other.set_entry(1, "OTHER", 0x0003);
  other.write_document(0x0003, pairs_of("another floppy\n"));
  std::filesystem::create_directories(workspace.path("first"));
  std::filesystem::create_directories(workspace.path("second"));
  workspace.put("first/box.d88", box_floppy().d88());
  workspace.put("second/box.d88", other.d88());
  ASSERT_EQ(workspace.run({"--export", "out", "first/box.d88"}, "").status, 65);  // its document 4 is damaged
  const auto second = workspace.run({"--export", "out", "second/box.d88"}, "");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("-> out/box~2/OTHER.TXT"), std::string::npos) << second.err;
  EXPECT_FALSE(workspace.exists("out/box/OTHER.TXT"));

  const std::string record = workspace.read("out/box/rupotxt.json");
  // Every entry is made a std::string because a loop over a braced list needs one type for all of
  // them. The sums are worked out by a separate program and not copied from the record, and the
  // table's sum is among them, since another table would give other text from the same floppy.
  for (const std::string& said :
       {"\"sha256\": \"" + sha256_of_file(workspace, "first/box.d88") + "\"",
        std::string("\"path\": \"first/box.d88\""), std::string("\"format\": \"D88\""),
        std::string("\"file\": \"日記.TXT\""), std::string("\"encoding\": \"shift_jis\""),
        std::string("\"damage\": \"mark\""), std::string("{\"cylinder\": 0, \"sector\": 15, \"status\": 176}"),
        "\"sha256\": \"" + sha256_of_file(workspace, "MOJITAB.FIL") + "\""}) {
    EXPECT_NE(record.find(said), std::string::npos) << said << "\n" << record;
  }
  EXPECT_NE(workspace.read("out/box~2/rupotxt.json").find(sha256_of_file(workspace, "second/box.d88")),
            std::string::npos);

  // The first floppy again: its folder, every file as it was, the record too (its date with it).
  std::map<std::string, std::string> before;
  // The map sorts by file name, so the order in which the folder is read does not matter, and
  // comparing the two maps finds a file added, removed or changed.
  for (const auto& entry : std::filesystem::directory_iterator(workspace.path("out/box")))
    before[entry.path().filename()] = workspace.read("out/box/" + entry.path().filename().string());
  const auto third = workspace.run({"--export", "out", "--json", "first/box.d88"}, "");
  // Nothing is written anew, but the floppy still has its damaged document, so the status is the
  // same as on the first export.
  EXPECT_EQ(third.status, 65) << third.err;
  // --json gives the same record on standard output, with the sums.
  EXPECT_NE(third.out.find(record.substr(0, record.size() - 1)), std::string::npos) << third.out;
  // Five documents: slots 1, 2, 4, 6 and 7.
  EXPECT_NE(third.out.find("\"summary\": {\"documents\": 5, \"lines\": "), std::string::npos) << third.out;
  std::map<std::string, std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(workspace.path("out/box")))
    after[entry.path().filename()] = workspace.read("out/box/" + entry.path().filename().string());
  EXPECT_EQ(after, before);
  // With box and box~2 both taken, a floppy not recognised as the first one would have gone to
  // box~3.
  EXPECT_FALSE(workspace.exists("out/box~3"));
}

}  // namespace e2e

namespace e2e {

// The shell's conventions and the words of a choice that finds nothing.
TEST(ShellConventions, WhatAUserOfTheShellExpects) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  // Kept in a variable because it is used twice, as the file and as standard input. The input
  // string is built from the whole range of bytes, since an image holds zero bytes and a C string
  // would end at the first.
  const fixture::Bytes image = box_floppy().d88();
  workspace.put("box.d88", image);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    const char* said;    // on standard error; "" for nothing at all
    const char* listed;  // how standard output begins ("" for nothing written), when not null
  };
  const Case cases[] = {
      {"--cat of an empty slot",
       {"--cat", "box.d88", "3"},
       "",
       65,
       "rupotxt: box.d88: 3 is an empty slot: no document there\n",
       ""},
      {"--only that matches no document",
       {"--export", "out", "--only", "20", "box.d88"},
       "",
       65,
       "rupotxt: no document of the disk is one --only chose\n",
       nullptr},
      {"--name that matches no document",
       {"--export", "out", "--name", "NOPE", "box.d88"},
       "",
       65,
       "rupotxt: no document of the disk is one --name chose\n",
       nullptr},
      {"- is standard input", {"--list", "-"}, std::string(image.begin(), image.end()), 65, "", " 1\t"},
      {"an empty slot writes nothing", {"--cat", "box.d88", "5"}, "", 65, "5 is an empty slot", ""},
      {"--cat by name", {"--cat", "box.d88", "日記"}, "", 0, "", "\x8d\xa1"},
      {"--cat of a name two documents have",
       {"--cat", "box.d88", "SAME"},
       "",
       65,
       "rupotxt: box.d88: documents 6, 7 are named SAME: name it by its number\n",
       ""},
      {"--cat of a name no document has",
       {"--cat", "box.d88", "NOPE"},
       "",
       65,
       "rupotxt: box.d88: no document is named NOPE\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = workspace.run(c.arguments, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (std::string(c.said).empty()) {
      EXPECT_EQ(run.err.find("rupotxt: -:"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    if (c.listed != nullptr) {
      EXPECT_EQ(run.out.substr(0, std::string(c.listed).size()), c.listed) << run.out;
      // An empty text is the beginning of any output, so the comparison above proves nothing in
      // that case and the whole output is compared instead.
      if (std::string(c.listed).empty()) {
        EXPECT_EQ(run.out, "");
      }
    }
  }
  // A reader that closes the pipe ends the program quietly, with SIGPIPE's status, as cat ends.
  const auto piped = testing_support::run_program(
      "/bin/bash", {"-c", std::string("set -o pipefail; '") + RUPOTXT_PROGRAM + "' --map --json box.d88 | head -c 10"},
      "", workspace.dir.path().string());
  // 141 is 128 + 13, the shell's status for a program ended by SIGPIPE. Without pipefail the shell
  // would return the status of head, 0. The signal comes when the program still has output to
  // write after head has taken its 10 bytes and gone.
  EXPECT_EQ(piped.status, 141);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.size(), 10u);
}

}  // namespace e2e

namespace e2e {

// What a code table holds that the loader takes without a word is told, with its line; the table is still used as
// it is (a long replacement cut to 7 bytes).
TEST(CodeTableChecks, WhatTheLoaderTakesSilentlyIsTold) {
  struct Case {
    const char* what;
    std::string table;
    const char* said;  // "" for nothing
  };
  const Case cases[] = {
      {"a good table", shift_jis("〓 2222\n") + "X 8140\n", ""},
      {"saved as UTF-8", "〓 2222\n",
       "rupotxt: MOJITAB.FIL is UTF-8 text, not Shift_JIS: it is read as UTF-8, and its replacements go into the "
       "files in Shift_JIS\r\n"},
      {"a UTF-8 replacement of 9 bytes is 6 in Shift_JIS", "日本語 2222\n",
       "rupotxt: MOJITAB.FIL is UTF-8 text, not Shift_JIS: it is read as UTF-8, and its replacements go into the "
       "files in Shift_JIS\r\n"},
      {"comment lines", "# Each line: a text, then a code.\n# They are the text \"#\" with a code no key has.\n   #\n",
       ""},
      {"a replacement of 9 bytes", "ABCDEFGHI 2222\n",
       "rupotxt: MOJITAB.FIL: line 1: the replacement is 9 bytes long: only its first 7 (its whole characters) are "
       "written\n"},
      {"a line without a code", "X 8140\nY\n\nZ 8141\n",
       "rupotxt: MOJITAB.FIL: line 2 does not parse (a replacement and a code in hexadecimal, \"text 8140\"): it "
       "takes a slot and replaces nothing\nrupotxt: MOJITAB.FIL: line 3 does not parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new workspace for each case, so that no table or output is left over from the case before.
    Workspace workspace;
    workspace.put("MOJITAB.FIL", c.table);
    workspace.put("box.d88", box_floppy().d88());
    const auto run = workspace.run({"--cat", "box.d88", "1"}, "");
    // A remark about the table is not a failure: the document is still written and the status
    // stays 0.
    EXPECT_EQ(run.status, 0) << run.err;
    if (std::string(c.said).empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
    }
  }
}

// The example table that "make run", the package and the Windows zip give the user is taken without a word.
TEST(CodeTableChecks, TheExampleTableIsTakenSilently) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", testing_support::file_bytes(RUPOTXT_SAMPLE_TABLE));
  workspace.put("box.d88", box_floppy().d88());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--cat", "box.d88", "1"},
        std::vector<std::string>{"--export", "out", "--only", "1", "box.d88"}}) {
    SCOPED_TRACE(arguments[0]);
    const auto run = workspace.run(arguments, "");
    EXPECT_EQ(run.status, 0) << run.err;
    // The table's name is searched for, instead of asking for an empty standard error, because
    // --export writes its report there.
    EXPECT_EQ(run.err.find("MOJITAB.FIL"), std::string::npos) << run.err;
  }
}

// A table is read in the encoding its bytes are in: Shift_JIS as always, UTF-8 when they are that and not
// Shift_JIS; bytes that read both ways are Shift_JIS.
TEST(CodeTableChecks, AUtf8TableIsReadAsUtf8) {
  const std::string note = "MOJITAB.FIL is UTF-8 text, not Shift_JIS";
  const std::string both = "\xE3\x81\x81\xE3\x81\x81";  // "ぁぁ" in UTF-8, three pairs in Shift_JIS
  struct Case {
    const char* what;
    std::string table;
    std::string day;  // what stands for 日 (467C) in document 1
    bool noted;
  };
  const Case cases[] = {
      {"Shift_JIS", shift_jis("(株) 467C\n"), shift_jis("(株)"), false},
      {"UTF-8", "(株) 467C\n", shift_jis("(株)"), true},
      {"UTF-8 with CR LF and a comment", "# from a UTF-8 editor\r\n(株) 467C\r\n", shift_jis("(株)"), true},
      {"both", both + " 467C\n", both, false},
      {"ASCII", "(K) 467C\n", "(K)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace workspace;
    workspace.put("MOJITAB.FIL", c.table);
    workspace.put("box.d88", box_floppy().d88());
    const auto run = workspace.run({"--cat", "box.d88", "1"}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    // Document 1 is 今日は晴れ。, so the replacement stands in place of its second character and the
    // rest is unchanged. The output is Shift_JIS in every case, also when the table was UTF-8.
    EXPECT_EQ(run.out, shift_jis("今") + c.day + shift_jis("は晴れ。") + "\r\n");
    // Compares the presence of the note with what the case expects, so a note too many fails as
    // well as one that is missing. A table of plain ASCII reads the same both ways and must give
    // none.
    EXPECT_EQ(run.err.find(note) != std::string::npos, c.noted) << run.err;
  }
}

}  // namespace e2e
