// A floppy in a Greaseweazle board's drive, end to end: the program against
// the board simulator on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/support/board_process.h"

namespace e2e {
namespace {

// Documents near the start and far out, so that the whole disk matters.
fixture::Floppy board_floppy() {
  return floppy_of({{1, shift_jis("日記"), 0x0003, pairs_of("今日は晴れ。\n古いフロッピー\n")},
                    {2, "MEMO", 0x0006, pairs_of("Rupo 2 ABC\n")},
                    {3, "FAR", 0x04B0, pairs_of("最後のシリンダ\n")}});
}

// The simulated board with the floppy in its drive, as "board" in the workspace.
class SimulatedBoard {
 public:
  SimulatedBoard(const Workspace& workspace, const std::vector<std::string>& options,
                 const fixture::Floppy& floppy = board_floppy())
      : workspace_(workspace), process_(with_floppy(workspace, floppy), with_jitter(options)) {}
  // The program run while the board works: only a program and a board that both do nothing for a minute are
  // taken to hang.
  testing_support::ProgramRun run(const std::vector<std::string>& arguments, const std::string& input) const {
    return workspace_.run_while(process_.work_done(), arguments, input);
  }
  bool wait_for_log(const std::function<bool(const std::string& log)>& shown) const {
    return process_.wait_for_log(shown);
  }
  std::function<std::size_t()> work_done() const { return process_.work_done(); }
  std::string stop() { return process_.stop(); }

 private:
  static std::filesystem::path with_floppy(const Workspace& workspace, const fixture::Floppy& floppy) {
    workspace.put("floppy.img", floppy.raw());
    return workspace.dir.path();
  }
  // Flux as a real drive's, never exact.
  static std::vector<std::string> with_jitter(std::vector<std::string> options) {
    options.insert(options.begin(), {"--jitter", "80"});
    return options;
  }
  const Workspace& workspace_;
  testing_support::BoardProcess process_;
};

// The documents' files of a folder and their bytes (the record of where they came from differs by source).
std::map<std::string, std::string> files_of(const Workspace& workspace, const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.path(folder))) {
    if (entry.is_regular_file() && entry.path().filename() != "rupotxt.json")
      files[entry.path().filename().string()] =
          workspace.read(std::filesystem::relative(entry.path(), workspace.dir.path()).string());
  }
  return files;
}

// The capture files the read kept, by their extension.
std::map<std::string, std::string> kept_files(const Workspace& workspace) {
  std::map<std::string, std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(workspace.dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("rupo-", 0) == 0) kept[entry.path().extension().string()] = name;
  }
  return kept;
}

bool ends_with_the_drive_stopped(const std::string& log) {
  return log.find("Motor 0 off\nDeselect\nend: motor off, deselected\n") != std::string::npos;
}

// How many times the log has the line.
int count_of(const std::string& log, const std::string& line) {
  int count = 0;
  for (std::size_t at = log.find(line + "\n"); at != std::string::npos; at = log.find(line + "\n", at + 1)) {
    if (at == 0 || log[at - 1] == '\n') ++count;
  }
  return count;
}

// Retries go only where a document needs them, and a sector that never reads is given up, and said, after two
// retries that brought nothing: the floppy is spared. Every sector is needed when asked for. (A test each: a
// whole read of the board is long under the sanitizers.)
struct RetryCase {
  const char* what;
  const char* damaged;  // cylinder/sector, damaged on every read
  std::vector<std::string> options;
  int reads;
  int status;
  const char* given_up;
};
void PrintTo(const RetryCase& c, std::ostream* out) { *out << c.what; }

class Retries : public testing::TestWithParam<RetryCase> {};

TEST_P(Retries, GoWhereTheDocumentsNeedThem) {
  const RetryCase& c = GetParam();
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {"--damage", c.damaged});
  std::vector<std::string> arguments = {"--export", "out", "--capture", "box"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  arguments.push_back("gw:board");
  const auto exported = board.run(arguments, "");
  EXPECT_EQ(exported.status, c.status) << exported.err;
  const std::string cylinder = std::string(c.damaged).substr(0, 2);
  EXPECT_EQ(count_of(board.stop(), "ReadFlux " + cylinder + "/0"), c.reads);
  if (c.given_up != nullptr) {
    EXPECT_NE(exported.err.find(std::string("rupotxt: gw:board: given up: ") + c.given_up), std::string::npos)
        << exported.err;
  } else {
    EXPECT_EQ(exported.err.find("given up"), std::string::npos) << exported.err;
  }
  EXPECT_EQ(workspace.read("out/box/日記.TXT"), shift_jis(crlf("今日は晴れ。\n古いフロッピー\n")));
}

