// The WebAssembly build as a command of node against the Linux program, on the same disks: each lists, maps and
// exports every kind of image and capture with the same bytes, reports, statuses and files. Run by make test,
// which names the build (RUPOTXT_WEB_BUILD).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/diary_floppy.h"
#include "tests/support/folder_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"
#include "tools/flux_writer.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// An unset variable becomes an empty string, which SetUp takes as a reason to skip; a std::string
// must not be built from the null that getenv gives.
std::string web_build() {
  const char* build = std::getenv("RUPOTXT_WEB_BUILD");
  return build == nullptr ? "" : build;
}

// node as the shell finds it.
std::string node() {
  // Walks PATH from left to right and gives the first node that may be executed, so with
  // "/opt/bin:/usr/bin" the one in /opt/bin wins if both exist. Empty entries are passed over, an
  // unset PATH means /usr/bin alone, and an empty result means that none was found.
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "/usr/bin" : path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/node";
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

using testing_support::diary_and_memo_floppy;

// A disk as the command line names it, and the files that make it (a KryoFlux set is a folder of them).
struct DiskCase {
  std::string name;
  std::string argument;
  std::map<std::string, Bytes> files;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a case, not the bytes
// of whole disk images.
void PrintTo(const DiskCase& disk, std::ostream* out) { *out << disk.name; }

std::vector<DiskCase> disks() {
  const fixture::Floppy floppy = diary_and_memo_floppy();
  fixture::Floppy damaged = floppy;
  damaged.set_status(0, 9, 0xB0);
  fixture::FluxOptions jittery;
  jittery.jitter_ns = 120;
  // Copied from the jittery options, so the damaged SCP has the same jitter as the good one and
  // differs from it by the two sectors below.
  fixture::FluxOptions scratched = jittery;
  scratched.damage[{0, 9}] = fixture::SectorDamage::data_crc;
  scratched.damage[{5, 2}] = fixture::SectorDamage::no_id;
  std::vector<DiskCase> made = {
      {"raw", "disk.img", {{"disk.img", floppy.raw()}}},
      {"D88", "disk.d88", {{"disk.d88", floppy.d88()}}},
      {"damaged D88", "hurt.d88", {{"hurt.d88", damaged.d88()}}},
      {"D88 of a Japanese name", "日記帳.d88", {{"日記帳.d88", floppy.d88()}}},
      {"gzip-packed D88", "disk.d88.gz", {{"disk.d88.gz", fixture::gzip(floppy.d88())}}},
      {"damaged gzip", "cut.d88.gz", {{"cut.d88.gz", fixture::gzip(floppy.d88())}}},
      {"ImageDisk", "disk.imd", {{"disk.imd", floppy.imd()}}},
      {"TeleDisk", "disk.td0", {{"disk.td0", floppy.teledisk(false)}}},
      {"TeleDisk, advanced compression", "packed.td0", {{"packed.td0", floppy.teledisk(true)}}},
      {"NFD r0", "disk.nfd", {{"disk.nfd", floppy.nfd_r0()}}},
      {"NFD r1", "one.nfd", {{"one.nfd", floppy.nfd_r1()}}},
      {"SCP", "disk.scp", {{"disk.scp", fixture::scp(floppy, jittery)}}},
      {"damaged SCP", "scratched.scp", {{"scratched.scp", fixture::scp(floppy, scratched)}}},
      {"HFE", "disk.hfe", {{"disk.hfe", fixture::hfe(floppy)}}},
  };
  // Index 5 is the "damaged gzip" case of the list above. A case put in before it shifts the
  // index, and operator[] would then quietly add an empty cut.d88.gz to another case, so the two
  // must be changed together.
  Bytes& cut = made[5].files["cut.d88.gz"];
  cut.resize(cut.size() / 2);
  DiskCase streams{"KryoFlux streams", "streams", {}};
  // One file for each cylinder, all in one folder, which is what the command line names: cylinder
  // 7 becomes "streams/track07.0.raw".
  for (const auto& [cylinder, bytes] : fixture::kryoflux(floppy, jittery)) {
    char name[32];
    std::snprintf(name, sizeof name, "streams/track%02d.0.raw", cylinder);
    streams.files[name] = bytes;
  }
  made.push_back(streams);
  return made;
}

struct Runs {
  testing_support::ProgramRun linux_run, node_run;
  std::map<std::string, std::string> linux_files, node_files;
};

// A run of each program in its own empty folder holding only the disk and an empty code table.
Runs run_both(const DiskCase& disk, const std::vector<std::string>& arguments) {
  Runs runs;
  const testing_support::TempDir linux_dir, node_dir;
  for (const auto* dir : {&linux_dir, &node_dir}) {
    for (const auto& [name, bytes] : disk.files) {
      // A name may hold a folder, as the KryoFlux streams do, and it must exist before the file is
      // put there. For a plain name the parent is the run's own folder, and create_directories
      // accepts one that exists.
      fs::create_directories((dir->path() / name).parent_path());
      testing_support::put(dir->path() / name, bytes);
    }
    dir->write("MOJITAB.FIL", "");
  }
  // Both programs get the same locale, so a difference in their output cannot come from the
  // settings of the machine.
  const std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
  runs.linux_run = testing_support::run_program(RUPOTXT_REAL_PROGRAM, arguments, "", linux_dir.path().string(),
                                                testing_support::hang_guard_seconds, false, environment);
  // node takes the script as its first argument; the arguments after it are the very ones the
  // Linux program got.
  std::vector<std::string> node_arguments = {(fs::path(web_build()) / "rupotxt.js").string()};
  node_arguments.insert(node_arguments.end(), arguments.begin(), arguments.end());
  runs.node_run = testing_support::run_program(node(), node_arguments, "", node_dir.path().string(),
                                               testing_support::hang_guard_seconds, false, environment);
  runs.linux_files = testing_support::files_under(linux_dir.path());
  runs.node_files = testing_support::files_under(node_dir.path());
  for (auto* files : {&runs.linux_files, &runs.node_files}) {
    // The two runs happen at different moments, so their dates are taken out before the files are
    // compared.
    testing_support::without_record_dates(*files);
    for (const auto& [name, bytes] : disk.files) files->erase(name);  // the disk itself
  }
  return runs;
}

class UnderNode : public testing::TestWithParam<DiskCase> {
 public:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, so run_both is not reached with an empty
    // build folder or an empty node path.
    if (web_build().empty() || node().empty()) GTEST_SKIP() << "no WebAssembly build (make test runs this)";
  }
};

TEST_P(UnderNode, ListMapAndExportGiveTheLinuxProgramsBytesAndStatuses) {
  const DiskCase& disk = GetParam();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--list", disk.argument}, std::vector<std::string>{"--list", "--json", disk.argument},
        std::vector<std::string>{"--map", "--json", disk.argument}, std::vector<std::string>{"--map", disk.argument},
        std::vector<std::string>{"--export", "out", disk.argument}}) {
    // The second word is needed to tell the traces apart: "--list --json" and "--list disk.img"
    // share their first.
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    // Each command gets a new pair of folders, so what one command leaves behind cannot show up in
    // the files of the next.
    const Runs runs = run_both(disk, arguments);
    EXPECT_EQ(runs.node_run.status, runs.linux_run.status) << runs.node_run.err;
    EXPECT_EQ(runs.node_run.out, runs.linux_run.out);
    EXPECT_EQ(runs.node_run.err, runs.linux_run.err);
    EXPECT_EQ(runs.node_files, runs.linux_files);
  }
}

std::string test_name(const testing::TestParamInfo<DiskCase>& info) {
  std::string name;
  // GoogleTest wants test names of ASCII letters, digits and underscores, each used once: "NFD r0"
  // becomes "NFD_r0". Two cases whose names differ only in punctuation would clash. The cast is
  // needed because isalnum is undefined for a negative char.
  for (const char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Disks, UnderNode, testing::ValuesIn(disks()), test_name);

}  // namespace
