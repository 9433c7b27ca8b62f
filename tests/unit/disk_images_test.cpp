// The host's floppy units: D88 and raw images, LibDsk's formats, the BIOS over them, reads merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
// clang-format off
#include <cstddef>
#include <libdsk.h>
// clang-format on

#include "images/d88_image.h"
#include "images/bytes.h"
#include "images/merged_floppy.h"
#include "images/raw_image.h"
#include "images/sector_image.h"
#include "images/unit_disk_bios.h"
#include "platform/bios_status.h"
#include "posix/libdsk_geometry.h"
#include "tests/support/host_disks.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"

namespace {

using fixture::Bytes;

// A floppy whose every sector starts with its cylinder and record, so a read shows where it came from.
fixture::Floppy labelled_floppy(int cylinders = 77) {
  fixture::Floppy floppy(cylinders);
  for (int c = 0; c < cylinders; ++c) {
    for (int r = 1; r <= 16; ++r) {
      // The labels go to records 1 to 16 of each cylinder. A wrong track or sector picked by a
      // reader shows in the first two bytes, and A5h in byte 255 shows that the sector came to its
      // end.
      std::uint8_t* sector = floppy.sector(c, r);
      sector[0] = static_cast<std::uint8_t>(c);
      sector[1] = static_cast<std::uint8_t>(r);
      sector[255] = 0xA5;
    }
  }
  return floppy;
}

struct Read {
  std::uint8_t status;
  std::uint8_t bytes[1024];
};

Read read(images::FloppyUnit& unit, int cylinder, int record, int head = 0, int size_code = 1) {
  Read result;
  // EEh marks what the unit did not write; expect_labelled looks for it just past the sector.
  std::memset(result.bytes, 0xEE, sizeof result.bytes);
  // The ID is cylinder, head, record, size code. A size code n means 128 << n bytes, so the
  // default 1 is 256 and 2 is 512.
  result.status = unit.read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                                    static_cast<std::uint8_t>(record), static_cast<std::uint8_t>(size_code)},
                                   result.bytes);
  return result;
}

std::unique_ptr<images::D88Image> d88(const Bytes& bytes) {
  std::string reason;
  auto image = images::D88Image::open(bytes, reason);
  EXPECT_TRUE(image) << reason;
  return image;
}

void expect_labelled(images::FloppyUnit& unit, int cylinder, int record) {
  const Read got = read(unit, cylinder, record);
  EXPECT_EQ(got.status, 0) << "cylinder " << cylinder << " record " << record;
  EXPECT_EQ(got.bytes[0], cylinder);
  EXPECT_EQ(got.bytes[1], record);
  EXPECT_EQ(got.bytes[255], 0xA5);
  EXPECT_EQ(got.bytes[256], 0xEE);  // nothing past the sector
}

TEST(D88Image, TrackTablesAndMediaVariants) {
  struct Case {
    const char* name;
    fixture::D88Options options;
    // The table begins at 20h with four bytes an entry: 164 entries end at 2B0h, 160 at 2A0h.
    int entries;
    bool by_cylinder;
    // Set where the tracks contradict the media byte about indexing: 40h goes with one entry a
    // cylinder and 10h with two, and the tracks win. A 20h label on the two-entry layout is no
    // contradiction.
    bool overruled;
  };
  const Case cases[] = {
      {"2DD, 164 entries", {0x10, 164, false, false}, 164, false, false},
      {"2DD, old 160-entry table", {0x10, 160, false, false}, 160, false, false},
      {"2HD label on a 2DD dump", {0x20, 164, false, false}, 164, false, false},
      {"unused offsets at the disk's end", {0x10, 164, false, true}, 164, false, false},
      {"1DD indexed by cylinder", {0x40, 164, true, false}, 164, true, false},
      {"1D indexed by cylinder, old table", {0x30, 160, true, false}, 160, true, false},
      {"1DD label, tracks at cylinder * 2", {0x40, 164, false, false}, 164, false, true},
      {"2DD label, tracks by cylinder", {0x10, 164, true, false}, 164, true, true},
  };
  const fixture::Floppy floppy = labelled_floppy();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = d88(floppy.d88(c.options));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->track_table_entries(), c.entries);
    EXPECT_EQ(image->indexed_by_cylinder(), c.by_cylinder);
    EXPECT_EQ(image->media_byte_overruled(), c.overruled);
    // Cylinders 38 and 76 catch a wrong index. Entry 76 is cylinder 76 when the table goes by
    // cylinder and cylinder 38 when it goes by cylinder * 2, so the label read back would be the
    // other's. Cylinder 0 is at entry 0 either way.
    for (int cylinder : {0, 1, 38, 76}) {
      for (int record : {1, 5, 16}) expect_labelled(*image, cylinder, record);
    }
    EXPECT_EQ(read(*image, 0, 1, 1).status, bios_status::missing_address_mark);  // no side 1
    EXPECT_EQ(read(*image, 77, 1).status, bios_status::missing_address_mark);
  }
}

