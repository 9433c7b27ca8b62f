// The Windows build under Wine against the Linux program, on the same disks: rupotxt.exe copied alone into an
// empty folder lists and exports each disk with the same bytes, reports and statuses, and its dialogue converts as
// the Linux dialogue does; on a board (the simulator), each reads the floppy as the other does. Run by make
// windows, which names the build (RUPOTXT_WINDOWS_BUILD).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "tests/support/board_process.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"
#include "tools/flux_writer.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

std::string windows_build() {
  const char* build = std::getenv("RUPOTXT_WINDOWS_BUILD");
  return build == nullptr ? "" : build;
}

std::string wine() {
  for (const char* path : {"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

fixture::Floppy documents_floppy() {
  fixture::Floppy floppy;
  floppy.set_entry(1, fixture::shift_jis("日記"), 3);
  Bytes text;
  for (int line = 1; line <= 200; ++line)
    fixture::encode_text("今日の出来事、第" + std::to_string(line) + "行。\n", text);
  floppy.write_document(3, text);
  floppy.set_entry(2, "MEMO", 0x9C);
  Bytes memo;
  fixture::encode_text("Rupo の メモ\n", memo);
  floppy.write_document(0x9C, memo);
  return floppy;
}

void put(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string bytes_of(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every file under a folder, by its path in it, with its bytes.
std::map<std::string, std::string> files_under(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = bytes_of(entry.path());
  }
  return files;
}

// The export's records as compared: but for their date, which is the run's.
// Every date of a record, the export's and its runs', is the moment it ran.
void without_record_dates(std::map<std::string, std::string>& files) {
  const std::regex date("\"date\": \"[^\"]*\"");
  for (auto& [name, bytes] : files) {
    if (name.find("rupotxt.json") != std::string::npos) bytes = std::regex_replace(bytes, date, "\"date\": \"\"");
  }
}

class UnderWine : public testing::Test {
 public:
  void SetUp() override {
    if (windows_build().empty() || wine().empty()) GTEST_SKIP() << "no Windows build (make windows runs this)";
    prefix_ = fs::path(windows_build()) / "wine-prefix";
    fs::create_directories(prefix_);
    // Wine's server kept running between the runs, and its prefix made before the first: each run then starts at
    // once, and says nothing of its own.
    // Started apart from any run's pipes, which a server started by a run would hold open after it.
    wineserver_ = (fs::path(wine()).parent_path() / "wineserver").string();
    // A server still ending (the last test's, or another step's) would take the place of this one and end
    // under the runs: waited for first.
    end_wineserver();
    EXPECT_EQ(std::system((environment_line() + wineserver_ + " -p </dev/null >/dev/null 2>&1").c_str()), 0);
    // Its services too, started by the prefix's boot apart from the runs: one that a run started (SetupAPI's)
    // would hold the run's pipes open.
    ASSERT_EQ(std::system((environment_line() + wine() + " wineboot -i </dev/null >/dev/null 2>&1").c_str()), 0);
  }
  void TearDown() override {
    if (wineserver_.empty()) return;
    end_wineserver();
  }
  // Ends the prefix's server, if one runs, and waits until it has ended.
  void end_wineserver() const {
    const std::string server = environment_line() + wineserver_;
    EXPECT_EQ(
        std::system((server + " -k </dev/null >/dev/null 2>&1; " + server + " -w </dev/null >/dev/null 2>&1").c_str()),
        0);
  }
  std::string environment_line() const {
    std::string line;
    for (const std::string& setting : wine_environment()) line += setting + " ";
    return line;
  }
  // A UTF-8 locale: Wine names the files of the host in the locale's character set, Japanese names too. Its
  // Windows is an English one (code page 1252), unless a Japanese one is asked for.
  std::vector<std::string> wine_environment() const {
    if (japanese_windows_) {
      return {"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all", "LOCPATH=" + japanese_locale_folder(),
              "LC_ALL=ja_JP.UTF-8"};
    }
    return {"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all", "LC_ALL=C.UTF-8"};
  }
  // Wine's Windows is a Japanese one (code pages 932) in a Japanese locale of the host, made here from the C
  // library's sources: UTF-8 still, so that the files' names cross as they are.
  std::string japanese_locale_folder() const { return (fs::path(windows_build()) / "locales").string(); }
  void make_the_windows_japanese() {
    const std::string folder = japanese_locale_folder();
    fs::create_directories(folder);
    if (!fs::exists(fs::path(folder) / "ja_JP.UTF-8")) {
      const std::string made = "localedef -i ja_JP -f UTF-8 '" + folder + "/ja_JP.UTF-8' >/dev/null 2>&1";
      ASSERT_TRUE(std::system(made.c_str()) == 0 || fs::exists(fs::path(folder) / "ja_JP.UTF-8"))
          << "the locales package has the sources of ja_JP";
    }
    japanese_windows_ = true;
  }
  bool japanese_windows_ = false;
  // The folder's rupotxt.exe started under Wine and not waited for, to be stopped as a user stops it: its
  // standard output to nowhere, its standard error into the folder's err.txt.
  pid_t start_windows_program(const fs::path& folder, const std::vector<std::string>& arguments) const {
    std::vector<std::string> command = {wine(), "rupotxt.exe"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> environment = wine_environment();
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      if (!freopen("/dev/null", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(127);
      for (const std::string& setting : environment) putenv(strdup(setting.c_str()));
      std::vector<char*> argv;
      for (std::string& word : command) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return child;
  }
  // A run of the program in each system's own empty folder holding only the disk (and, for Windows, the .exe).
  struct Runs {
    testing_support::ProgramRun linux_run, windows_run;
    std::map<std::string, std::string> linux_files, windows_files;
  };
  Runs run_both(const std::string& disk_name, const Bytes& disk, const std::vector<std::string>& arguments,
                const std::string& input = "", bool virtual_time = false) {
    Runs runs;
    const testing_support::TempDir linux_dir, windows_dir;
    put(linux_dir.path() / disk_name, disk);
    put(windows_dir.path() / disk_name, disk);
    linux_dir.write("MOJITAB.FIL", "");
    windows_dir.write("MOJITAB.FIL", "");
    const std::string exe = virtual_time ? "rupotxt_virtual_time.exe" : "rupotxt.exe";
    fs::copy_file(fs::path(windows_build()) / exe, windows_dir.path() / "rupotxt.exe");
    runs.linux_run = testing_support::run_program(virtual_time ? RUPOTXT_PROGRAM : RUPOTXT_REAL_PROGRAM, arguments,
                                                  input, linux_dir.path().string(), 120);
    std::vector<std::string> wine_arguments = {"rupotxt.exe"};
    wine_arguments.insert(wine_arguments.end(), arguments.begin(), arguments.end());
    runs.windows_run = testing_support::run_program(wine(), wine_arguments, input, windows_dir.path().string(),
                                                    testing_support::hang_guard_seconds, false, wine_environment());
    runs.linux_files = files_under(linux_dir.path());
    runs.windows_files = files_under(windows_dir.path());
    runs.windows_files.erase("rupotxt.exe");
    return runs;
  }
  fs::path prefix_;
  std::string wineserver_;
};

struct DiskCase {
  const char* name;
  const char* file;
  Bytes bytes;
};

// The disks of the done-when: a raw image, a D88, an ImageDisk and a TeleDisk image made by dsktrans, an SCP.
std::vector<DiskCase> disks(const testing_support::TempDir& dir) {
  const fixture::Floppy floppy = documents_floppy();
  fixture::Floppy damaged = floppy;
  damaged.set_status(0, 9, 0xB0);
  // Names whose bytes are no characters, or a lead byte without its trail: both hosts name their files alike.
  fixture::Floppy badly_named = floppy;
  badly_named.set_entry(1, "\xE0<>", 3);
  badly_named.set_entry(2, "\x81\x0A\xFF\xFE\x80", 0x9C);
  std::vector<DiskCase> made = {{"raw", "disk.img", floppy.raw()},
                                {"D88", "disk.d88", floppy.d88()},
                                {"damaged D88", "hurt.d88", damaged.d88()},
                                {"D88 of a Japanese name", "日記帳.d88", floppy.d88()},
                                // Names Windows keeps for its devices, with an extension: files all the same.
                                {"raw image named NUL.img", "NUL.img", floppy.raw()},
                                {"D88 named LPT1.d88", "LPT1.d88", floppy.d88()},
                                {"D88 of names with bad characters", "names.d88", badly_named.d88()},
                                {"SCP", "disk.scp", fixture::scp(floppy, fixture::FluxOptions{})}};
  put(dir.path() / "source.imd", floppy.imd());
  for (const auto& [type, file] : {std::pair{"imd", "disk.imd"}, std::pair{"tele", "disk.td0"}}) {
    const auto converted = testing_support::run_program(
        "/usr/bin/dsktrans", {"-itype", "imd", "source.imd", file, "-otype", type}, "", dir.path().string());
    EXPECT_EQ(converted.status, 0) << converted.err;
    const std::string bytes = bytes_of(dir.path() / file);
    made.push_back({type, file, Bytes(bytes.begin(), bytes.end())});
  }
  return made;
}

// Each face that reads a disk gives, on Windows, the Linux program's output, report, status and files.
void expect_faces_as_on_linux(UnderWine& wine, const DiskCase& disk) {
  SCOPED_TRACE(disk.name);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--list", disk.file}, std::vector<std::string>{"--list", "--json", disk.file},
        std::vector<std::string>{"--export", "out", disk.file}, std::vector<std::string>{"--map", disk.file}}) {
    SCOPED_TRACE(arguments[0]);
    const UnderWine::Runs runs = wine.run_both(disk.file, disk.bytes, arguments);
    EXPECT_EQ(runs.windows_run.status, runs.linux_run.status) << runs.windows_run.err;
    EXPECT_EQ(runs.windows_run.out, runs.linux_run.out);
    EXPECT_EQ(runs.windows_run.err, runs.linux_run.err);
    // The export's files, and the record beside them but for its date.
    std::map<std::string, std::string> linux_files = runs.linux_files, windows_files = runs.windows_files;
    for (auto* files : {&linux_files, &windows_files}) without_record_dates(*files);
    EXPECT_EQ(windows_files, linux_files);
  }
}

TEST_F(UnderWine, ListAndExportGiveTheLinuxProgramsBytesAndStatuses) {
  const testing_support::TempDir dir;
  for (const DiskCase& disk : disks(dir)) expect_faces_as_on_linux(*this, disk);
}

// Windows' shells leave "*.d88" to the program, as a box of floppies is exported: the disks it matches, in the
// order of their names, as the Linux shell gives them; not a name that only its short 8.3 form matches.
TEST_F(UnderWine, ADisksWildcardsAreTheFilesTheyMatch) {
  const testing_support::TempDir linux_dir, windows_dir;
  fixture::Floppy other = documents_floppy();
  other.set_entry(2, "OTHER", 0x9C);
  for (const auto* dir : {&linux_dir, &windows_dir}) {
    put(dir->path() / "b.d88", documents_floppy().d88());
    put(dir->path() / "a.d88", other.d88());
    put(dir->path() / "日記帳.d88", documents_floppy().d88());
    put(dir->path() / "a.d88x", other.d88());
    dir->write("MOJITAB.FIL", "");
  }
  fs::copy_file(fs::path(windows_build()) / "rupotxt.exe", windows_dir.path() / "rupotxt.exe");
  const auto linux_run =
      testing_support::run_program(RUPOTXT_REAL_PROGRAM, {"--export", "out", "a.d88", "b.d88", "日記帳.d88"}, "",
                                   linux_dir.path().string(), 120, false, {"LC_ALL=C.UTF-8"});
  const auto windows_run =
      testing_support::run_program(wine(), {"rupotxt.exe", "--export", "out", "*.d88"}, "", windows_dir.path().string(),
                                   testing_support::hang_guard_seconds, false, wine_environment());
  EXPECT_EQ(windows_run.status, linux_run.status) << windows_run.err;
  EXPECT_EQ(windows_run.out, linux_run.out);
  EXPECT_EQ(windows_run.err, linux_run.err);
  std::map<std::string, std::string> linux_files = files_under(linux_dir.path() / "out"),
                                     windows_files = files_under(windows_dir.path() / "out");
  for (auto* files : {&linux_files, &windows_files}) without_record_dates(*files);
  EXPECT_EQ(windows_files, linux_files);
  EXPECT_EQ(windows_files.count("日記帳/日記.TXT"), 1u);
}

// Ctrl-C in the middle of a box's export, as Wine gives it: every file there is whole, under its name, and no
// file being written is left under its hidden name.
TEST_F(UnderWine, CtrlCInAnExportLeavesNoPartOfAFile) {
  fixture::Floppy floppy;
  Bytes long_text;
  while (long_text.size() + 600 < 55u * 256) fixture::encode_text("長い長い文書の一行です。\n", long_text);
  for (int document = 1; document <= 21; ++document) {
    const auto start = static_cast<std::uint16_t>(3 + (document - 1) * 55);
    floppy.set_entry(document, "D" + std::to_string(document), start);
    floppy.write_document(start, long_text);
  }
  const testing_support::TempDir dir;
  std::vector<std::string> arguments = {"--export", "out"};
  for (int disk = 0; disk < 40; ++disk) {
    put(dir.path() / ("disk" + std::to_string(disk) + ".d88"), floppy.d88());
    arguments.push_back("disk" + std::to_string(disk) + ".d88");
  }
  dir.write("MOJITAB.FIL", "");
  fs::copy_file(fs::path(windows_build()) / "rupotxt.exe", dir.path() / "rupotxt.exe");
  const auto reference = testing_support::run_program(RUPOTXT_REAL_PROGRAM, {"--export", "reference", "disk0.d88"}, "",
                                                      dir.path().string());
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string whole = bytes_of(dir.path() / "reference" / "disk0" / "D1.TXT");
  const auto files_in = [](const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
      if (entry->is_regular_file(error)) files.push_back(entry->path());
    return files;
  };
  // Stopped once the export is under way, at three places of it: the files written so far tell how far it is.
  for (const std::size_t written : {1u, 150u, 400u}) {
    SCOPED_TRACE("Ctrl-C after " + std::to_string(written) + " files");
    fs::remove_all(dir.path() / "out");
    const pid_t child = start_windows_program(dir.path(), arguments);
    int status = 0;
    bool ended = false;
    while (!ended && files_in(dir.path() / "out").size() < written) {
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) usleep(2000);
    }
    if (!ended) {
      kill(child, SIGINT);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 130 || WEXITSTATUS(status) == 0)) << status;
    for (const fs::path& file : files_in(dir.path() / "out")) {
      const std::string name = file.filename().string();
      EXPECT_EQ(name.rfind(".rupotxt", 0), std::string::npos) << "left behind: " << file;
      if (name == "rupotxt.json") {
        EXPECT_EQ(bytes_of(file).substr(bytes_of(file).size() - 2), "}\n") << file;
      } else if (name.rfind(".rupotxt", 0) != 0) {
        EXPECT_EQ(fs::file_size(file), whole.size()) << file;
      }
    }
  }
}

// A Windows of Japan (code page 932, as the floppies' owners have): the names of disks, documents, answers and
// captures are the program's UTF-8 and UTF-16 whatever the system's code page.
class UnderJapaneseWine : public UnderWine {
 protected:
  void SetUp() override {
    make_the_windows_japanese();
    UnderWine::SetUp();
  }
};

TEST_F(UnderJapaneseWine, NamesAreTheSameAsOnLinux) {
  fixture::Floppy damaged = documents_floppy();
  damaged.set_status(0, 9, 0xB0);
  expect_faces_as_on_linux(*this, {"D88 of a Japanese name", "日記帳.d88", documents_floppy().d88()});
  expect_faces_as_on_linux(*this, {"damaged", "壊れた.d88", damaged.d88()});
  // An answer of the dialogue in the system's Shift_JIS: a file of a Japanese name.
  const Runs runs = run_both("日記帳.d88", documents_floppy().d88(), {"日記帳.d88"},
                             "\n1\n" + fixture::shift_jis("日記.txt") + "\nE\n", true);
  EXPECT_EQ(runs.windows_run.status, runs.linux_run.status) << runs.windows_run.err;
  ASSERT_EQ(runs.linux_files.count("日記.txt"), 1u);
  EXPECT_EQ(runs.windows_files, runs.linux_files);
  EXPECT_EQ(runs.windows_run.out, runs.linux_run.out);
}

TEST_F(UnderWine, TheDialogueOnTheVirtualClockConvertsAsOnLinux) {
  const Runs runs = run_both("disk.d88", documents_floppy().d88(), {"disk.d88"}, "\n1\na.txt\n2\nb.txt\nE\n", true);
  EXPECT_EQ(runs.windows_run.status, runs.linux_run.status) << runs.windows_run.err;
  ASSERT_TRUE(runs.linux_files.count("a.txt") == 1 && runs.linux_files.count("b.txt") == 1);
  EXPECT_EQ(runs.windows_files.at("a.txt"), runs.linux_files.at("a.txt"));
  EXPECT_EQ(runs.windows_files.at("b.txt"), runs.linux_files.at("b.txt"));
  // The dialogue's own words, as the system writes them to a pipe (its Shift_JIS, with CR LF line ends).
  EXPECT_EQ(runs.windows_run.out, runs.linux_run.out);
}

// The same floppy on a board for each program: the simulator in each one's folder, which the Linux program reaches
// as gw:board and the Windows one as gw:COM5, the prefix's COM5 standing for the simulator's pseudo-terminal.
class BoardUnderWine : public UnderWine {
 protected:
  void SetUp() override {
    UnderWine::SetUp();
    if (IsSkipped()) return;
    com5_ = prefix_ / "dosdevices" / "com5";
    fs::create_directories(com5_.parent_path());
  }
  void TearDown() override {
    if (!com5_.empty()) fs::remove(com5_);
    UnderWine::TearDown();
  }
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }
  // Each program with a simulator of its own; "gw:board" in the arguments is the board. What Windows says of
  // gw:COM5 is compared as said of gw:board.
  Runs run_both_on_board(const std::vector<std::string>& board_options, const std::vector<std::string>& arguments,
                         std::vector<std::string>* logs = nullptr) {
    Runs runs;
    const testing_support::TempDir linux_dir, windows_dir;
    for (const auto* dir : {&linux_dir, &windows_dir}) {
      put(dir->path() / "floppy.img", board_floppy().raw());
      dir->write("MOJITAB.FIL", "");
    }
    fs::copy_file(fs::path(windows_build()) / "rupotxt.exe", windows_dir.path() / "rupotxt.exe");
    {
      testing_support::BoardProcess board(linux_dir.path(), board_options);
      runs.linux_run = testing_support::run_program(RUPOTXT_REAL_PROGRAM, arguments, "", linux_dir.path().string(),
                                                    testing_support::hang_guard_seconds, false, {"LC_ALL=C.UTF-8"}, {},
                                                    board.work_done());
      if (logs != nullptr) logs->push_back(board.stop());
    }
    {
      testing_support::BoardProcess board(windows_dir.path(), board_options);
      fs::remove(com5_);
      fs::create_symlink(board.device(), com5_);
      std::vector<std::string> wine_arguments = {"rupotxt.exe"};
      for (const std::string& argument : arguments) wine_arguments.push_back(replaced(argument, "gw:board", "gw:COM5"));
      runs.windows_run = testing_support::run_program(wine(), wine_arguments, "", windows_dir.path().string(),
                                                      testing_support::hang_guard_seconds, false, wine_environment(),
                                                      {}, board.work_done());
      if (logs != nullptr) logs->push_back(board.stop());
    }
    runs.windows_run.out = replaced(runs.windows_run.out, "gw:COM5", "gw:board");
    runs.windows_run.err = replaced(runs.windows_run.err, "gw:COM5", "gw:board");
    for (const auto& [dir, files] :
         {std::pair{&linux_dir, &runs.linux_files}, std::pair{&windows_dir, &runs.windows_files}}) {
      *files = files_under(dir->path());
      for (const char* tool_file : {"rupotxt.exe", "floppy.img", "board.log", "MOJITAB.FIL"}) files->erase(tool_file);
      without_record_dates(*files);
      for (auto& [name, bytes] : *files) {
        // The ImageDisk's header has the time of the read, and the record the ImageDisk's hash.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".imd") bytes.erase(0, bytes.find('\n'));
        // The read's log names the board as it was named on each system.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".log") bytes = replaced(bytes, "gw:COM5", "gw:board");
        if (name.find("rupotxt.json") != std::string::npos) {
          const std::size_t imd = bytes.find("\"format\": \"ImageDisk\"");
          if (imd != std::string::npos) bytes.erase(imd, bytes.find('}', imd) - imd);
        }
      }
    }
    return runs;
  }
  static fixture::Floppy board_floppy() {
    fixture::Floppy floppy = documents_floppy();
    floppy.set_entry(3, "FAR", 0x04B0);
    Bytes far;
    fixture::encode_text("最後のシリンダ\n", far);
    floppy.write_document(0x04B0, far);
    return floppy;
  }
  fs::path com5_;
};

struct BoardCase {
  const char* what;
  std::vector<std::string> board_options;
  std::vector<std::string> arguments;
  int status;
};
void PrintTo(const BoardCase& c, std::ostream* out) { *out << c.what; }

class BoardCases : public BoardUnderWine, public testing::WithParamInterface<BoardCase> {};

TEST_P(BoardCases, ReadAsOnLinux) {
  const BoardCase& c = GetParam();
  std::vector<std::string> logs;
  const Runs runs = run_both_on_board(c.board_options, c.arguments, &logs);
  EXPECT_EQ(runs.linux_run.status, c.status) << runs.linux_run.err;
  EXPECT_EQ(runs.windows_run.status, runs.linux_run.status) << runs.windows_run.err;
  EXPECT_EQ(runs.windows_run.out, runs.linux_run.out);
  EXPECT_EQ(runs.windows_run.err, runs.linux_run.err);
  // The flux is megabytes: compared, not printed.
  EXPECT_EQ(runs.windows_files.size(), runs.linux_files.size());
  for (const auto& [name, bytes] : runs.linux_files) {
    EXPECT_TRUE(runs.windows_files.count(name) == 1 && runs.windows_files.at(name) == bytes) << name;
  }
  // The board asked the same of, the drive left stopped.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1], logs[0]);
}

INSTANTIATE_TEST_SUITE_P(
    OnAComPort, BoardCases,
    testing::Values(BoardCase{"an export, the capture kept", {}, {"--export", "out", "--capture", "fl", "gw:board"}, 0},
                    BoardCase{"a damaged sector read again and given up",
                              {"--damage", "0/9:data_crc"},
                              {"--list", "--capture", "fl", "gw:board"},
                              65},
                    BoardCase{"the board and its drive described", {}, {"--board-info", "gw:board"}, 0},
                    BoardCase{"unplugged in the middle of the read",
                              {"--unplug-at", "10"},
                              {"--list", "--capture", "fl", "gw:board"},
                              75},
                    BoardCase{"no floppy in the drive", {"--no-floppy"}, {"--list", "gw:board"}, 66}));

TEST_F(BoardUnderWine, NoBoardPluggedInIsSaid) {
  const Runs runs = run_both_on_board({}, {"--list", "gw"});
  EXPECT_EQ(runs.windows_run.status, 66);
  EXPECT_EQ(runs.windows_run.err, runs.linux_run.err);
  EXPECT_NE(runs.windows_run.err.find("no Greaseweazle board is plugged in"), std::string::npos);
}

// Ctrl-C, as Wine gives a SIGINT to a Windows program: the read stops where it is, the drive stops, what was read
// is kept and lists, and the program ends as an interrupt ends it.
TEST_F(BoardUnderWine, CtrlCStopsTheDriveAndKeepsWhatWasRead) {
  const testing_support::TempDir dir;
  put(dir.path() / "floppy.img", board_floppy().raw());
  fs::copy_file(fs::path(windows_build()) / "rupotxt.exe", dir.path() / "rupotxt.exe");
  testing_support::BoardProcess board(dir.path(), {"--slow-reads", "40"});
  fs::remove(com5_);
  fs::create_symlink(board.device(), com5_);
  const pid_t child = start_windows_program(dir.path(), {"--list", "--capture", "fl", "gw:COM5"});
  EXPECT_TRUE(board.wait_for_log([](const std::string& log) { return log.find("ReadFlux 3/0") != std::string::npos; }));
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << bytes_of(dir.path() / "err.txt");
  const std::string log = board.stop();
  EXPECT_NE(log.find("Motor 0 off\nDeselect\nend: motor off, deselected\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ReadFlux 40/0"), std::string::npos) << "stopped before the end";
  EXPECT_NE(bytes_of(dir.path() / "err.txt").find("as asked"), std::string::npos) << bytes_of(dir.path() / "err.txt");
  ASSERT_TRUE(fs::exists(dir.path() / "fl.scp") && fs::exists(dir.path() / "fl.imd"));
  const auto listed = testing_support::run_program(RUPOTXT_REAL_PROGRAM, {"--list", "fl.scp"}, "", dir.path().string());
  EXPECT_NE(listed.out.find("MEMO"), std::string::npos) << listed.err;
}

class BoardUnderJapaneseWine : public BoardUnderWine {
 protected:
  void SetUp() override {
    make_the_windows_japanese();
    BoardUnderWine::SetUp();
  }
};

TEST_F(BoardUnderJapaneseWine, ACaptureOfAJapaneseNameIsKeptAndExported) {
  const Runs runs = run_both_on_board({}, {"--export", "out", "--capture", "箱一", "gw:board"});
  EXPECT_EQ(runs.windows_run.status, 0) << runs.windows_run.err;
  EXPECT_EQ(runs.windows_run.err, runs.linux_run.err);
  EXPECT_EQ(runs.windows_files.count("箱一.scp"), 1u);
  EXPECT_EQ(runs.windows_files.count("out/箱一/日記.TXT"), 1u);
  EXPECT_EQ(runs.windows_files.size(), runs.linux_files.size());
  for (const auto& [name, bytes] : runs.linux_files) {
    EXPECT_TRUE(runs.windows_files.count(name) == 1 && runs.windows_files.at(name) == bytes) << name;
  }
}

}  // namespace
