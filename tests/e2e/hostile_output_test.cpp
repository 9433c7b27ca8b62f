// What the list and the export write, when names, folders, signals and full
// disks are against them: no control reaches a file name, nothing is written
// outside the folder, nothing partial is left, nothing failed is called done.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// An even number of letters, so that no blank pads the last half-width pair.
std::string text_of(int document) {
  // Document 1 gives "doc 01" and a line end: six letters and, once exported with CR LF, the 8
  // bytes that a test below expects in the report.
  char text[16];
  std::snprintf(text, sizeof text, "doc %02d\n", document);
  return text;
}

// The text follows from the document's number and not from its name, so a test can tell which
// document ended up in which file.
fixture::Floppy named_floppy(const std::vector<std::pair<int, std::string>>& names) {
  fixture::Floppy floppy;
  std::uint16_t start = 0x0003;
  for (const auto& [document, name] : names) {
    floppy.set_entry(document, name, start);
    floppy.write_document(start, pairs_of(text_of(document)));
    // Each document gets three sectors: the first starts at 3, the second at 6, the third at 9.
    start = static_cast<std::uint16_t>(start + 3);
  }
  return floppy;
}

// A directory is listed in no fixed order, so the names are sorted by their bytes. Expected lists
// must be in that order too: "CON_" comes before "C：D" because a full-width sign's bytes are above
// all ASCII.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Names a USB stick takes: what FAT, exFAT and Windows shares refuse becomes its full-width form, a device's name
// gets "_", and a folder's name ends in neither a dot nor a blank. A trail byte of Shift_JIS ("ソ" is 83h 5Ch) is
// part of its character, never a backslash.
TEST(ExportNames, NamesAUsbStickTakes) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  // Without its extension the image is called "a:b.". The colon becomes full-width and the last
  // dot an underscore, which gives the folder "a：b_". The small letters of "lpt1" show that device
  // names are recognised in either case.
  workspace.put(
      "a:b..d88",
      named_floppy({{1, "A*B?"}, {2, "C:D\"<>"}, {3, "E|F\\"}, {4, "CON"}, {5, "lpt1"}, {6, shift_jis("ソ")}}).d88());
  const auto run = workspace.run({"--export", "out", "a:b..d88"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(files_in(workspace.path("out")), (std::vector<std::string>{"a：b_"}));
  const std::vector<std::string> expected = {"A＊B？.TXT", "CON_.TXT",     "C：D＂＜＞.TXT", "E｜F＼.TXT",
                                             "lpt1_.TXT",  "rupotxt.json", "ソ.TXT"};
  EXPECT_EQ(files_in(workspace.path("out/a：b_")), expected);
}

// A name is split into characters before each is made safe: a lead byte that makes no character with the byte
// after it is a bad character of its own, and each bad character keeps its place, as "_".
TEST(ExportNames, EveryCharacterKeepsItsPlace) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("disk.d88", named_floppy({{1, "\xE0<>"},
                                          {2, "\x81\x0A\xFF\xFE\x80"},
                                          {3, "\x85\x40"},  // a pair of no character: its second byte is "@"
                                          {4, "\xB1\x88"},  // a half-width kana, then a lead byte at the end
                                          {5, shift_jis("表") + "\xA0"}})
                                .d88());
  const auto run = workspace.run({"--export", "out", "disk.d88"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected = {"_＜＞.TXT", "_____.TXT", "_@.TXT", "ｱ_.TXT", "表_.TXT", "rupotxt.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_in(workspace.path("out/disk")), expected);
}

TEST(ExportNames, ControlBytesBecomeUnderscoresAndNoNameIsHidden) {
  Workspace workspace;
  // A name made of dots alone gets the document's number in front: "." in slot 3 becomes "03" +
  // "." + ".TXT", and so does not begin with a dot. The two documents called MEMO would share a
  // file, so the second gets "~2".
  workspace.put(
      "disk.d88",
      named_floppy({{1, "A\nB\rC"}, {2, ""}, {3, "."}, {4, ".."}, {5, "\x1b[2J"}, {6, ""}, {9, "MEMO"}, {10, "MEMO"}})
          .d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"--export", "out", "disk.d88"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {"02.TXT",   "03..TXT",    "04...TXT", "06.TXT",      "A_B_C.TXT",
                                             "MEMO.TXT", "MEMO~2.TXT", "_[2J.TXT", "rupotxt.json"};
  EXPECT_EQ(files_in(workspace.path("out/disk")), expected);
  // Comparing the texts ties each made-up name to its document: the number in 02.TXT is the slot,
  // and MEMO~2 is document 10, not 9.
  EXPECT_EQ(workspace.read("out/disk/02.TXT"), crlf(text_of(2)));
  EXPECT_EQ(workspace.read("out/disk/MEMO~2.TXT"), crlf(text_of(10)));
  // The report on standard error names the documents too, and an escape character in it would
  // reach the user's terminal.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST(ExportFolders, APlantedLinkOrFileIsNeverFollowedOrReplaced) {
  Workspace workspace;
  workspace.put("memo.d88", named_floppy({{1, "A"}}).d88());
  workspace.put("other.d88", named_floppy({{1, "B"}}).d88());
  workspace.put("MOJITAB.FIL", std::string());
  std::filesystem::create_directories(workspace.path("out"));
  // The link's target has to exist: if it did not, following the link would fail by itself and
  // prove nothing.
  std::filesystem::create_directories(workspace.path("victim"));
  // The target is resolved from the link's own folder, so "../victim" in out is the workspace's
  // victim.
  ASSERT_EQ(symlink("../victim", workspace.path("out/memo").c_str()), 0);
  workspace.put("out/other", std::string("a file"));
  const auto run = workspace.run({"--export", "out", "memo.d88", "other.d88"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_empty(workspace.path("victim")));
  // A name that is taken by something other than a folder is passed over, and the export goes to
  // the next free one, here with "~2".
  EXPECT_EQ(workspace.read("out/memo~2/A.TXT"), crlf(text_of(1)));
  EXPECT_EQ(workspace.read("out/other~2/B.TXT"), crlf(text_of(1)));
  EXPECT_EQ(workspace.read("out/other"), "a file");
}

TEST(ExportFolders, AFolderOfAnEarlierExportIsUsedAgainAndItsUnchangedFilesLeftAlone) {
  Workspace workspace;
  workspace.put("memo.d88", named_floppy({{1, "A"}}).d88());
  workspace.put("other.d88", named_floppy({{1, "B"}}).d88());
  workspace.put("MOJITAB.FIL", std::string());
  for (int round = 0; round < 2; ++round) {
    // The slash after the folder's name must not be doubled when paths are put together, which the
    // search for "//" checks.
    const auto run = workspace.run({"--export", "out/", "memo.d88", "other.d88"}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("//"), std::string::npos) << run.err;
    // The comparison with the round works both ways: the first round must not say "unchanged", and
    // the second must.
    EXPECT_EQ(run.err.find("memo.d88: 1 A -> out/memo/A.TXT: 1 line, 8 bytes, unchanged\n") != std::string::npos,
              round == 1)
        << run.err;
  }
  // Had the second round not recognised its own folders, memo~2 and other~2 would be here as well.
  EXPECT_EQ(files_in(workspace.path("out")), (std::vector<std::string>{"memo", "other"}));
  EXPECT_EQ(files_in(workspace.path("out/memo")), (std::vector<std::string>{"A.TXT", "rupotxt.json"}));
  // A file that is no longer what the disk gives is left too, and the new text takes the next name.
  workspace.put("out/memo/A.TXT", std::string("edited by hand"));
  const auto again = workspace.run({"--export", "out", "memo.d88", "other.d88"}, "");
  EXPECT_EQ(workspace.read("out/memo/A.TXT"), "edited by hand");
  EXPECT_EQ(workspace.read("out/memo/A~2.TXT"), crlf(text_of(1)));
}

// A signal at any moment of an export leaves whole files under their names, and nothing else.
TEST(ExportSignals, NoPartOfAFileIsLeftUnderAnyName) {
  fixture::Floppy floppy;
  // One text serves all documents, so a single size tells whether any exported file is whole. It
  // stays at least 600 bytes below the 55 sectors of 256 bytes each document gets.
  fixture::Bytes long_text;
  const fixture::Bytes line = pairs_of("長い長い文書の一行です。\n");
  while (long_text.size() + line.size() + 600 < 55u * 256) long_text.insert(long_text.end(), line.begin(), line.end());
  for (int document = 1; document <= 21; ++document) {
    // Document 1 starts at 3, document 2 at 58 and document 21 at 1103, so no text overlaps the
    // next.
    const auto start = static_cast<std::uint16_t>(3 + (document - 1) * 55);
    floppy.set_entry(document, std::string("D").append(std::to_string(document)), start);
    floppy.write_document(start, long_text);
  }
  Workspace workspace;
  std::vector<std::string> arguments = {"--export", "out"};
  // 40 disks of 21 documents make 840 files, a long enough export for a signal to arrive in the
  // middle of it.
  for (int disk = 0; disk < 40; ++disk) {
    workspace.put("disk" + std::to_string(disk) + ".d88", floppy.d88());
    arguments.push_back("disk" + std::to_string(disk) + ".d88");
  }
  workspace.put("MOJITAB.FIL", std::string());
  std::string whole;
  {
    // An export that no signal disturbs gives the size of a whole file.
    const auto reference = workspace.run({"--export", "reference", "disk0.d88"}, "");
    ASSERT_EQ(reference.status, 0) << reference.err;
    whole = workspace.read("reference/disk0/D1.TXT");
  }
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    for (int delay_ms : {20, 60, 150}) {
      SCOPED_TRACE("signal " + std::to_string(signal_number) + " after " + std::to_string(delay_ms) + " ms");
      // Files left from the round before would be found unchanged and not be written again, so
      // each round starts without the folder.
      std::filesystem::remove_all(workspace.path("out"));
      // The child is started by hand because the test needs its process number to send the signal.
      const pid_t child = fork();
      if (child == 0) {
        // The child leaves with _exit, so that it neither flushes output buffers copied from the
        // test nor runs the test's exit handlers.
        if (chdir(workspace.dir.path().c_str()) != 0) _exit(127);
        if (!freopen("/dev/null", "w", stderr)) _exit(127);
        std::vector<char*> argv = {const_cast<char*>(RUPOTXT_PROGRAM)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer. It returns only when it
        // fails, and then the child must not go on as a second copy of the test.
        argv.push_back(nullptr);
        execv(RUPOTXT_PROGRAM, argv.data());
        _exit(127);
      }
      usleep(delay_ms * 1000);
      kill(child, signal_number);
      int status = 0;
      // The folder is looked at only after the program has ended, since files could still change
      // before that. The status is not checked: a fast export may be done before the signal comes.
      waitpid(child, &status, 0);
      // An early signal can end the program before it has made the folder, which is a valid
      // outcome.
      if (!std::filesystem::exists(workspace.path("out"))) continue;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.path("out"))) {
        if (entry.is_directory()) continue;
        const std::string name = entry.path().filename();
        // The leading dot keeps the record, rupotxt.json, from being taken for a temporary file.
        EXPECT_EQ(name.rfind(".rupotxt", 0), std::string::npos) << "left behind: " << entry.path();
        // The record, too, is there whole or not at all.
        if (name == "rupotxt.json") {
          const std::string record = workspace.read(std::filesystem::relative(entry.path(), workspace.dir.path()));
          EXPECT_EQ(record.substr(record.size() - 2), "}\n") << entry.path();
          continue;
        }
        EXPECT_EQ(std::filesystem::file_size(entry.path()), whole.size()) << entry.path();
      }
    }
  }
}

// Runs the program with its standard output on /dev/full.
testing_support::ProgramRun run_into_full_disk(const Workspace& workspace, const std::string& arguments) {
  // With exec the program takes the shell's place, so the status is its own. The arguments are not
  // quoted, and the shell splits "--list --json disk.d88" into three.
  return testing_support::run_program("/bin/sh", {"-c", "exec '" RUPOTXT_PROGRAM "' " + arguments + " > /dev/full"}, "",
                                      workspace.dir.path());
}

TEST(FullDisk, WhatCouldNotBeWrittenIsSaidAndEndsWith74) {
  Workspace workspace;
  workspace.put("disk.d88", named_floppy({{1, "A"}}).d88());
  for (const char* arguments : {"--list disk.d88", "--list --json disk.d88", "--help", "--version"}) {
    SCOPED_TRACE(arguments);
    const auto run = run_into_full_disk(workspace, arguments);
    EXPECT_EQ(run.status, 74);
    // Each write to /dev/full fails for lack of space, and standard error is not redirected, so
    // the message still arrives.
    EXPECT_EQ(run.err, "rupotxt: cannot write the standard output: No space left on device\n");
  }
}

TEST(HostileTables, ATableThatNeverEndsIsReadUpToItsLastSlot) {
  Workspace workspace;
  workspace.put("disk.d88", named_floppy({{1, "A"}}).d88());
  const auto run = workspace.run({"--export", "out", "--table", "/dev/zero", "disk.d88"}, "");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(workspace.read("out/disk/A.TXT"), crlf(text_of(1)));
}

TEST(HostileTables, ErrorsNameTheTableGiven) {
  Workspace workspace;
  workspace.put("disk.d88", named_floppy({{1, "A"}}).d88());
  const auto run = workspace.run({"--export", "out", "--table", "no-such.fil", "disk.d88"}, "");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Error No no-such.fil file: No such file or directory\r\n");
  // Linux lets a folder be opened for reading and fails only at the read, so this reaches a later
  // error than the missing file, with another status.
  std::filesystem::create_directory(workspace.path("a-folder"));
  const auto folder = workspace.run({"--export", "out", "--table", "a-folder", "disk.d88"}, "");
  EXPECT_EQ(folder.status, 21);
  EXPECT_EQ(folder.err, "Error No data in a-folder: Is a directory\r\n");
}

}  // namespace
}  // namespace e2e
