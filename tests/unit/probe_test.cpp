// Reading sectors through the disk BIOS and finding the drive with the floppy.
#include <gtest/gtest.h>

#include "disk/disk_access.h"
#include "layout/directory.h"
#include "tests/fakes/fake_disk_bios.h"

namespace {

// One arrangement of the drives, with the reads it must cause in order, each logged as
// device:sector, and the device code left behind.
struct ProbeCase {
  const char* name;
  void (*arrange)(platform::FakeDiskBios&);
  bool found;
  const char* calls;
  std::uint8_t device_after;
};

// A drive counts as found only when sectors 5, 6 and 7 all read. The first one that fails sends
// the probe to the next unit, so an empty drive costs one read. When no unit passes, the device
// code is left at 14h, one past the last unit, 13h.
const ProbeCase probe_cases[] = {
    {"floppy in unit 0", [](platform::FakeDiskBios& b) { b.insert_floppy(0x10); }, true, "10:5 10:6 10:7", 0x10},
    {"floppy in unit 2 only", [](platform::FakeDiskBios& b) { b.insert_floppy(0x12); }, true,
     "10:5 11:5 12:5 12:6 12:7", 0x12},
    {"sector 6 fails on unit 0",
     [](platform::FakeDiskBios& b) {
       // Only sector 6 fails on this unit. Sector 5 still reads, which is why the log shows 10:6
       // before the move to unit 1.
       b.fail_sector(0x10, 0, 6, 0xB0);
       b.insert_floppy(0x11);
     },
     true, "10:5 10:6 11:5 11:6 11:7", 0x11},
    {"no floppy anywhere", [](platform::FakeDiskBios&) {}, false, "10:5 11:5 12:5 13:5", 0x14},
    {"sector 7 fails on every unit",
     [](platform::FakeDiskBios& b) {
       for (std::uint8_t d = 0x10; d <= 0x13; ++d) b.fail_sector(d, 0, 7, 0xE0);
     },
     false, "10:5 10:6 10:7 11:5 11:6 11:7 12:5 12:6 12:7 13:5 13:6 13:7", 0x14},
};

TEST(ProbeDrives, TriesUnitsInOrderAndKeepsTheOneFound) {
  for (const ProbeCase& c : probe_cases) {
    SCOPED_TRACE(c.name);
    platform::FakeDiskBios bios;
    c.arrange(bios);
    disk::DiskAccess disk(bios);
    layout::Directory directory(disk);
    EXPECT_EQ(disk.probe_drives(directory), c.found);
    EXPECT_EQ(bios.log(), c.calls);
    EXPECT_EQ(disk.device_code, c.device_after);
    EXPECT_FALSE(bios.saw_bad_registers());
  }
}

TEST(ProbeDrives, LaterReadsGoToTheDriveFound) {
  platform::FakeDiskBios bios;
  bios.insert_floppy(0x12);
  disk::DiskAccess disk(bios);
  layout::Directory directory(disk);
  ASSERT_TRUE(disk.probe_drives(directory));
  // Drops the probe's own reads, so the log holds just the read below, as
  // device:cylinder/head/sector.
  bios.clear_log();
  disk.read_sector(disk.device_code, 3, 0, 9, 1, disk.sector_buffer);
  EXPECT_EQ(bios.log(), "12:3/0/9");
}

// Even 10h, which the image readers use for a deleted mark on data that read well, makes the probe
// pass over the drive.
TEST(ReadSector, AnyNonzeroStatusIsAFailureAndIsReturnedUnchanged) {
  for (std::uint8_t status : {0x01, 0x10, 0x60, 0xC0, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(status));
    platform::FakeDiskBios bios;
    // Sector 5 is the first one probed, and it fails on all four units so that no other drive can
    // satisfy the probe.
    for (std::uint8_t d = 0x10; d <= 0x13; ++d) bios.fail_sector(d, 0, 5, status);
    disk::DiskAccess disk(bios);
    layout::Directory directory(disk);
    EXPECT_EQ(disk.read_sector(0x10, 0, 0, 5, 1, disk.sector_buffer), status);
    EXPECT_FALSE(disk.probe_drives(directory));
  }
}

TEST(ReadSector, LoadsTheRegistersOfOneReadDataCall) {
  struct RecordingBios : platform::DiskBios {
    platform::DiskBiosRegisters seen;
    int calls = 0;
    std::uint8_t interrupt_1bh(platform::DiskBiosRegisters& r) override {
      seen = r;
      ++calls;
      // A nonzero status, so the count of one call below also shows that a failed read is not
      // tried again.
      return 0x42;
    }
  } bios;
  disk::DiskAccess disk(bios);
  // Values above a byte reach the BIOS as their low eight bits.
  EXPECT_EQ(disk.read_sector(0x111, 0x14D, 0x100, 0x107, 1, disk.sector_buffer), 0x42);
  EXPECT_EQ(bios.calls, 1);
  EXPECT_EQ(bios.seen.ah, 0x56);
  EXPECT_EQ(bios.seen.al, 0x11);
  // Size code 1 means 128 << 1 = 256 bytes; the code itself goes to CH.
  EXPECT_EQ(bios.seen.bx, 256);
  EXPECT_EQ(bios.seen.ch, 1);
  EXPECT_EQ(bios.seen.cl, 0x4D);
  EXPECT_EQ(bios.seen.dh, 0);
  EXPECT_EQ(bios.seen.dl, 7);
  EXPECT_EQ(bios.seen.es_bp, disk.sector_buffer);
}

}  // namespace