INSTANTIATE_TEST_SUITE_P(
    Board, Retries,
    testing::Values(
        RetryCase{"in no document", "40/3", {}, 1, 0, nullptr},
        RetryCase{"in no document, every sector asked for",
                  "40/3",
                  {"--retry-all"},
                  3,
                  0,
                  "cylinder 40 sector 3: read 3 times (2 retries), never well"},
        RetryCase{"in FAR", "75/5", {}, 3, 65, "cylinder 75 sector 5 (in FAR): read 3 times (2 retries), never well"}),
    [](const testing::TestParamInfo<RetryCase>& info) {
      std::string name = info.param.what;
      for (char& byte : name) byte = std::isalnum(static_cast<unsigned char>(byte)) ? byte : '_';
      return name;
    });

// A drive with no floppy, or a floppy without a directory, is a disk that could not be opened: no folder is made.
TEST(Board, NoFloppyIsADiskNotOpened) {
  for (const char* fault : {"--no-floppy", "--blank"}) {
    SCOPED_TRACE(fault);
    Workspace workspace;
    workspace.put("MOJITAB.FIL", std::string());
    SimulatedBoard board(workspace, {fault});
    const auto exported = board.run({"--export", "out", "--capture", "box", "gw:board"}, "");
    EXPECT_EQ(exported.status, 66) << exported.err;
    EXPECT_FALSE(workspace.exists("out")) << exported.err;
    EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
  }
}

TEST(Board, TheDialogueConvertsAsFromTheImage) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {});
  const auto from_board = board.run({"gw:board"}, "\n1\nboard.txt\n3\nfar.txt\nE\n");
  const std::string log = board.stop();
  Workspace image_workspace;
  image_workspace.put("MOJITAB.FIL", std::string());
  image_workspace.put("disk.img", board_floppy().raw());
  const auto from_image = image_workspace.run({"disk.img"}, "\n1\nboard.txt\n3\nfar.txt\nE\n");
  EXPECT_EQ(from_board.status, 0) << from_board.err;
  EXPECT_BYTES_EQ(from_image.out, from_board.out);
  for (const char* file : {"board.txt", "far.txt"}) EXPECT_EQ(workspace.read(file), image_workspace.read(file));
  EXPECT_EQ(workspace.read("far.txt"), shift_jis(crlf("最後のシリンダ\n")));
  const auto kept = kept_files(workspace);
  ASSERT_EQ(kept.size(), 3u) << from_board.err;
  const std::string base = kept.at(".scp").substr(0, kept.at(".scp").size() - 4);
  const std::string summary = "rupotxt: gw:board: read 77 cylinders, every sector read well";
  const std::string kept_line = "rupotxt: kept: the flux in " + base + ".scp, the sectors in " + base +
                                ".imd (each converts again as a DISK), the read's log in " + base + ".log";
  // Said as the read ends, and again once the menu that clears the screen is drawn.
  EXPECT_EQ(from_board.err, summary + "\n" + kept_line + "\n" + summary + "\r\n" + kept_line + "\r\n");
  // The log beside the capture: a line a track, then the summary.
  const std::string read_log = workspace.read(base + ".log");
  EXPECT_EQ(read_log.rfind("cylinder 0 head 0: 16 of 16 sectors read well, 0 retries\n", 0), 0u) << read_log;
  EXPECT_NE(read_log.find("\ncylinder 76 head 0: 16 of 16 sectors read well, 0 retries\n"), std::string::npos);
  EXPECT_EQ(std::count(read_log.begin(), read_log.end(), '\n'), 77 + 1) << read_log;
  EXPECT_EQ(read_log.substr(read_log.rfind("gw:board: read")), "gw:board: read 77 cylinders, every sector read well\n");
  EXPECT_TRUE(ends_with_the_drive_stopped(log)) << log;
  // Each track turned under the head once: one read, one seek, for each cylinder.
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    const std::string read = "ReadFlux " + std::to_string(cylinder) + "/0\n";
    EXPECT_EQ(log.find(read), log.rfind(read)) << cylinder;
  }
}

