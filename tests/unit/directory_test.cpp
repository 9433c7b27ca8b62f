// The directory sectors and the document name slots.
#include <gtest/gtest.h>

#include <string>

#include "layout/directory.h"
#include "tests/fakes/fake_disk_bios.h"
#include "tests/support/bytes.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::hex;

struct SlotCase {
  const char* name;
  std::string entry_name;  // the entry's eight name bytes
  std::string slot;        // what the slot then holds as a string
};

// The length argument keeps what follows an embedded zero: without it the string would end after
// AB, and the entry would lack the CDEFG that must not show in the slot's name.
const SlotCase slot_cases[] = {
    {"eight bytes, no zero", "ABCDEFGH", "ABCDEFGH"},
    {"two bytes, a zero, five more", std::string("AB\0CDEFG", 8), "AB"},
    {"first byte zero", std::string("\0BCDEFGH", 8), ""},
    {"blanks kept, trailing too", "A B  ", "A B  "},
    {"Shift_JIS bytes as they are", hex("93 FA 8B 4C"), hex("93 FA 8B 4C")},
};

TEST(LoadDirectory, CopiesEachEntryNameIntoItsSlot) {
  for (const SlotCase& c : slot_cases) {
    SCOPED_TRACE(c.name);
    platform::FakeDiskBios bios;
    auto& sector = bios.sector(0x10, 0, 6);
    testing_support::put_entry(sector, 3, c.entry_name, 0x1234);
    // A name of eight non-zero bytes runs right up to these, so a copy that took a ninth byte
    // would put an extra A in the slot.
    for (int i = 8; i < 32; ++i) sector[3 * 32 + i] = 0x41;  // bytes 8-31 play no part
    disk::DiskAccess disk(bios);
    layout::Directory directory(disk);
    ASSERT_EQ(directory.load_directory(), 0);
    EXPECT_EQ(std::string(directory.name(11)), c.slot);  // entry 3 of sector 6
    // The comparison above stops at the first zero wherever it lies; this one pins the terminator
    // of a full name to index 8.
    EXPECT_EQ(directory.document_names[11][8], 0);
  }
}

// Eight 32-byte entries fill a 256-byte sector and the directory starts at sector 5, so the slot
// is (sector - 5) * 8 + entry. The last one checked is (7 - 5) * 8 + 7 = 23.
TEST(LoadDirectory, SlotNumberIsSectorAndEntry) {
  platform::FakeDiskBios bios;
  testing_support::put_entry(bios.sector(0x10, 0, 5), 0, "ZERO", 0);
  testing_support::put_entry(bios.sector(0x10, 0, 5), 7, "SEVEN", 0);
  testing_support::put_entry(bios.sector(0x10, 0, 7), 7, "LAST", 0);
  disk::DiskAccess disk(bios);
  layout::Directory directory(disk);
  ASSERT_EQ(directory.load_directory(), 0);
  EXPECT_STREQ(directory.name(0), "ZERO");
  EXPECT_STREQ(directory.name(7), "SEVEN");
  EXPECT_STREQ(directory.name(23), "LAST");
}

TEST(LoadDirectory, AFailedSectorLeavesItsSlotsAndTheLaterOnesUnchanged) {
  platform::FakeDiskBios bios;
  testing_support::put_entry(bios.sector(0x10, 0, 5), 1, "OLD1", 0);
  testing_support::put_entry(bios.sector(0x10, 0, 6), 1, "OLD9", 0);
  disk::DiskAccess disk(bios);
  layout::Directory directory(disk);
  ASSERT_EQ(directory.load_directory(), 0);

  testing_support::put_entry(bios.sector(0x10, 0, 5), 1, "NEW1", 0);
  // Sector 5 has filled its slots by the time sector 6 fails, so NEW1 arrives even though the load
  // returns 1. Slot 9, which is (6 - 5) * 8 + 1, keeps the name from the first load.
  bios.fail_sector(0x10, 0, 6, 0xC0);
  EXPECT_EQ(directory.load_directory(), 1);
  EXPECT_STREQ(directory.name(1), "NEW1");
  EXPECT_STREQ(directory.name(9), "OLD9");

  testing_support::put_entry(bios.sector(0x10, 0, 5), 1, "NEWER", 0);
  bios.fail_sector(0x10, 0, 5, 0xC0);
  EXPECT_EQ(directory.load_directory(), 1);
  EXPECT_STREQ(directory.name(1), "NEW1");
}

TEST(ProbeDrives, TheSuccessfulTryOverwritesSlotsOfAFailedOne) {
  platform::FakeDiskBios bios;
  testing_support::put_entry(bios.sector(0x10, 0, 5), 2, "UNIT0", 0);
  bios.fail_sector(0x10, 0, 6, 0xC0);
  // An empty name in the same slot proves the overwrite: if empty names were skipped, UNIT0 from
  // the failed unit would still be there.
  testing_support::put_entry(bios.sector(0x11, 0, 5), 2, "", 0);
  disk::DiskAccess disk(bios);
  layout::Directory directory(disk);
  ASSERT_TRUE(disk.probe_drives(directory));
  EXPECT_STREQ(directory.name(2), "");
}

}  // namespace
