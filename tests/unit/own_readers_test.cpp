// The program's own readers of other tools' images against LibDsk's, on the same files: the fixtures as the
// project's writer makes them, the files LibDsk itself writes, and those dsktrans converts. Every sector of every
// track must read with LibDsk's status, and with its bytes wherever bytes are kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "images/image_formats.h"
#include "platform/bios_status.h"
#include "tests/support/libdsk_child_reader.h"
#include "tests/support/real_files.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"

namespace {

using fixture::Bytes;

fixture::Floppy documents_floppy() {
  fixture::Floppy floppy;
  floppy.set_entry(1, fixture::shift_jis("日記"), 3);
  Bytes text;
  for (int line = 0; line < 300; ++line) fixture::encode_text("違う読み方で同じ結果になること。\n", text);
  floppy.write_document(3, text);
  for (int cylinder = 40; cylinder < 77; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      std::uint8_t* bytes = floppy.sector(cylinder, record);
      for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(cylinder * 7 + record * 13 + i);
    }
  }
  return floppy;
}

// Damage of every kind the formats keep: a CRC error, an ID without data, a deleted mark, a missing sector, a
// sector of 512 bytes among the others, and a track of another machine's sectors.
fixture::Floppy damaged_floppy() {
  fixture::Floppy floppy = documents_floppy();
  floppy.set_status(3, 4, 0xB0);
  floppy.set_status(5, 6, 0xC0);
  floppy.record(7, 8)->deleted = 0x10;
  floppy.remove_sector(9, 10);
  floppy.add_record(0, {0, 0, 17, 2, Bytes(512, 0x5A)});
  for (int record = 1; record <= 16; ++record) {
    floppy.record(2, record)->size_code = 2;
    floppy.record(2, record)->data.assign(512, static_cast<std::uint8_t>(record));
  }
  return floppy;
}

Bytes file_bytes(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(input), {});
}

bool has_own_sectors(images::FloppyUnit& floppy, int cylinder, int head) {
  for (int record = 1; record <= 16; ++record) {
    std::uint8_t bytes[256];
    const std::uint8_t status = floppy.read_sector(
        {static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(record), 1},
        bytes);
    if (status != bios_status::no_data && status != bios_status::missing_address_mark) return true;
  }
  return false;
}