TEST(Board, ExportGivesTheImagesFilesAndSoDoWhatTheReadKept) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("disk.img", board_floppy().raw());
  const auto reference = workspace.run({"--export", "reference", "disk.img"}, "");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const auto expected = files_of(workspace, "reference");
  ASSERT_EQ(expected.size(), 3u);
  {
    SimulatedBoard board(workspace, {"--rpm", "360"});
    const auto exported = board.run({"--export", "from-board", "gw:board"}, "");
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(files_of(workspace, "from-board"), expected);
    EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
  }
  const auto kept = kept_files(workspace);
  ASSERT_EQ(kept.size(), 3u);
  for (const auto& [extension, file] : kept) {
    SCOPED_TRACE(file);
    const auto again = workspace.run({"--export", "again" + extension, file}, "");
    if (extension == ".log") {  // the read's log, beside the images, is no disk: a glob of them all finds no disk in it
      EXPECT_EQ(again.status, 66);
      EXPECT_NE(again.err.find("not a floppy image in a format this program reads"), std::string::npos) << again.err;
      continue;
    }
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(files_of(workspace, "again" + extension), expected);
  }
}

// A floppy written by a drive whose head stood a cylinder further in: track 0 holds nothing, track 1 cylinder 0's
// IDs. The read finds it there, reads every cylinder from the track after its own, and says so; the export, the
// sectors kept and the flux kept give what the same floppy written straight gives, byte for byte.
TEST(Board, AFloppyWrittenOneCylinderOffIsReadWhereItsIdsAre) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("disk.img", board_floppy().raw());
  const auto reference = workspace.run({"--export", "reference", "disk.img"}, "");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const auto expected = files_of(workspace, "reference");
  ASSERT_EQ(expected.size(), 3u);
  std::string log;
  {
    SimulatedBoard board(workspace, {"--cylinder-offset", "1"});
    const auto exported = board.run({"--export", "from-board", "--capture", "box", "gw:board"}, "");
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(files_of(workspace, "from-board"), expected);
    EXPECT_NE(exported.err.find("rupotxt: gw:board: the floppy was written one cylinder off: each cylinder's IDs are "
                                "on the track after its own, and it was read there\n"
                                "rupotxt: gw:board: read 77 cylinders, every sector read well\n"),
              std::string::npos)
        << exported.err;
    log = board.stop();
  }
  EXPECT_TRUE(ends_with_the_drive_stopped(log)) << log;
  // Track 0 once, to find nothing there; then each cylinder once, on the track after its own.
  for (int track = 0; track <= 77; ++track)
    EXPECT_EQ(count_of(log, "ReadFlux " + std::to_string(track) + "/0"), 1) << track;
  EXPECT_EQ(log.find("ReadFlux 78/0"), std::string::npos);
  for (const char* kept : {"box.imd", "box.scp"}) {
    SCOPED_TRACE(kept);
    const std::string folder = std::string("again-") + (kept + 4);
    const auto again = workspace.run({"--export", folder, kept}, "");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(files_of(workspace, folder), expected);
  }
  const auto flux_note = workspace.run({"--list", "box.scp"}, "");
  EXPECT_NE(flux_note.err.find("; the IDs of 77 tracks name the cylinder before their own: the floppy was written "
                               "one cylinder off, and its sectors are taken where their IDs say; every sector read\n"),
            std::string::npos)
      << flux_note.err;
}

// A floppy written straight whose cylinder 0 holds no ID: track 1 is looked at, and left as cylinder 1's; the read
// ends as on any floppy without a directory.
TEST(Board, ATrack0WithoutIdsIsNoFloppyWrittenOff) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::vector<std::string> cylinder_0_unformatted;
  for (int record = 1; record <= 16; ++record) {
    cylinder_0_unformatted.insert(cylinder_0_unformatted.end(), {"--damage", "0/" + std::to_string(record) + ":no_id"});
  }
  SimulatedBoard straight(workspace, cylinder_0_unformatted);
  const auto refused = straight.run({"--export", "unformatted", "--capture", "blank-0", "gw:board"}, "");
  EXPECT_EQ(refused.status, 66) << refused.err;
  EXPECT_NE(refused.err.find("rupotxt: gw:board: no sector read on cylinder 0"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("cylinder off"), std::string::npos) << refused.err;
  const std::string straight_log = straight.stop();
  EXPECT_EQ(count_of(straight_log, "ReadFlux 0/0"), 1) << straight_log;
  EXPECT_EQ(count_of(straight_log, "ReadFlux 1/0"), 1) << straight_log;
  EXPECT_EQ(straight_log.find("ReadFlux 2/0"), std::string::npos) << straight_log;
  EXPECT_FALSE(workspace.exists("unformatted/blank-0"));
}

