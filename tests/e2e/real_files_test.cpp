// Files other tools wrote, from real floppies and other programs: each opens with what it holds, or is
// refused for what it is. They are not the project's: they are read where they lie, and the tests say they
// were skipped where they are not there.
#include <filesystem>

#include "tests/e2e/e2e_support.h"
#include "tests/support/real_files.h"
#include "tests/support/unzip.h"

namespace e2e {
namespace {

using testing_support::file_bytes;
using testing_support::real_files;

// A workspace with the real file in it, as the user has it: the KryoFlux set unpacked into a folder.
bool put_real_file(Workspace& workspace, const std::string& name, std::string& disk) {
  const std::filesystem::path path = real_files / name;
  if (!std::filesystem::exists(path)) return false;
  const std::string bytes = file_bytes(path);
  if (name.ends_with(".zip")) {
    disk = "kryoflux";
    std::filesystem::create_directories(workspace.path(disk));
    for (const auto& [member, content] :
         testing_support::unzip(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) {
      workspace.put(disk + "/" + std::filesystem::path(member).filename().string(), content);
    }
    return true;
  }
  disk = name;
  workspace.put(disk, bytes);
  return true;
}

struct RealFile {
  const char* name;
  int status;                     // of --list
  std::vector<const char*> said;  // on standard error, each
};

// Named by what it is, in test names and failures.
void PrintTo(const RealFile& file, std::ostream* out) { *out << file.name; }

class RealFiles : public testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, OpenWithWhatTheyHoldOrAreRefusedForWhatTheyAre) {
  const RealFile& real = GetParam();
  Workspace workspace;
  std::string disk;
  if (!put_real_file(workspace, real.name, disk)) GTEST_SKIP() << testing_support::real_files_missing;
  const auto run = workspace.run({"--list", disk}, "");
  EXPECT_EQ(run.status, real.status) << run.err;
  for (const char* said : real.said) EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
}

const char pc_disk[] = "512-byte sectors (9 a track): a PC or another machine's disk";
const char cannot_read[] = "the directory (cylinder 0, sectors 5 to 7) cannot be read";

INSTANTIATE_TEST_SUITE_P(
    OtherToolsFiles, RealFiles,
    testing::Values(
        // A PC 360 KB disk in every form other tools keep it: told by its 512-byte sectors, or a raw image by its
        // size; one status for all.
        RealFile{"sector_test_kryoflux_360k.zip", 65, {"3 revolutions, 300 rpm, 250 kbps", cannot_read, pc_disk}},
        RealFile{"sector_test_360k.hfe.gz", 65, {"300 rpm, 250 kbps", cannot_read, pc_disk}},
        RealFile{"sector_test_360k.imd", 65, {cannot_read, pc_disk}},
        RealFile{"sector_test_360k.td0", 65, {cannot_read, pc_disk}},
        RealFile{"sector_test_360k.img.gz", 65, {"a PC 360 KB disk image (40 x 2 x 9 x 512)"}},
        RealFile{"sector_test_360k.86f.gz", 66, {"an 86Box 86F image, which this program does not read"}},
        // Recorded on a 360 rpm drive: the speed is the track's cells at the header's rate.
        RealFile{"Transylvania.hfe.gz", 65, {"359 rpm, 299 kbps", cannot_read, pc_disk}},
        RealFile{"hxc_FAT_720kB.hfe.gz", 65, {"rpm, 250 kbps", cannot_read, pc_disk}},
        // Greaseweazle's encoding FFh: read as MFM, every sector; 18 of 256 bytes a track, another machine's.
        RealFile{"sally2_test.hfe.gz",
                 65,
                 {"every sector read", "not a Rupo floppy, it seems: 256-byte sectors (18 a track)"}},
        // Sharp X1 disks: one whose name fills its field; both read, and said not to be Rupo floppies.
        RealFile{"HuBASIC_Format_2D.d88.gz",
                 65,
                 {"not a Rupo floppy, it seems: 21 of its 21 documents start past cylinder 76"}},
        RealFile{"CPM_Format_2D_turboCPM_X1turbo.d88.gz",
                 65,
                 {"not a Rupo floppy, it seems: 21 of its 21 documents start past cylinder 76"}},
        // Its directory sectors read, and so do the documents it seems to have: said, and no failure.
        RealFile{"coco_EDTASM.imd", 0, {"not a Rupo floppy, it seems: 256-byte sectors (18 a track)"}},
        RealFile{"coco_OS9-SYS_2.imd", 65, {"no document at all"}},
        RealFile{"ti99_IUG_1_scp.dsk.gz", 65, {"a TI-99/4A disk image (40 tracks, 2 sides)"}}),
    [](const testing::TestParamInfo<RealFile>& info) { return test_name(info.param.name); });

// ImageDisk's record of a sector read with a data error stays a data error, its bytes kept.
TEST(RealFileSectors, AnImageDiskDataErrorRecordStaysOne) {
  Workspace workspace;
  std::string disk;
  if (!put_real_file(workspace, "coco_OS9-SYS_2.imd", disk)) GTEST_SKIP() << testing_support::real_files_missing;
  const auto map = workspace.run({"--map", "--json", disk}, "");
  EXPECT_NE(map.out.find("{\"cylinder\": 12, \"sector\": 14, \"status\": 176,"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("{\"cylinder\": 12, \"sector\": 13, \"status\": 0,"), std::string::npos);
}

}  // namespace
}  // namespace e2e