void expect_the_same_floppy(images::FloppyUnit& own, images::FloppyUnit& libdsk) {
  int compared = 0, differing = 0;
  const auto compare = [&](const images::SectorId& id) {
    std::uint8_t own_bytes[1024] = {}, libdsk_bytes[1024] = {};
    const std::uint8_t own_status = own.read_sector(id, own_bytes);
    const std::uint8_t libdsk_status = libdsk.read_sector(id, libdsk_bytes);
    ++compared;
    // Of a sector of another size, only whether it is found matters (it tells another machine's disk): LibDsk's
    // reader says C0h of one not found on a track whose own sectors it looked for, found or not.
    const auto found = [](std::uint8_t status) {
      return status != bios_status::no_data && status != bios_status::missing_address_mark;
    };
    // LibDsk drops the deleted-data mark of an ImageDisk record (it reads as 00h): kept here, as the other
    // readers keep it (10h, read well all the same).
    const bool mark_dropped = own_status == bios_status::deleted_data && libdsk_status == bios_status::normal_end;
    // On a track of other sectors only, LibDsk's reader says E0h (no address mark) of a sector number the track
    // lacks; a controller finds the track's IDs, and says C0h (no sector of that ID), as the program does.
    const bool other_track = own_status == bios_status::no_data && libdsk_status == bios_status::missing_address_mark &&
                             !has_own_sectors(own, id.cylinder, id.head);
    const bool same_status = id.size_code == 1 ? own_status == libdsk_status || mark_dropped || other_track
                                               : found(own_status) == found(libdsk_status) &&
                                                     (!found(own_status) || own_status == libdsk_status);
    const bool same = same_status && (!bios_status::bytes_kept(own_status) ||
                                      std::memcmp(own_bytes, libdsk_bytes, std::size_t{128} << id.size_code) == 0);
    if (!same && ++differing <= 5) {
      ADD_FAILURE() << "cylinder " << int(id.cylinder) << " head " << int(id.head) << " sector " << int(id.record)
                    << " of " << (128 << id.size_code) << " bytes: " << std::hex << int(own_status) << " here, "
                    << int(libdsk_status) << " by LibDsk";
    }
  };
  for (int cylinder = 0; cylinder < images::geometry::cylinders_of_any_drive; ++cylinder) {
    for (int head = 0; head < 2; ++head) {
      for (int record = 1; record <= 16; ++record) {
        compare({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                 static_cast<std::uint8_t>(record), 1});
      }
      // What tells another machine's disk: the sectors of other sizes and numbers of the first cylinders.
      for (int size_code = 0; cylinder < 4 && size_code <= 3; ++size_code) {
        for (int record = 0; record <= 36 && size_code != 1; ++record) {
          compare({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                   static_cast<std::uint8_t>(record), static_cast<std::uint8_t>(size_code)});
        }
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared;
}

struct Case {
  std::string name;
  Bytes file;
  const char* driver;  // LibDsk's name of the format
};

// The images of each format the program reads itself, in every way this machine can make them.
std::vector<Case> cases(const testing_support::TempDir& dir) {
  std::vector<Case> made;
  const fixture::Floppy clean = documents_floppy(), damaged = damaged_floppy();
  made.push_back({"ImageDisk of the fixtures' writer", clean.imd(), "imd"});
  made.push_back({"damaged ImageDisk of the fixtures' writer", damaged.imd(), "imd"});
  for (const bool advanced : {false, true}) {
    const std::string packed = advanced ? ", packed by the advanced compression" : "";
    made.push_back({"TeleDisk of the fixtures' writer" + packed, clean.teledisk(advanced), "tele"});
    made.push_back({"damaged TeleDisk of the fixtures' writer" + packed, damaged.teledisk(advanced), "tele"});
  }
  // Files other tools wrote, where this machine has them.
  const std::pair<const char*, const char*> real_files[] = {{"sector_test_360k.td0", "tele"},
                                                            {"sector_test_360k.imd", "imd"},
                                                            {"coco_EDTASM.imd", "imd"},
                                                            {"coco_OS9-SYS_2.imd", "imd"}};
  for (const auto& [name, driver] : real_files) {
    const std::string path = (testing_support::real_files / name).string();
    if (std::filesystem::exists(path)) made.push_back({name, file_bytes(path), driver});
  }
  const std::pair<const char*, const char*> formats[] = {
      {"imd", "ImageDisk"}, {"edsk", "extended CPCEMU"}, {"dsk", "CPCEMU"},
      {"ldbs", "LDBS"},     {"copyqm", "CopyQM"},        {"tele", "TeleDisk"},
  };
  for (const auto& [driver, name] : formats) {
    std::string error;
    const std::string written = dir.file(std::string("libdsk.") + driver);
    if (clean.write_with_libdsk(written, driver, error)) {
      made.push_back({std::string(name) + " written by LibDsk", file_bytes(written), driver});
    } else {
      ADD_FAILURE() << name << ": " << error;
    }
    // dsktrans, from the damaged fixture as ImageDisk: what its users convert.
    const std::string source = dir.file("damaged.imd");
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.imd().data()), static_cast<std::streamsize>(damaged.imd().size()));
    const std::string converted = dir.file(std::string("dsktrans.") + driver);
    const auto run = testing_support::run_program("/usr/bin/dsktrans",
                                                  {"-stubborn", "-itype", "imd", source, converted, "-otype", driver},
                                                  "", dir.path().string());
    if (run.status == 0) {
      made.push_back({std::string(name) + " converted by dsktrans", file_bytes(converted), driver});
    } else {
      ADD_FAILURE() << name << " by dsktrans: " << run.err;
    }
  }
  return made;
}

TEST(OwnReaders, GiveLibDsksSectorsAndStatuses) {
  if (!std::filesystem::exists("/usr/bin/dsktrans")) GTEST_SKIP() << "no dsktrans (libdsk-utils) here";
  const testing_support::TempDir dir;
  for (const Case& c : cases(dir)) {
    SCOPED_TRACE(c.name);
    std::string reason, note;
    const std::unique_ptr<images::FloppyUnit> own = images::open_image(c.file, images::ImageReaders{}, reason, note);
    ASSERT_TRUE(own) << reason;
    posix::LibDskChildReader libdsk;
    const std::unique_ptr<images::SectorImage> theirs = libdsk.read(c.file, c.driver, reason);
    ASSERT_TRUE(theirs) << reason;
    expect_the_same_floppy(*own, *theirs);
  }
}

}  // namespace