TEST(Board, ADamagedTrackIsReadAgain) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {"--bad-on-first-read", "0/9", "--overflow-once", "75"});
  const auto exported = board.run({"--export", "out", "--capture", "box-01", "gw:board"}, "");
  EXPECT_EQ(exported.status, 0) << exported.err;
  // The export's folder is named as the files the read is kept in.
  EXPECT_EQ(workspace.read("out/box-01/日記.TXT"), shift_jis(crlf("今日は晴れ。\n古いフロッピー\n")));
  EXPECT_NE(
      exported.err.find("rupotxt: gw:board: read 77 cylinders, every sector read well, after 2 retries of 2 tracks\n"),
      std::string::npos)
      << exported.err;
  EXPECT_TRUE(workspace.exists("box-01.scp") && workspace.exists("box-01.imd"));
  // The log tells which track took the retries.
  const std::string read_log = workspace.read("box-01.log");
  EXPECT_NE(read_log.find("cylinder 0 head 0: 16 of 16 sectors read well, 1 retry\n"), std::string::npos) << read_log;
  EXPECT_NE(read_log.find("cylinder 75 head 0: 16 of 16 sectors read well, 1 retry\n"), std::string::npos) << read_log;
  EXPECT_NE(read_log.find("\ngw:board: read 77 cylinders, every sector read well, after 2 retries of 2 tracks\n"),
            std::string::npos)
      << read_log;
  EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
}

// A board's read reported: its page named as the files the read is kept in, its damage and its flux drawn.
TEST(Board, AReadIsReportedAsItWasRead) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {"--damage", "0/9:no_data"});
  const auto reported = board.run({"--report", "rep", "--capture", "box-01", "--retries", "1", "gw:board"}, "");
  EXPECT_EQ(reported.status, 65) << reported.err;
  EXPECT_NE(reported.err.find("rupotxt: gw:board: damaged -> rep/box-01.html"), std::string::npos) << reported.err;
  const std::string page = workspace.read("rep/box-01.html");
  EXPECT_NE(page.find("cylinder 0, sector 9: lost"), std::string::npos);
  EXPECT_NE(page.find("A turn took"), std::string::npos);  // the board's flux, turn by turn
  EXPECT_NE(workspace.read("rep/index.html").find("href=\"box-01.html\""), std::string::npos);
  EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
}

// What is read is kept before anything else: a capture that cannot be kept is refused before the drive turns, and
// one that fails later keeps what it can and fails the run.
TEST(Board, TheCaptureIsKeptOrTheReadRefused) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  {
    SimulatedBoard board(workspace, {});
    const auto refused = board.run({"--export", "out", "--capture", "nosuch/box-01", "gw:board"}, "");
    EXPECT_EQ(refused.status, 66);
    EXPECT_EQ(refused.err,
              "rupotxt: gw:board: the capture cannot be kept in nosuch: No such file or directory (name a "
              "folder that is there and can be written, with --capture)\n"
              "exported 0 documents (0 lines) of 0 disks; 0 documents damaged, 1 failure (a disk not "
              "opened, a file not written)\n");
    EXPECT_EQ(board.stop().find("Motor 0 on"), std::string::npos) << "the floppy never turned";
  }
  SimulatedBoard board(workspace, {});
  // The flux, megabytes, is past the size a file may have; the sectors' file, a few hundred kilobytes, is not.
  const auto limited = workspace.run_limited({{RLIMIT_FSIZE, 1024 * 1024}},
                                             {"--export", "out", "--capture", "box-02", "gw:board"}, board.work_done());
  EXPECT_EQ(limited.status, 73) << limited.err;
  EXPECT_NE(limited.err.find("rupotxt: the flux cannot be kept in box-02.scp: File too large; the sectors are kept "
                             "in box-02.imd, the read's log in box-02.log\n"),
            std::string::npos)
      << limited.err;
  EXPECT_FALSE(workspace.exists("box-02.scp"));
  EXPECT_NE(limited.err.find("0 documents damaged, 1 failure (a disk not opened, a file not written)\n"),
            std::string::npos)
      << limited.err;  // the capture lost is a file not written
  EXPECT_EQ(workspace.read("out/box-02/MEMO.TXT"), crlf("Rupo 2 ABC\n"));
  const auto again = workspace.run({"--list", "box-02.imd"}, "");
  EXPECT_NE(again.out.find("MEMO"), std::string::npos) << again.err;
  for (const auto& entry : std::filesystem::directory_iterator(workspace.dir.path())) {
    EXPECT_NE(entry.path().filename().string().rfind(".rupotxt", 0), 0u) << "no hidden part of a file is left";
  }
  EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
}