TEST(D88Image, RecordedStatusesAndFlags) {
  // Each nonzero high nibble in turn. The status must come back as recorded, and sector 8 beside
  // it must still read well.
  const std::uint8_t statuses[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                                   0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
  for (std::uint8_t status : statuses) {
    fixture::Floppy floppy = labelled_floppy(2);
    floppy.set_status(1, 7, status);
    auto image = d88(floppy.d88());
    EXPECT_EQ(read(*image, 1, 7).status, status) << std::hex << int(status);
    expect_labelled(*image, 1, 8);
  }
  fixture::Floppy floppy = labelled_floppy(2);
  // Here the deleted mark is set and the status is left alone, so the result must come from the
  // mark.
  floppy.record(1, 3)->deleted = 0x10;
  auto image = d88(floppy.d88());
  EXPECT_EQ(read(*image, 1, 3).status, bios_status::deleted_data);
}

TEST(D88Image, SectorsThatAreNotThereOrNotWhatIsAskedFor) {
  fixture::Floppy floppy = labelled_floppy(3);
  floppy.remove_sector(1, 9);
  floppy.record(2, 4)->size_code = 2;  // a 512-byte ID on a track of 256-byte sectors
  floppy.record(2, 4)->data.resize(512, 0);
  floppy.add_record(1, {1, 0, 5, 1, Bytes(256, 0x77)});  // record 5 a second time
  // Sector 9 was removed above, so a search by record number alone would find this one and return
  // its 77h bytes. The no_data below shows that the ID's cylinder is compared.
  floppy.add_record(1, {9, 0, 9, 1, Bytes(256, 0x77)});  // an ID of another cylinder
  auto image = d88(floppy.d88());
  EXPECT_EQ(read(*image, 1, 9).status, bios_status::no_data);
  EXPECT_EQ(read(*image, 2, 4).status, bios_status::no_data);
  EXPECT_EQ(read(*image, 2, 4, 0, 2).status, 0);
  expect_labelled(*image, 1, 5);  // the first of the two
  EXPECT_EQ(read(*image, 1, 17).status, bios_status::no_data);
  EXPECT_EQ(read(*image, 1, 0).status, bios_status::no_data);
}

TEST(D88Image, ShortDataIsADataErrorAndLongDataIsCut) {
  fixture::Floppy floppy = labelled_floppy(2);
  // 100 bytes cannot fill a 256-byte sector: the read is a data error, and byte 256 of the buffer
  // still stays untouched.
  floppy.record(1, 2)->data.resize(100);
  // This adds 44 bytes of 55h after the labelled 256; they must not reach the buffer. Sector 4
  // behind it shows that the longer data is stepped over by its real length.
  floppy.record(1, 3)->data.resize(300, 0x55);
  auto image = d88(floppy.d88());
  const Read short_read = read(*image, 1, 2);
  EXPECT_EQ(short_read.status, bios_status::data_crc_error);
  EXPECT_EQ(short_read.bytes[256], 0xEE);
  expect_labelled(*image, 1, 3);
  expect_labelled(*image, 1, 4);
}

TEST(D88Image, DamagedFilesAreReadWithinTheirBytes) {
  const Bytes whole = labelled_floppy(4).d88();
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
    int readable_cylinder;  // a cylinder that must still read
    int lost_cylinder;      // one that must not (or -1)
  };
  // The offsets come from the layout: a 2B0h header, then 16 sectors a cylinder of 16 header bytes
  // and 256 data bytes, 272 each. Cylinder c has its table entry at 20h + 8 * c. So 2B0h + 2 * 16
  // * 272 + 6 * 272 + 100 cuts inside the seventh sector of cylinder 2, and cylinder 1 is whole.
  // With a shared entry cylinder 3 leads to cylinder 1's track, whose IDs do not match. The last
  // two rows damage fields of a sector header, at 04h and 0Eh.
  const Case cases[] = {
      {"cut in the middle of track 2's sector 7", [](Bytes& b) { b.resize(0x2B0 + 2 * 16 * 272 + 6 * 272 + 100); }, 1,
       3},
      {"cut in the middle of a sector header", [](Bytes& b) { b.resize(0x2B0 + 16 * 272 + 8); }, 0, 2},
      {"disk size larger than the file", [](Bytes& b) { images::put_u32le(b.data() + 0x1C, 0x7FFFFFFF); }, 3, -1},
      {"offset past the end", [](Bytes& b) { images::put_u32le(b.data() + 0x20 + 8 * 2, 0x00F00000); }, 3, 2},
      {"two entries sharing one track",
       [](Bytes& b) { images::put_u32le(b.data() + 0x20 + 8 * 3, images::get_u32le(b.data() + 0x20 + 8 * 1)); }, 1, 3},
      {"a count field of 65535", [](Bytes& b) { images::put_u16le(b.data() + 0x2B0 + 272 + 4, 0xFFFF); }, 1, -1},
      {"a data size past the track's end",
       [](Bytes& b) { images::put_u16le(b.data() + 0x2B0 + 16 * 272 + 0x0E, 0xFFFF); }, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = whole;
    c.damage(bytes);
    auto image = d88(bytes);
    ASSERT_TRUE(image);
    expect_labelled(*image, c.readable_cylinder, 16);
    if (c.lost_cylinder >= 0) {
      EXPECT_NE(read(*image, c.lost_cylinder, 16).status, 0);
    }
    // Goes past the last cylinder and past both ends of the records. The results are dropped: a
    // bad access would show as a crash or under a memory checker.
    for (int cylinder = 0; cylinder < 80; ++cylinder) {
      for (int record = 0; record <= 17; ++record) read(*image, cylinder, record);  // never outside the file
    }
  }
}

TEST(D88Image, ANameThatFillsItsFieldIsStillAD88) {
  Bytes bytes = labelled_floppy(2).d88();
  std::memset(bytes.data(), 'A', 18);  // 17 bytes of name and one more, as a real X1 disk has it
  auto image = d88(bytes);
  ASSERT_TRUE(image);
  expect_labelled(*image, 1, 16);
}

TEST(D88Image, NotAD88) {
  Bytes bytes = labelled_floppy(2).d88();
  struct Case {
    const char* name;
    void (*damage)(Bytes&);
  };
  // The fields hit are the media byte at 1Bh, the disk size at 1Ch and the track offsets from 20h.
  // 100h lies within the table, and 200h bytes are fewer than even the short 2A0h header.
  const Case cases[] = {
      {"unknown media byte", [](Bytes& b) { b[0x1B] = 0x05; }},
      {"first track inside the header", [](Bytes& b) { images::put_u32le(b.data() + 0x20, 0x100); }},
      {"disk size below a header", [](Bytes& b) { images::put_u32le(b.data() + 0x1C, 0x20); }},
      {"shorter than a header", [](Bytes& b) { b.resize(0x200); }},
      {"every track offset past the disk's size (an 86F's table)",
       [](Bytes& b) {
         // The lowest offset, 10000h, is already past the disk size of 9AA2h set next, and the
         // other tracks lie 3000h apart above it.
         for (int i = 0; i < 164; ++i) images::put_u32le(b.data() + 0x20 + 4 * i, i < 80 ? 0x10000 + i * 0x3000 : 0);
         images::put_u32le(b.data() + 0x1C, 0x9AA2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = bytes;
    c.damage(damaged);
    EXPECT_FALSE(images::looks_like_d88(damaged.data(), damaged.size()));
  }
}

TEST(D88Image, SeveralDisksInOneFileReadTheFirst) {
  const Bytes first = labelled_floppy(2).d88();
  Bytes file = first;
  for (int i = 0; i < 2; ++i) {
    // Unlabelled and of one cylinder, so reading cylinder 1 with its label proves that the first
    // disk was taken.
    const Bytes other = fixture::Floppy(1).d88();
    file.insert(file.end(), other.begin(), other.end());
  }
  auto image = d88(file);
  EXPECT_EQ(image->disks_in_file(), 3);
  expect_labelled(*image, 1, 16);
}

TEST(RawImage, GeometryFromSize) {
  struct Case {
    int cylinders, heads;
  };
  // A track is 16 * 256 = 4096 bytes, so 77 tracks make 315392 and 82 cylinders of two heads make
  // 164 * 4096 = 671744. The reader is given no geometry, so both numbers must follow from the
  // size.
  for (const Case c : {Case{77, 1}, Case{80, 1}, Case{77, 2}, Case{80, 2}, Case{82, 2}}) {
    SCOPED_TRACE(c.cylinders * 10 + c.heads);
    std::string reason;
    auto image = images::RawImage::open(labelled_floppy(c.cylinders).raw(c.cylinders, c.heads), reason);
    ASSERT_TRUE(image) << reason;
    EXPECT_EQ(image->cylinders(), c.cylinders);
    EXPECT_EQ(image->heads(), c.heads);
    expect_labelled(*image, c.cylinders - 1, 16);
    expect_labelled(*image, 1, 1);
    EXPECT_EQ(read(*image, c.cylinders, 1).status, bios_status::missing_address_mark);
    EXPECT_EQ(read(*image, 0, 1, c.heads).status, bios_status::missing_address_mark);
    EXPECT_EQ(read(*image, 0, 17).status, bios_status::no_data);
    EXPECT_EQ(read(*image, 0, 0).status, bios_status::no_data);
    EXPECT_EQ(read(*image, 0, 1, 0, 2).status, bios_status::no_data);
  }
}

TEST(RawImage, RefusesSizesThatAreNotWholeTracks) {
  // Nothing at all, one byte short of a track, 77 tracks and one sector more, and 87 whole tracks:
  // odd, so not two-sided, and yet not taken as one side.
  for (std::size_t size : {std::size_t{0}, std::size_t{4095}, std::size_t{315392 + 256}, std::size_t{87 * 4096}}) {
    std::string reason;
    EXPECT_FALSE(images::RawImage::open(Bytes(size, 0), reason)) << size;
    EXPECT_NE(reason, "");
  }
}

TEST(RawImage, GreaseweazleUnreadSectorFillerIsADataError) {
  fixture::Floppy floppy = labelled_floppy(2);
  const char filler[] = "-=[BAD SECTOR]=-";
  // The 16 characters repeat 16 times to fill the sector; % 16 leaves out the literal's NUL.
  for (int i = 0; i < 256; ++i) floppy.sector(1, 4)[i] = static_cast<std::uint8_t>(filler[i % 16]);
  std::string reason;
  auto image = images::RawImage::open(floppy.raw(2, 1), reason);
  EXPECT_EQ(read(*image, 1, 4).status, bios_status::data_crc_error);
  expect_labelled(*image, 1, 5);
}

// The program's own filler is of one sector: at its address it is a sector of which nothing is kept; elsewhere, or
// with a byte changed, it is bytes like any other.
TEST(RawImage, TheLostSectorFillerReadsAsNothingKeptAtItsOwnAddressOnly) {
  struct Case {
    const char* what;
    int cylinder, record;  // where the filler of cylinder 3, sector 7 is put
    int changed_byte;      // -1: none
    std::uint8_t status;
  };
  const Case cases[] = {
      {"at its address", 3, 7, -1, bios_status::missing_data_address_mark},
      {"on another sector", 3, 8, -1, bios_status::normal_end},
      {"on another cylinder", 4, 7, -1, bios_status::normal_end},
      {"a byte of its last line changed", 3, 7, 255, bios_status::normal_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::Floppy floppy = labelled_floppy(6);
    // The text names cylinder 3, sector 7 wherever it is put, so on 3/8 or 4/7 it no longer
    // matches its address.
    images::fill_lost_sector(3, 0, 7, floppy.sector(c.cylinder, c.record));
    // Byte 255 is far behind the first line, so comparing that line alone would wrongly take the
    // sector for the filler.
    if (c.changed_byte >= 0) floppy.sector(c.cylinder, c.record)[c.changed_byte] ^= 1;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(floppy.sector(c.cylinder, c.record)), 32),
              "-=[ LOST SECTOR C03 H0 R07 ]=-\r\n");
    std::string reason;
    auto image = images::RawImage::open(floppy.raw(6, 1), reason);
    const auto sector = read(*image, c.cylinder, c.record);
    EXPECT_EQ(sector.status, c.status);
    if (c.status != bios_status::normal_end) {
      // The caller gets zeros, not the filler's text, for a sector of which nothing is kept.
      EXPECT_TRUE(std::all_of(sector.bytes, sector.bytes + 256, [](std::uint8_t b) { return b == 0; }));
    }
  }
}

TEST(UnitDiskBios, DeviceCodesReachUnitsZeroToThree) {
  std::string reason;
  auto image = images::RawImage::open(labelled_floppy(2).raw(2, 1), reason);
  images::UnitDiskBios bios;
  // The BIOS is given a bare pointer; image is declared first and so outlives it.
  bios.attach(2, image.get());
  std::uint8_t buffer[256];
  // Asks for record 3 of cylinder 1, labelled 1 and 3. AH takes the command in and gives the
  // status back, which must equal the return value.
  auto call = [&](std::uint8_t command, std::uint8_t device) {
    platform::DiskBiosRegisters r;
    r.ah = command;
    r.al = device;
    r.bx = 256;
    r.ch = 1;
    r.cl = 1;
    r.dl = 3;
    r.es_bp = buffer;
    const std::uint8_t status = bios.interrupt_1bh(r);
    EXPECT_EQ(r.ah, status);
    return status;
  };
  // The high half of the device code is the type, the low half the unit: 12h is type 1, unit 2.
  // Below, 02h and 92h name unit 2 under other types, and 1Ah names unit 10.
  EXPECT_EQ(call(0x56, 0x12), 0);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 3);
  EXPECT_EQ(call(0x56, 0x10), bios_status::not_ready);  // an empty unit
  EXPECT_EQ(call(0x56, 0x02), bios_status::not_ready);  // another device type
  EXPECT_EQ(call(0x56, 0x92), bios_status::not_ready);
  EXPECT_EQ(call(0x56, 0x1A), bios_status::not_ready);     // no unit 10
  EXPECT_EQ(call(0x55, 0x12), bios_status::abnormal_end);  // not READ DATA
}

TEST(LibDskUnit, ErrorsWithoutAStatusOfTheirOwnAreAnAbnormalEnd) {
  const std::pair<int, std::uint8_t> table[] = {
      {DSK_ERR_SYSERR, 0x80}, {DSK_ERR_CORRUPT, 0x80}, {DSK_ERR_UNKNOWN, 0x80}, {DSK_ERR_NOMEM, 0x80}, {-9999, 0x80},
  };
  for (const auto& [error, status] : table) EXPECT_EQ(posix::bios_status_of_libdsk_error(error), status) << error;
}

TEST(ImageDisk, RecordTypes) {
  // The marks are all put on cylinder 3, so cylinder 76 at the end shows that the tracks after
  // them are still found.
  fixture::Floppy floppy = labelled_floppy(77);
  floppy.set_status(3, 1, 0xC0);     // record type 0: an ID without data
  floppy.record(3, 2)->deleted = 1;  // type 3
  floppy.set_status(3, 4, 0xB0);     // type 5
  floppy.remove_sector(3, 6);
  testing_support::TempDir dir;
  const Bytes imd = floppy.imd();
  dir.write("disk.imd", std::string(imd.begin(), imd.end()));
  std::string reason;
  std::string note;
  auto unit = testing_support::HostDisks().open(dir.file("disk.imd"), reason, note);
  ASSERT_TRUE(unit) << reason;
  struct Case {
    int cylinder, record, head;
    std::uint8_t status;
  };
  // A deleted record reads well with its mark (10h), as a controller says it. A sector left out of a track of
  // others is no sector of that ID (C0h); a track that is not there, no address mark.
  const Case cases[] = {{3, 3, 0, 0x00}, {3, 1, 0, 0xC0}, {3, 2, 0, 0x10},  {3, 4, 0, 0xB0},
                        {3, 6, 0, 0xC0}, {3, 5, 1, 0xE0}, {80, 1, 0, 0xE0}, {200, 1, 0, 0xE0}};
  for (const Case& c : cases) {
    EXPECT_EQ(read(*unit, c.cylinder, c.record, c.head).status, c.status) << c.cylinder << '/' << c.record;
  }
  expect_labelled(*unit, 76, 16);
}

// Two reads of cylinder 1's sector 9, as their opener gives them: the first rebuilt it from three copies (two bits
// in doubt); the second has it damaged, or read well with the same bytes.
class TwoReadsOfASector final : public images::DiskOpener {
 public:
  // The fills differ, so the bytes in a merge tell which read they came from.
  static constexpr std::uint8_t rebuilt_fill = 0x11, damaged_fill = 0x22;
  explicit TwoReadsOfASector(bool second_read_well) : second_read_well_(second_read_well) {}
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string&, std::string&) override {
    auto read = std::make_unique<images::SectorImage>();
    // The first read has status 0 in both variants; only its mark tells that it was rebuilt.
    const bool good = name == "first" || second_read_well_;
    std::uint8_t bytes[256];
    std::memset(bytes, good ? rebuilt_fill : damaged_fill, sizeof bytes);
    read->put(1, 0, 9, good ? 0x00 : bios_status::data_crc_error, bytes);
    // After the put, because a mark on an empty place is not kept and a later put would clear it.
    if (name == "first") read->mark_rebuilt(1, 0, 9, {3, 2});
    return read;
  }

 private:
  bool second_read_well_;
};

// A sector that a read rebuilt from its damaged copies stays rebuilt in a merge, with what it was rebuilt from,
// unless another read gave it with a good CRC; without rebuilding, it is no good copy: damaged, its bytes kept.
TEST(MergedReads, ASectorThatAReadOnlyRebuiltIsGoodOnlyWhenRebuildingIsOn) {
  struct Case {
    bool second_read_well;
    bool rebuild;
    std::uint8_t status;
    images::Rebuilt rebuilt;
  };
  // Followed through: with rebuilding on and a damaged second read, 11h with status 0 and {3, 2}
  // wins. With it off neither read is good, so the status is a CRC error and the mark is gone, yet
  // the 11h bytes are kept. A good second read gives status 0 without a mark either way.
  const Case cases[] = {
      {false, true, 0x00, {3, 2}},
      {false, false, bios_status::data_crc_error, {}},
      {true, true, 0x00, {}},
      {true, false, 0x00, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.second_read_well ? "a good copy beside it" : "a damaged copy beside it") +
                 (c.rebuild ? "" : ", without rebuilding"));
    TwoReadsOfASector reads(c.second_read_well);
    images::MergingOpener opener(reads, {"first", "second"}, c.rebuild);
    std::string reason, note;
    const std::unique_ptr<images::FloppyUnit> merged = opener.open("first", reason, note);
    ASSERT_TRUE(merged) << reason;
    const Read got = read(*merged, 1, 9);
    EXPECT_EQ(got.status, c.status);
    // The rebuilt bytes, whatever the sector's status: a damaged one keeps them for --salvage.
    EXPECT_EQ(got.bytes[0], TwoReadsOfASector::rebuilt_fill);
    EXPECT_EQ(got.bytes[255], TwoReadsOfASector::rebuilt_fill);
    const images::Rebuilt from = merged->rebuilt({1, 0, 9, 1});
    EXPECT_EQ(from.copies, c.rebuilt.copies);
    EXPECT_EQ(from.bits_in_doubt, c.rebuilt.bits_in_doubt);
  }
}

