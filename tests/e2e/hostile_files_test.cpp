// Disk files as a box of downloaded images may hold them: names that mean
// something to LibDsk, packed files that unpack to far more than a floppy,
// images that come through a pipe.
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "tests/e2e/e2e_support.h"
#include "tools/flux_writer.h"

namespace e2e {
namespace {

// One good disk with a single document, number 1, named MEMO, is what most tests here start from,
// wrapped as one image format or another. Each test puts its files into a Workspace, runs the real
// program as a child process there and judges it from outside, by exit status, output and files
// left. A list that begins with document 1 and MEMO proves that the disk was really read.
fixture::Floppy one_document_floppy() { return floppy_of({{1, "MEMO", 0x0003, pairs_of("hello\n")}}); }

// The seed fixes the whole sequence, so a failing run can be repeated with the same bytes; the
// cast keeps the low 8 bits of each number drawn.
fixture::Bytes random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  fixture::Bytes bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

// A folder of programs under the names LibDsk would run, each leaving a mark when run.
std::string plant_marking_programs(const Workspace& workspace) {
  const std::string bin = workspace.path("bin");
  std::filesystem::create_directory(bin);
  for (const char* name : {"mark", "sh", "true"}) {
    const std::string program = bin + "/" + name;
    // The script names its interpreter and touch by full path, because the program under test runs
    // with a PATH that holds the planted folder alone.
    workspace.put(std::string("bin/") + name, "#!/bin/sh\n/usr/bin/touch " + workspace.path("ran") + "\n");
    // Without the execute bits a launch would fail, and the missing mark would then prove nothing.
    chmod(program.c_str(), 0755);
  }
  return bin;
}

TEST(HostileNames, ANameLibDskWouldRunOrOpenIsReadAsWhatItHolds) {
  const fixture::Floppy floppy = one_document_floppy();
  struct Content {
    const char* what;
    fixture::Bytes bytes;
    int status;
  };
  // The status follows the content, whatever the name. 5000 random bytes fit no format and give
  // 66, while 77 * 4096 = 315392 bytes pass as a disk by their size and fail only later, with 65.
  const Content contents[] = {
      {"ImageDisk", floppy.imd(), 0},
      {"D88", floppy.d88(), 0},
      {"raw", floppy.raw(), 0},
      {"random bytes", random_bytes(5000, 1), 66},
      {"random tracks", random_bytes(77 * 4096, 2), 65},  // a raw image of 77 tracks, by its size
  };
  for (const char* name : {"fork:mark", "fork:sh", "fork:true", "serial:/dev/null"}) {
    for (const Content& content : contents) {
      SCOPED_TRACE(std::string(name) + " holding " + content.what);
      // A new workspace for each pair of name and content, so a mark found below can only come
      // from this run.
      Workspace workspace;
      const std::string bin = plant_marking_programs(workspace);
      // "serial:/dev/null" has slashes in it, so as a file it is "null" in the folder
      // "serial:/dev", which must exist before the file is put there. For the "fork:" names the
      // parent is the workspace itself.
      std::filesystem::create_directories(std::filesystem::path(workspace.path(name)).parent_path());
      workspace.put(name, content.bytes);
      // The name is given relative to the working folder, so that the argument itself begins with
      // "fork:" or "serial:"; a full path in front would hide the prefix.
      const auto run =
          testing_support::run_program(RUPOTXT_PROGRAM, {"--list", name}, "", workspace.dir.path(),
                                       testing_support::hang_guard_seconds, false, {"LC_ALL=C", "PATH=" + bin});
      EXPECT_FALSE(workspace.exists("ran")) << "a program ran";
      EXPECT_EQ(run.status, content.status) << run.err;
      if (content.status == 0) {
        EXPECT_EQ(run.out.rfind(" 1\tMEMO\t", 0), 0u);
      } else if (content.status == 66) {
        EXPECT_EQ(run.err, std::string("rupotxt: ") + name + ": not a floppy image in a format this program reads\n");
      }
    }
  }
}

TEST(HostilePackedFiles, NothingUnpacksPastTheLimitOrIsLeftBehind) {
  struct Case {
    const char* what;
    fixture::Bytes bytes;
    const char* said;
    int status = 66;
  };
  // Ten header bytes come first and their checksum is appended below, low byte first, so that the
  // header is consistent and the noise behind it gets as far as being unpacked.
  fixture::Bytes teledisk_header = {'t', 'd', 0, 0, 0x15, 0, 0, 0, 0, 1};
  std::uint16_t crc = 0;
  // A 16-bit CRC, highest bit first, starting from 0. The first byte, 't' (74h), makes crc 7400h;
  // one shift gives E800h, and the next, with the top bit set, gives D000h ^ A097h = 7097h.
  for (std::uint8_t byte : teledisk_header) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0xA097 : crc << 1);
  }
  teledisk_header.push_back(static_cast<std::uint8_t>(crc));
  teledisk_header.push_back(static_cast<std::uint8_t>(crc >> 8));
  const fixture::Bytes teledisk_noise = random_bytes(2 * 1024 * 1024, 3);
  teledisk_header.insert(teledisk_header.end(), teledisk_noise.begin(), teledisk_noise.end());
  const Case cases[] = {
      {"gzip bomb", fixture::gzip(fixture::Bytes(100u * 1024 * 1024, 0)), "unpacks to more than 64 MB"},
      {"gzip cut short",
       [] {
         // Half the file loses the end of the packed data and the gzip trailer with its checksum
         // and length, while the gzip header at the front stays.
         fixture::Bytes packed = fixture::gzip(one_document_floppy().imd());
         packed.resize(packed.size() / 2);
         return packed;
       }(),
       "gzip-packed, but damaged or cut short"},
      {"gzip of gzip", fixture::gzip(fixture::gzip(one_document_floppy().imd())), "packed again (gzip)"},
      {"Squeeze",
       [] {
         fixture::Bytes squeezed = {0x76, 0xFF};
         // The new size counts the two bytes already there: 8192 in all, 8190 of them filler.
         squeezed.resize(8 * 1024, 0xAA);
         return squeezed;
       }(),
       "packed with Squeeze; unpack it first"},
      // Unpacked within the limit, its noise holds no sector: a disk, damaged.
      {"TeleDisk, advanced compression, of noise", teledisk_header, "no sector reads at all", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace workspace;
    // The folder is empty before the run, so whatever is in it afterwards was left by the program.
    std::filesystem::create_directory(workspace.path("tmp"));
    workspace.put("disk", c.bytes);
    const auto run = testing_support::run_program(RUPOTXT_PROGRAM, {"--list", "disk"}, "", workspace.dir.path(), 60,
                                                  false, {"LC_ALL=C", "TMPDIR=" + workspace.path("tmp")});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(workspace.path("tmp"))) << "left in the temporary folder";
  }
}