// Bytes after the end of each flux stream are said for what they are, left out, and the read goes on: the disk is
// never taken for one on which no sector reads, nor the board for one that does not answer.
TEST(Board, BytesAfterTheEndOfAStreamAreSaidAndLeftOut) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {"--trailing-bytes", "2"});
  const auto exported = board.run({"--export", "out", "--capture", "box", "gw:board"}, "");
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(exported.err.find("rupotxt: gw:board: the board sent 154 bytes after the end of 77 flux streams, with "
                              "it: left out of the capture\n"),
            std::string::npos)
      << exported.err;
  EXPECT_EQ(workspace.read("out/box/MEMO.TXT"), crlf("Rupo 2 ABC\n"));
  EXPECT_EQ(exported.err.find("no sector reads at all"), std::string::npos) << exported.err;
  EXPECT_EQ(exported.err.find("in time"), std::string::npos) << exported.err;
  const std::string log = board.stop();
  EXPECT_TRUE(ends_with_the_drive_stopped(log)) << log;
}

TEST(Board, AHostileBoardIsRefusedAndItsDriveStopped) {
  Workspace workspace;
  SimulatedBoard board(workspace, {"--sample-hz", "1000000", "--long-gaps"});
  const auto listed = board.run({"--list", "gw:board"}, "");
  EXPECT_NE(
      listed.err.find("rupotxt: gw:board: at cylinder 0: the board's flux stream is garbled (a gap in the flux of "
                      "more than two turns)\n"),
      std::string::npos)
      << listed.err;
  // The read was broken off before any sector: cut short, not a disk on which no sector reads.
  EXPECT_EQ(listed.status, 75);
  EXPECT_NE(listed.err.find("cannot be read; the read stopped before any sector was read\n"), std::string::npos)
      << listed.err;
  EXPECT_TRUE(kept_files(workspace).empty());
  EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
}

TEST(Board, NoFloppyInTheDrive) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {"--no-floppy"});
  const auto run = board.run({"gw:board"}, "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_BYTES_EQ(crlf(prompt + no_floppy), run.out);
  EXPECT_EQ(run.err, "rupotxt: gw:board: no floppy in the drive, or the drive does not turn (02h)\n");
  EXPECT_TRUE(kept_files(workspace).empty());
  EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
}

TEST(Board, UnpluggedInTheMiddleOfTheRead) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  SimulatedBoard board(workspace, {"--unplug-at", "30"});
  const auto exported = board.run({"--export", "out", "gw:board"}, "");
  // The documents' cylinders come first, the far one's too; the read cut short fails the run all the same.
  EXPECT_EQ(exported.status, 75) << exported.err;
  EXPECT_NE(exported.err.find("rupotxt: gw:board: at cylinder 30: the board is gone (unplugged?); read 31 of 77 "
                              "cylinders, every sector read well\n"),
            std::string::npos)
      << exported.err;
  EXPECT_NE(exported.err.find("3 FAR -> "), std::string::npos) << exported.err;
  // What was read before is kept, and opens.
  const auto kept = kept_files(workspace);
  ASSERT_EQ(kept.size(), 3u);
  const std::string base = kept.at(".imd").substr(0, kept.at(".imd").size() - 4);
  EXPECT_EQ(workspace.read("out/" + base + "/MEMO.TXT"), crlf("Rupo 2 ABC\n"));
  const auto listed = workspace.run({"--list", kept.at(".imd")}, "");
  EXPECT_NE(listed.out.find("MEMO"), std::string::npos) << listed.err;
  // The flux kept says, wherever it is read, that it is not the whole floppy.
  for (const char* face : {"--list", "--map"}) {
    const auto read_again = workspace.run({face, kept.at(".scp")}, "");
    EXPECT_NE(
        read_again.err.find("the capture is incomplete: it holds 31 of the 77 cylinders, the rest was never read"),
        std::string::npos)
        << face << ": " << read_again.err;
    EXPECT_EQ(read_again.err.find("every sector read"), std::string::npos) << face << ": " << read_again.err;
  }
  EXPECT_NE(board.stop().find("unplugged"), std::string::npos);
}

