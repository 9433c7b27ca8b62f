// Real captures of one PC 360 KB disk, written by other tools: every 512-byte sector they hold is the
// reference image's (sector i of the disk filled with i mod 256), as Greaseweazle decodes them. Read where
// the files lie; skipped where they are not there.
#include <gtest/gtest.h>

#include <filesystem>

#include "images/compressed_image.h"
#include "images/image_formats.h"
#include "platform/bios_status.h"
#include "tests/support/host_disks.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unzip.h"

namespace {

using testing_support::file_bytes;
using testing_support::real_files;

TEST(RealCaptures, EverySectorIsTheReferenceDisks) {
  const std::filesystem::path reference_file = real_files / "sector_test_360k.img.gz";
  if (!std::filesystem::exists(reference_file)) GTEST_SKIP() << testing_support::real_files_missing;
  const std::string packed = file_bytes(reference_file);
  std::vector<std::uint8_t> unpacked;
  std::string why;
  ASSERT_TRUE(images::gunzip({packed.begin(), packed.end()}, unpacked, images::largest_image, why)) << why;
  const std::string reference(unpacked.begin(), unpacked.end());
  ASSERT_EQ(reference.size(), 368640u);
  testing_support::TempDir folder;
  std::filesystem::create_directories(folder.path() / "kryoflux");
  const std::string zip = file_bytes(real_files / "sector_test_kryoflux_360k.zip");
  for (const auto& [member, content] : testing_support::unzip(std::vector<std::uint8_t>(zip.begin(), zip.end()))) {
    folder.write("kryoflux/" + std::filesystem::path(member).filename().string(),
                 std::string(content.begin(), content.end()));
  }
  struct Capture {
    std::string path;
    int cylinders;  // that keep their 512-byte sectors: LibDsk's formats, only those that tell the disk
  };
  const Capture captures[] = {{folder.file("kryoflux"), 40},
                              {(real_files / "sector_test_360k.hfe.gz").string(), 40},
                              {(real_files / "sector_test_360k.imd").string(), 4},
                              {(real_files / "sector_test_360k.td0").string(), 4}};
  for (const Capture& capture : captures) {
    SCOPED_TRACE(capture.path);
    std::string reason, note;
    auto unit = testing_support::HostDisks().open(capture.path, reason, note);
    ASSERT_TRUE(unit) << reason;
    int compared = 0;
    for (int cylinder = 0; cylinder < capture.cylinders; ++cylinder) {
      for (int head = 0; head < 2; ++head) {
        for (int record = 1; record <= 9; ++record) {
          std::uint8_t sector[512];
          const std::uint8_t status =
              unit->read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                                 static_cast<std::uint8_t>(record), 2},
                                sector);
          ASSERT_EQ(status, bios_status::normal_end) << cylinder << "/" << head << "/" << record;
          const std::size_t at = ((static_cast<std::size_t>(cylinder) * 2 + head) * 9 + (record - 1)) * 512;
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(sector), 512), reference.substr(at, 512));
          ++compared;
        }
      }
    }
    EXPECT_EQ(compared, capture.cylinders * 18);
  }
}

}  // namespace
