// Small files that promise far more work than they hold, and disks that would hold up a box: each is answered
// within a bound of processor time that grows with its bytes (work done, whatever the machine's load), with a
// note or a refusal, and the box goes on.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "images/bytes.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

void append(fixture::Bytes& to, const fixture::Bytes& bytes) {
  const std::size_t at = to.size();
  to.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

// An LDBS block: its 20-byte header ("LDB\1", its type, its lengths on disk and of its contents), its contents.
fixture::Bytes ldbs_block(const char* type, const fixture::Bytes& contents) {
  fixture::Bytes block(20 + contents.size(), 0);
  std::copy_n("LDB\x01", 4, block.begin());
  std::copy_n(type, 4, block.begin() + 4);
  images::put_u32le(block.data() + 8, static_cast<std::uint32_t>(contents.size()));
  images::put_u32le(block.data() + 12, static_cast<std::uint32_t>(contents.size()));
  std::copy(contents.begin(), contents.end(), block.begin() + 20);
  return block;
}

// A track directory of that many entries, every one naming the one track block, of that many sectors of 1,024
// bytes (all their filler byte).
fixture::Bytes ldbs_one_track_named_again(int entries, int sectors) {
  fixture::Bytes file(20, 0);
  std::copy_n(
      "LBS\x01"
      "DSK\x02",
      8, file.begin());
  fixture::Bytes track(6, 0);
  images::put_u16le(track.data() + 0, 6);   // the fixed part
  images::put_u16le(track.data() + 2, 12);  // a sector entry
  images::put_u16le(track.data() + 4, static_cast<std::uint16_t>(sectors));
  for (int sector = 0; sector < sectors; ++sector) {
    track.insert(track.end(), {0, 0, static_cast<std::uint8_t>(sector), 3, 0, 0, 0, 0xE5, 0, 0, 0, 0});
  }
  const auto track_at = static_cast<std::uint32_t>(file.size());
  append(file, ldbs_block("T\0\0\0", track));
  fixture::Bytes directory(2, 0);
  images::put_u16le(directory.data() + 0, static_cast<std::uint16_t>(entries));
  for (int entry = 0; entry < entries; ++entry) {
    directory.insert(directory.end(), {'T', static_cast<std::uint8_t>(entry % 80), 0,
                                       static_cast<std::uint8_t>(entry / 80 % 2), 0, 0, 0, 0});
    images::put_u32le(directory.data() + directory.size() - 4, track_at);
  }
  images::put_u32le(file.data() + 16, static_cast<std::uint32_t>(file.size()));
  append(file, ldbs_block("DIR\x01", directory));
  return file;
}

// TeleDisk, packed: tracks of 254 sectors of 8 KB (a count of 255 ends the disk), each "repeat this 2-byte pattern
// 4,096 times" in 13 bytes.
fixture::Bytes teledisk_of_large_sectors(int tracks) {
  fixture::Bytes body = fixture::teledisk_comment("large sectors");
  for (int track = 0; track < tracks; ++track) {
    const fixture::Bytes header = fixture::teledisk_track_header(254, track % 80, 0);
    body.insert(body.end(), header.begin(), header.end());
    // The same record throughout: what packs best.
    for (int sector = 0; sector < 254; ++sector)
      body.insert(body.end(), {0, 0, 1, 6, 0, 0, 5, 0, 1, 0, 0x10, 0xAA, 0x55});
  }
  body.push_back(0xFF);
  return fixture::teledisk_file(std::move(body), true);
}

// ImageDisk: tracks of 255 "filled" sectors whose table of sizes says 65,535 bytes each.
fixture::Bytes imd_of_filled_giant_sectors(int tracks) {
  const std::string header = "IMD 1.18: 01/01/2027 00:00:00\r\nfilled\x1A";
  fixture::Bytes file(header.begin(), header.end());
  for (int track = 0; track < tracks; ++track) {
    file.insert(file.end(), {5, static_cast<std::uint8_t>(track % 80), 0, 255, 0xFF});
    for (int sector = 0; sector < 255; ++sector) file.push_back(static_cast<std::uint8_t>(sector + 1));
    for (int sector = 0; sector < 255; ++sector) file.insert(file.end(), {0xFF, 0xFF});
    for (int sector = 0; sector < 255; ++sector) file.insert(file.end(), {2, 0xE5});
  }
  return file;
}

struct WorkCase {
  const char* what;
  const char* file;
  fixture::Bytes bytes;
  const char* said;
};

TEST(HostileWork, AFileIsAnsweredWithinTheBoundOfItsBytes) {
  // Each costs the processor seconds as the readers were, a few kilobytes or megabytes making tens of megabytes.
  const WorkCase cases[] = {
      {"an LDBS directory naming one track block of 16,384 sectors 8,192 times", "entries.ldbs.gz",
       fixture::gzip(ldbs_one_track_named_again(8192, 16384)),
       "8191 entries of its directory name a track or a track block again, and are passed over; 1 track lists "
       "more sectors than a floppy track holds (64), and only the first are read: the others are read"},
      {"TeleDisk of 8 KB sectors, 13 bytes each, unpacking to 46 MB", "large.td0", teledisk_of_large_sectors(14000),
       "rupotxt: large.td0: 20320 sectors of more than 1,024 bytes are passed over, unread; 13920 tracks come again "
       "in the file, and are passed over; 80 tracks list more sectors than a floppy track holds (64)"},
      {"ImageDisk of filled sectors of 65,535 bytes, packed", "giant.imd.gz",
       fixture::gzip(imd_of_filled_giant_sectors(20000)),
       "rupotxt: giant.imd.gz: 20400 sectors of a size that no floppy of 128 to 1,024-byte sectors has are passed "
       "over, unread; 19920 tracks come again in the file, and are passed over; 80 tracks list more sectors"},
  };
  for (const WorkCase& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace workspace;
    workspace.put(c.file, c.bytes);
    // At most 2 s of the processor for each megabyte, and 3 s at least; the sanitizers' own cost on top.
    const double megabytes = static_cast<double>(c.bytes.size()) / (1024 * 1024);
    double seconds = std::max(3.0, 2.0 * megabytes);
    std::vector<std::pair<int, rlim_t>> limits;
#if defined(RUPOTXT_SANITIZED)
    seconds *= 4;
#else
    limits.push_back({RLIMIT_AS, rlim_t{256} << 20});  // the sanitizer's shadow memory fits under no such limit
#endif
    limits.push_back({RLIMIT_CPU, static_cast<rlim_t>(std::ceil(seconds))});
    const auto run = workspace.run_limited(limits, {"--list", c.file});
    EXPECT_EQ(run.signal, 0) << "past the bound of " << seconds << " s of the processor for " << megabytes << " MB";
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_TRUE(run.status == 65 || run.status == 66) << run.status << "\n" << run.err;
  }
}

// A FIFO that no program writes to is no disk: it is named, with why, and the box goes on to the next disk.
TEST(HostileWork, AFifoWithNoWriterHoldsUpNoBox) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  fixture::Floppy floppy;
  floppy.set_entry(1, "MEMO", 0x0003);
  floppy.write_document(0x0003, pairs_of("hello\n"));
  workspace.put("first.d88", floppy.d88());
  ASSERT_EQ(mkfifo(workspace.path("waiting.d88").c_str(), 0600), 0);
  workspace.put("third.d88", floppy.d88());
  const auto run = workspace.run({"--export", "out", "first.d88", "waiting.d88", "third.d88"}, "");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 66) << run.err;
  EXPECT_NE(run.err.find("rupotxt: waiting.d88: a pipe that nothing was written into for 5 seconds (a FIFO that no "
                         "program writes to)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(workspace.read("out/first/MEMO.TXT"), crlf("hello \n"));  // a pair holds two single bytes
  EXPECT_EQ(workspace.read("out/third/MEMO.TXT"), crlf("hello \n"));
}

// A pipe that a program writes to is read whole, however it is named: a process substitution.
TEST(HostileWork, APipeWithAWriterIsReadWhole) {
  Workspace workspace;
  fixture::Floppy floppy;
  floppy.set_entry(1, "MEMO", 0x0003);
  floppy.write_document(0x0003, pairs_of("hello\n"));
  workspace.put("disk.d88", floppy.d88());
  const auto run = testing_support::run_program(
      "/bin/bash", {"-c", std::string(RUPOTXT_PROGRAM) + " --list <(cat disk.d88)"}, "", workspace.dir.path().string());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(" 1\tMEMO\t", 0), 0u) << run.out;
}

}  // namespace
}  // namespace e2e