TEST(Board, CtrlCStopsTheDriveAndKeepsWhatWasRead) {
  Workspace workspace;
  SimulatedBoard board(workspace, {"--slow-reads", "40"});
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(workspace.dir.path().c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    execl(RUPOTXT_PROGRAM, RUPOTXT_PROGRAM, "--list", "gw:board", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Stopped in the middle of the read: once the board has been asked for cylinder 3.
  EXPECT_TRUE(board.wait_for_log([](const std::string& log) { return log.find("ReadFlux 3/0") != std::string::npos; }));
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "a shell loop stops at Ctrl-C";
  const std::string log = board.stop();
  EXPECT_TRUE(ends_with_the_drive_stopped(log)) << log;
  EXPECT_EQ(log.find("ReadFlux 40/0"), std::string::npos) << "stopped before the end";
  const auto kept = kept_files(workspace);
  ASSERT_EQ(kept.size(), 3u);
  const auto listed = workspace.run({"--list", kept.at(".scp")}, "");
  EXPECT_NE(listed.out.find("MEMO"), std::string::npos) << listed.err;
}

// The cylinders the log has a read of.
std::set<int> cylinders_read(const std::string& log) {
  std::set<int> read;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ReadFlux ", 0) == 0) read.insert(std::atoi(line.c_str() + 9));
  }
  return read;
}

// A read stopped in the middle goes on where it stopped: the same command reads cylinder 0 again, to know the
// floppy, and then only what was not read whole; nothing read before is lost, and the export is whole.
TEST(Board, AReadStoppedGoesOnWhereItStopped) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::set<int> first_read;
  {
    SimulatedBoard board(workspace, {"--slow-reads", "20"});
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(workspace.dir.path().c_str()) != 0) _exit(127);
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
      execl(RUPOTXT_PROGRAM, RUPOTXT_PROGRAM, "--export", "out", "--capture", "box", "gw:board",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // Stopped after 30 reads of a track: the simulator logs each as the program asks for it.
    EXPECT_TRUE(board.wait_for_log([](const std::string& log) {
      int reads = 0;
      for (std::size_t at = log.find("ReadFlux"); at != std::string::npos; at = log.find("ReadFlux", at + 1)) ++reads;
      return reads >= 30;
    }));
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    first_read = cylinders_read(board.stop());
  }
  ASSERT_TRUE(workspace.exists("box.scp") && workspace.exists("box.imd"));
  ASSERT_LT(first_read.size(), 77u) << "stopped before the end";
  const std::string first_flux = workspace.read("box.scp");
  SimulatedBoard board(workspace, {});
  const auto again = board.run({"--export", "out", "--capture", "box", "gw:board"}, "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("rupotxt: gw:board: read 77 cylinders, every sector read well (with what earlier captures "
                           "read)\n"),
            std::string::npos)
      << again.err;
  int read_twice = 0;
  for (const int cylinder : cylinders_read(board.stop())) read_twice += first_read.count(cylinder) ? 1 : 0;
  EXPECT_LE(read_twice, 2) << again.err;
  EXPECT_EQ(workspace.read("box.scp"), first_flux) << "the earlier read is kept as it was";
  EXPECT_TRUE(workspace.exists("box-2.scp") && workspace.exists("box-2.imd"));
  for (const auto& [name, text] : std::map<std::string, std::string>{{"日記.TXT", "今日は晴れ。\n古いフロッピー\n"},
                                                                     {"MEMO.TXT", "Rupo 2 ABC\n"},
                                                                     {"FAR.TXT", "最後のシリンダ\n"}}) {
    EXPECT_EQ(workspace.read("out/box/" + name), shift_jis(crlf(text))) << name;
  }
  // The best of both reads is one disk: the new sectors' file.
  const auto listed = workspace.run({"--list", "box-2.imd"}, "");
  EXPECT_EQ(listed.status, 0) << listed.err;
}

