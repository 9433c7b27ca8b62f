// The Windows build under Wine against the Linux program, on the same disks: rupotxt.exe copied alone into an
// empty folder lists and exports each disk with the same bytes, reports and statuses, and its dialogue converts as
// the Linux dialogue does. Run by make windows, which names the build (RUPOTXT_WINDOWS_BUILD).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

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

class UnderWine : public testing::Test {
 protected:
  void SetUp() override {
    if (windows_build().empty() || wine().empty()) GTEST_SKIP() << "no Windows build (make windows runs this)";
    prefix_ = fs::path(windows_build()) / "wine-prefix";
    fs::create_directories(prefix_);
    // Wine's server kept running between the runs, and its prefix made before the first: each run then starts at
    // once, and says nothing of its own.
    // Started apart from any run's pipes, which a server started by a run would hold open after it.
    wineserver_ = (fs::path(wine()).parent_path() / "wineserver").string();
    EXPECT_EQ(std::system((environment_line() + wineserver_ + " -p </dev/null >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(std::system((environment_line() + wine() + " wineboot -i </dev/null >/dev/null 2>&1").c_str()), 0);
  }
  void TearDown() override {
    if (wineserver_.empty()) return;
    EXPECT_EQ(std::system((environment_line() + wineserver_ + " -k >/dev/null 2>&1").c_str()), 0);
  }
  std::string environment_line() const {
    std::string line;
    for (const std::string& setting : wine_environment()) line += setting + " ";
    return line;
  }
  // A UTF-8 locale: Wine names the files of the host in the locale's character set, Japanese names too.
  std::vector<std::string> wine_environment() const {
    return {"WINEPREFIX=" + prefix_.string(), "WINEDEBUG=-all", "LC_ALL=C.UTF-8"};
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
    runs.windows_run = testing_support::run_program(wine(), wine_arguments, input, windows_dir.path().string(), 300,
                                                    false, wine_environment());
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
  std::vector<DiskCase> made = {{"raw", "disk.img", floppy.raw()},
                                {"D88", "disk.d88", floppy.d88()},
                                {"damaged D88", "hurt.d88", damaged.d88()},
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

TEST_F(UnderWine, ListAndExportGiveTheLinuxProgramsBytesAndStatuses) {
  const testing_support::TempDir dir;
  for (const DiskCase& disk : disks(dir)) {
    SCOPED_TRACE(disk.name);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", disk.file}, std::vector<std::string>{"--list", "--json", disk.file},
          std::vector<std::string>{"--export", "out", disk.file}, std::vector<std::string>{"--map", disk.file}}) {
      SCOPED_TRACE(arguments[0]);
      const Runs runs = run_both(disk.file, disk.bytes, arguments);
      EXPECT_EQ(runs.windows_run.status, runs.linux_run.status) << runs.windows_run.err;
      EXPECT_EQ(runs.windows_run.out, runs.linux_run.out);
      EXPECT_EQ(runs.windows_run.err, runs.linux_run.err);
      // The export's files, and the record beside them but for its date.
      std::map<std::string, std::string> linux_files = runs.linux_files, windows_files = runs.windows_files;
      for (auto* files : {&linux_files, &windows_files}) {
        for (auto& [name, bytes] : *files) {
          if (name.find("rupotxt.json") != std::string::npos) bytes = bytes.substr(0, bytes.rfind(", \"date\""));
        }
      }
      EXPECT_EQ(windows_files, linux_files);
    }
  }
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

}  // namespace