TEST(HostilePackedFiles, OtherToolsImagesLeaveNothingInTheTemporaryFolder) {
  Workspace workspace;
  std::filesystem::create_directory(workspace.path("tmp"));
  workspace.put("disk.imd", one_document_floppy().imd());
  // The packed files above all end in an error; here the run succeeds, and the temporary folder
  // must be just as empty.
  const auto run = testing_support::run_program(RUPOTXT_PROGRAM, {"--list", "disk.imd"}, "", workspace.dir.path(),
                                                testing_support::hang_guard_seconds, false,
                                                {"LC_ALL=C", "TMPDIR=" + workspace.path("tmp")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(" 1\tMEMO\t", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(workspace.path("tmp")));
}

TEST(ImagesFromAPipe, AreReadWholeAndAtOnce) {
  // std::pair deduces const char* from each literal, whatever its length, so both pairs have one
  // type and can share the list.
  for (const auto& [what, bytes] : {std::pair{"ImageDisk", one_document_floppy().imd()},
                                    std::pair{"gzip-packed D88", fixture::gzip(one_document_floppy().d88())}}) {
    SCOPED_TRACE(what);
    Workspace workspace;
    // The string is built from a range, so zero bytes in the image do not end it early.
    const auto run = workspace.run({"--list", "/dev/stdin"}, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind(" 1\tMEMO\t", 0), 0u) << run.out;
  }
}

// One disk's failure is never the box's: a file that asks for more memory than the system gives is left out.
TEST(HostileFiles, ADiskPastTheMemoryLimitIsLeftOutAndTheBoxGoesOn) {
#if defined(RUPOTXT_SANITIZED)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#else
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  // An SCP header and, sparse on the disk, 63 MB more: under a 64 MB address space it cannot be held.
  workspace.put("big.scp", std::string("SCP\x19\x80\x03\x00\x00\x01\x00\x01\x00", 12));
  // The size set is the total, header included: 63 MB of the 64 MB allowed, which leaves 1 MB for
  // the program's own code, libraries and stack.
  std::filesystem::resize_file(workspace.path("big.scp"), 63u * 1024 * 1024);
  workspace.put("small.d88", one_document_floppy().d88());
  // The big disk comes first, so the small one is exported only if the program carries on after
  // running out of memory.
  const auto run = workspace.run_limited({{RLIMIT_AS, 64u * 1024 * 1024}}, {"--export", "out", "big.scp", "small.d88"});
  // Signal 0 means that the program ended by itself and was not killed; the status is still 66,
  // although one disk was exported.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 66) << run.err;
  EXPECT_NE(run.err.find("rupotxt: big.scp: not enough memory to read it; left out, the other disks go on\n"),
            std::string::npos)
      << run.err;
  // The same disk exported alone, with no limit, gives the text to compare with.
  ASSERT_EQ(workspace.run({"--export", "alone", "small.d88"}, "").status, 0);
  EXPECT_EQ(workspace.read("out/small/MEMO.TXT"), workspace.read("alone/small/MEMO.TXT"));
#endif
}

// Only regular files are a KryoFlux set's members: a FIFO would wait for its writer, a terminal read the keyboard.
TEST(HostileFiles, AKryoFluxSetReadsOnlyItsRegularFiles) {
  Workspace workspace;
  std::filesystem::create_directory(workspace.path("set"));
  // Track 0 is the one real member, and it is enough for the list to show MEMO.
  workspace.put("set/track00.0.raw", fixture::kryoflux(one_document_floppy(), fixture::FluxOptions{}).at(0));
  ASSERT_EQ(mkfifo(workspace.path("set/track01.0.raw").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/tty", workspace.path("set/track02.0.raw"));
  const auto run = workspace.run({"--list", "set"}, "");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(" 1\tMEMO\t", 0), 0u) << run.out;
  // The text looked for stops before the reason given for the link to /dev/tty, so only its being
  // left out is fixed here.
  EXPECT_NE(run.err.find("; track01.0.raw left out: not a regular file; track02.0.raw left out: "), std::string::npos)
      << run.err;
}

TEST(HostileFiles, AListInJsonIsJsonForADiskThatDoesNotOpen) {
  Workspace workspace;
  workspace.put("junk.bin", std::string("not a disk at all\n"));
  workspace.put("small.d88", one_document_floppy().d88());
  const auto one = workspace.run({"--list", "--json", "junk.bin"}, "");
  EXPECT_EQ(one.status, 66);
  EXPECT_EQ(one.out.rfind("{\"version\": 1, \"disks\": [\n  {\"disk\": \"junk.bin\", \"error\": \"", 0), 0u) << one.out;
  // These six characters close the error string, its object, the array and the whole, so the JSON
  // is complete even when no disk opened.
  EXPECT_EQ(one.out.substr(one.out.size() - 6), "\"}\n]}\n");
  const auto several = workspace.run({"--list", "--json", "junk.bin", "small.d88"}, "");
  EXPECT_EQ(several.out.rfind("{\"version\": 1, \"disks\": [\n  {\"disk\": \"junk.bin\", \"error\": \"", 0), 0u)
      << several.out;
  // The failed disk's object is closed and followed by a comma, so the good disk is the next
  // element of the same array.
  EXPECT_NE(several.out.find("\"},\n  {\"disk\": \"small.d88\", \"documents\": ["), std::string::npos) << several.out;
}

}  // namespace
}  // namespace e2e