// What a sector was rebuilt from holds until a sector is put there again.
TEST(SectorImage, ASectorRebuiltIsSaidSoUntilPutAgain) {
  images::SectorImage floppy;
  const std::uint8_t bytes[256] = {};
  floppy.mark_rebuilt(2, 0, 5, {4, 1});  // nothing there yet: nothing to mark
  EXPECT_EQ(floppy.rebuilt({2, 0, 5, 1}).copies, 0);
  floppy.put(2, 0, 5, 0x00, bytes);
  floppy.mark_rebuilt(2, 0, 5, {4, 1});
  EXPECT_EQ(floppy.rebuilt({2, 0, 5, 1}).copies, 4);
  EXPECT_EQ(floppy.rebuilt({2, 0, 5, 1}).bits_in_doubt, 1);
  EXPECT_EQ(floppy.rebuilt({2, 0, 6, 1}).copies, 0);
  EXPECT_EQ(floppy.rebuilt({2, 0, 5, 2}).copies, 0);  // a sector of another size is another sector
  // The same bytes and status again: the put itself clears the mark, not a change in content.
  floppy.put(2, 0, 5, 0x00, bytes);
  EXPECT_EQ(floppy.rebuilt({2, 0, 5, 1}).copies, 0);
  EXPECT_EQ(floppy.rebuilt({2, 0, 5, 1}).bits_in_doubt, 0);
}

}  // namespace