// A read cut short and read again is reported as the export used it: its grid is of both reads (no cylinder of the
// first one left "not read"), and its page names the captures and the file to give --merge with a later read.
TEST(Board, AReadThatWentOnIsReportedWithTheEarlierCapture) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  const auto page_of = [&](const std::string& err) {
    const std::size_t at = err.find(" -> rep/");
    const std::size_t end = err.find(".html", at);
    return at == std::string::npos || end == std::string::npos ? std::string()
                                                               : workspace.read(err.substr(at + 4, end + 5 - at - 4));
  };
  // The grid's cells that say they were never read, each by its tooltip.
  const auto cells_not_read = [](const std::string& page) {
    int cells = 0;
    for (int cylinder = 0; cylinder < 77; ++cylinder) {
      for (int sector = 1; sector <= 16; ++sector) {
        const std::string tooltip =
            "cylinder " + std::to_string(cylinder) + ", sector " + std::to_string(sector) + ": not read";
        cells += page.find(tooltip) != std::string::npos ? 1 : 0;
      }
    }
    return cells;
  };
  {
    SimulatedBoard board(workspace, {"--unplug-at", "30"});
    const auto cut = board.run({"--report", "rep", "--capture", "box", "gw:board"}, "");
    EXPECT_EQ(cut.status, 75) << cut.err;
    const std::string page = page_of(cut.err);
    EXPECT_EQ(cells_not_read(page), (77 - 31) * 16) << "31 of 77 cylinders read";
    EXPECT_EQ(page.find("reads together"), std::string::npos) << "a single read";
  }
  SimulatedBoard board(workspace, {});
  const auto again = board.run({"--report", "rep", "--capture", "box", "gw:board"}, "");
  EXPECT_EQ(again.status, 0) << again.err;
  const std::string page = page_of(again.err);
  ASSERT_NE(page, "") << again.err;
  EXPECT_EQ(cells_not_read(page), 0) << again.err;
  EXPECT_NE(page.find("<p class=\"sources\">This grid is of 2 reads together, each sector as its best read gave it: "
                      "<code>box.scp</code>, <code>box-2.scp</code>. <code>box-2.imd</code> holds their sectors "
                      "together: to read the floppy again, give it to <code>--merge</code> with the new read.</p>"),
            std::string::npos)
      << page;
  // And that file is the floppy whole: its page, made from it alone, is of one read with every sector there.
  const auto from_the_file = workspace.run({"--report", "rep2", "box-2.imd"}, "");
  EXPECT_EQ(from_the_file.status, 0) << from_the_file.err;
}

// A capture read whole but with damage: the same command again reads only where the documents still need a sector.
TEST(Board, ACompleteCaptureIsReadAgainOnlyWhereItIsDamaged) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  {
    SimulatedBoard board(workspace, {"--damage", "75/5"});
    EXPECT_EQ(board.run({"--export", "out", "--capture", "box", "gw:board"}, "").status, 65);
  }
  SimulatedBoard board(workspace, {});
  const auto again = board.run({"--export", "out", "--capture", "box", "gw:board"}, "");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(cylinders_read(board.stop()), (std::set<int>{0, 75}));
  EXPECT_EQ(workspace.read("out/box/FAR~2.TXT"), shift_jis(crlf("最後のシリンダ\n"))) << again.err;
}

// Another floppy under the name of an earlier capture is refused, and nothing is written over or beside it.
TEST(Board, AnotherFloppyUnderTheSameNameIsRefused) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  {
    SimulatedBoard board(workspace, {});
    ASSERT_EQ(board.run({"--export", "out", "--capture", "box", "gw:board"}, "").status, 0);
  }
  fixture::Floppy other;
  other.set_entry(1, "OTHER", 0x0003);
  other.write_document(0x0003, pairs_of("another floppy\n"));
  SimulatedBoard board(workspace, {}, other);
  const auto refused = board.run({"--export", "out", "--capture", "box", "gw:board"}, "");
  EXPECT_EQ(refused.status, 66);
  EXPECT_NE(refused.err.find("rupotxt: gw:board: box.scp is the capture of another floppy (its directory differs)"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(workspace.exists("box-2.scp") || workspace.exists("box-2.imd"));
  EXPECT_FALSE(workspace.exists("out/box/OTHER.TXT"));
}

// What the board and its drive answer, for a problem report; the drive is left stopped.
TEST(Board, BoardInfoSaysWhatTheBoardAndItsDriveAnswer) {
  struct Case {
    std::vector<std::string> faults;
    const char* drive_says;
  };
  const Case cases[] = {
      {{}, "index: a turn in 200.0 ms (300 rpm)\ncylinder 0: 16 of the 16 sectors read well, at 250 kbps\n"},
      {{"--no-floppy"}, "index: ReadFlux: no floppy in the drive, or the drive does not turn (02h)\n"},
      {{"--blank"},
       "index: a turn in 200.0 ms (300 rpm)\ncylinder 0: no sector ID (a blank or unformatted floppy, "
       "or another encoding)\n"},
  };
  for (const Case& c : cases) {
    Workspace workspace;
    SimulatedBoard board(workspace, c.faults);
    const auto said = board.run({"--board-info", "gw:board"}, "");
    EXPECT_EQ(said.status, 0) << said.err;
    EXPECT_EQ(said.out,
              std::string("board: gw:board, a Greaseweazle V4 (model 4), firmware 1.6, sample clock 72.000 MHz\n"
                          "drive 0 (IBM PC bus): track 0 found\n") +
                  c.drive_says);
    EXPECT_TRUE(ends_with_the_drive_stopped(board.stop()));
  }
  Workspace workspace;
  const auto none = workspace.run({"--board-info", "gw:/nonexistent"}, "");
  EXPECT_EQ(none.status, 66);
  EXPECT_EQ(none.err, "rupotxt: gw:/nonexistent: No such file or directory\n");
}

// The simulator ends on SIGTERM even when its client stopped reading in the middle of a read (a program killed
// then): a test run that stops it never hangs.
TEST(Board, TheSimulatorEndsWhateverItsClientDid) {
  Workspace workspace;
  SimulatedBoard board(workspace, {});
  const int line = open(workspace.path("board").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  termios modes;
  tcgetattr(line, &modes);
  cfmakeraw(&modes);
  tcsetattr(line, TCSANOW, &modes);
  // Bus, drive, motor, cylinder 0, then a read of 3 turns whose megabyte of flux nobody reads.
  const std::uint8_t commands[] = {14, 3, 1, 12, 3, 0, 6, 4, 0, 1, 2, 3, 0, 7, 8, 0, 0, 0, 0, 4, 0};
  ASSERT_EQ(write(line, commands, sizeof commands), static_cast<ssize_t>(sizeof commands));
  // The simulator is in the middle of its answer once flux, past the commands' acknowledgements, has come.
  std::size_t received = 0;
  for (std::uint8_t chunk[64]; received <= 64;) {
    pollfd ready = {line, POLLIN, 0};
    ASSERT_GT(poll(&ready, 1, testing_support::hang_guard_seconds * 1000), 0) << "the simulator sent no flux";
    const ssize_t got = read(line, chunk, sizeof chunk);
    ASSERT_GT(got, 0);
    received += static_cast<std::size_t>(got);
  }
  EXPECT_EQ(board.stop().find("gwsim did not end on SIGTERM"), std::string::npos);
  close(line);
}

TEST(Board, ANameIsABoardOnlyWhenNoFileHasIt) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::filesystem::create_directory(workspace.path("gw:"));
  workspace.put("gw:/disk.img", board_floppy().raw());
  workspace.put("plain-file", std::string("not a device"));
  struct Case {
    const char* disk;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"gw:/disk.img", 0, ""},  // a file, however it is named: a glob over images never reaches a device
      {"gw:/dev/null", 66,
       "rupotxt: gw:/dev/null: not a serial device: a board is named by its serial device, "
       "gw:/dev/ttyACM0\n"},
      {"gw:plain-file", 66,
       "rupotxt: gw:plain-file: not a serial device: a board is named by its serial device, "
       "gw:/dev/ttyACM0\n"},
      {"gw:missing", 66, "rupotxt: gw:missing: No such file or directory\n"},
      {"gw:", 66, "rupotxt: gw:: Is a directory\n"},  // here a folder of that name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    const auto run = workspace.run({"--list", c.disk}, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

// A read cut short and read again is one read of the floppy in the record of its folder: "kept" names every
// capture that went into it, the earlier one first, each with the SHA-256 of the file.
TEST(Board, TheRecordOfAReadThatWentOnNamesEveryCaptureOfIt) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  {
    SimulatedBoard board(workspace, {"--unplug-at", "30"});
    EXPECT_EQ(board.run({"--export", "out", "--capture", "box", "gw:board"}, "").status, 75);
  }
  SimulatedBoard board(workspace, {});
  const auto again = board.run({"--export", "out", "--capture", "box", "gw:board"}, "");
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string record = workspace.read("out/box/rupotxt.json");
  std::string kept = "\"kept\": [";
  const char* separator = "\n  ";
  for (const auto& [file, format] :
       {std::pair<std::string, std::string>{"box.scp", "SCP"}, {"box-2.scp", "SCP"}, {"box-2.imd", "ImageDisk"}}) {
    const auto sum = testing_support::run_program("/usr/bin/sha256sum", {file}, "", workspace.dir.path().string());
    kept += separator + std::string("{\"path\": \"") + file + "\", \"format\": \"" + format +
            "\", \"size\": " + std::to_string(workspace.read(file).size()) + ", \"sha256\": \"" +
            sum.out.substr(0, 64) + "\"}";
    separator = ",\n  ";
  }
  kept += "\n]";
  EXPECT_NE(record.find(kept), std::string::npos) << kept << "\n" << record;
  // The read that went on gave the files of the first export again, with their bytes: made by its run.
  EXPECT_NE(record.find("{\"file\": \"MEMO.TXT\", \"number\": 2"), std::string::npos) << record;
  EXPECT_EQ(record.find("\"run\": 2"), std::string::npos) << record;
}

}  // namespace
}  // namespace e2e
