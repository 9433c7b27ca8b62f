// One document, every image format a user may bring: the same file from each.
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/e2e/e2e_support.h"
#include "tests/support/foreign_disks.h"
#include "tools/flux_writer.h"

namespace e2e {
namespace {

// Everything but the jitter stays at its default. The options come back by value, so a caller can
// go on to set rpm, index_fraction or the like without touching the other tests.
fixture::FluxOptions jittery() {
  fixture::FluxOptions options;
  options.jitter_ns = 120;
  return options;
}

fixture::Floppy sample_floppy() {
  // A second document far out, so that every track is really read from the image.
  return floppy_of({{1, shift_jis("見本"), 0x0003, pairs_of("見本の文書です。\nRupo  sample 1\n漢字とAｶ\n")},
                    {2, "FAR", 0x04B0, pairs_of("最後のシリンダ\n")}});
}

// The same documents on a capture of the first cylinders only, its last one holding the far document: for the
// captures whose point is how they are named or read, not every track of a floppy (a flux decode under the
// sanitizers is long).
fixture::Floppy short_sample_floppy() {
  fixture::Floppy floppy(4);
  floppy.set_entry(1, shift_jis("見本"), 0x0003);
  floppy.write_document(0x0003, pairs_of("見本の文書です。\nRupo  sample 1\n漢字とAｶ\n"));
  floppy.set_entry(2, "FAR", 0x0030);
  floppy.write_document(0x0030, pairs_of("最後のシリンダ\n"));
  return floppy;
}

// Exactly one of image and libdsk_type is set in a row, and the test picks its way of writing the
// file by whether image is null. The names must stay different even after test_name turns spaces
// and punctuation into underscores, because GoogleTest refuses duplicate test names.
struct FormatCase {
  const char* name;
  const char* file;
  fixture::Bytes (*image)(const fixture::Floppy&);  // or nullptr: written by LibDsk
  const char* libdsk_type;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// FormatCase. A new format needs only a row here, as long as it can hold both documents of
// sample_floppy.
const FormatCase format_cases[] = {
    {"D88 2DD, 164 entries", "disk.d88", [](const fixture::Floppy& f) { return f.d88(); }, nullptr},
    {"D88 2DD, 160 entries", "disk.d77",
     [](const fixture::Floppy& f) {
       // The track table starts at 0x20 with four bytes an entry, so 160 entries end at 0x2A0
       // where 164 end at 0x2B0. A reader that took the longer table for granted would look for
       // the first track 16 bytes too late.
       return f.d88({0x10, 160, false, false});
     },
     nullptr},
    {"D88 1DD by cylinder", "disk.d98",
     [](const fixture::Floppy& f) {
       return f.d88({0x40, 164, true, false});
     },
     nullptr},
    {"D88 labelled 2HD", "disk.88d",
     [](const fixture::Floppy& f) {
       // Only the label differs: the sectors are those of the same sample floppy. The row holds
       // the reader to what the tracks contain, not to the disk type in the header.
       return f.d88({0x20, 164, false, true});
     },
     nullptr},
    {"raw 77 x 1", "disk.img", [](const fixture::Floppy& f) { return f.raw(77, 1); }, nullptr},
    {"raw 80 x 1", "disk.ima", [](const fixture::Floppy& f) { return f.raw(80, 1); }, nullptr},
    {"raw 77 x 2", "disk.bin", [](const fixture::Floppy& f) { return f.raw(77, 2); }, nullptr},
    {"raw 80 x 2", "disk.raw", [](const fixture::Floppy& f) { return f.raw(80, 2); }, nullptr},
    {"ImageDisk by hand", "hand.imd", [](const fixture::Floppy& f) { return f.imd(); }, nullptr},
    {"ImageDisk by LibDsk", "disk.imd", nullptr, "imd"},
    {"LDBS", "disk.ldbs", nullptr, "ldbs"},
    {"EDSK", "disk.edsk", nullptr, "edsk"},
    {"CPCEMU DSK", "disk.dsk", nullptr, "dsk"},
    {"TeleDisk", "disk.td0", nullptr, "tele"},
    {"CopyQM", "disk.cqm", nullptr, "copyqm"},
    {"FDI single-sided", "disk.fdi", [](const fixture::Floppy& f) { return f.fdi(1); }, nullptr},
    {"FDI two surfaces", "two.fdi", [](const fixture::Floppy& f) { return f.fdi(2); }, nullptr},
    {"NFD r0", "disk.nfd", [](const fixture::Floppy& f) { return f.nfd_r0(); }, nullptr},
    {"NFD r1", "r1.nfd", [](const fixture::Floppy& f) { return f.nfd_r1(); }, nullptr},
    {"DCP", "disk.dcp", [](const fixture::Floppy& f) { return f.dcp(); }, nullptr},
    {"VFD", "disk.vfd", [](const fixture::Floppy& f) { return f.vfd(); }, nullptr},
    {"SCP flux", "disk.scp", [](const fixture::Floppy& f) { return fixture::scp(f, jittery()); }, nullptr},
    {"SCP flux of a 360 rpm drive", "fast.scp",
     [](const fixture::Floppy& f) {
       fixture::FluxOptions options = jittery();
       // At 360 rpm a turn takes 166.7 ms instead of 200 ms, so a floppy written at 300 rpm passes
       // the head faster and its flux intervals shrink to five sixths. The decoder has to find the
       // bit rate from the capture and not assume it.
       options.rpm = 360;
       options.index_fraction = 0.3;
       return fixture::scp(f, options);
     },
     nullptr},
    {"HFE", "disk.hfe", [](const fixture::Floppy& f) { return fixture::hfe(f, 1); }, nullptr},
    {"HFE v3", "v3.hfe", [](const fixture::Floppy& f) { return fixture::hfe(f, 3); }, nullptr},
    {"CFI", "disk.cfi", [](const fixture::Floppy& f) { return f.cfi(); }, nullptr},
    {"gzip-packed ImageDisk", "disk.imd.gz", [](const fixture::Floppy& f) { return fixture::gzip(f.imd()); }, nullptr},
    {"gzip-packed D88", "disk.d88.gz", [](const fixture::Floppy& f) { return fixture::gzip(f.d88()); }, nullptr},
};

// One test per format, so that their pauses pass side by side.
// Named by what it is, in test names and failures.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class EveryFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EveryFormat, GivesTheSameFile) {
  const fixture::Floppy floppy = sample_floppy();
  // Line ends can be converted after the encoding because the second byte of a Shift_JIS character
  // is never below 0x40, so a 0x0A byte is always a real line end. The text mixes two-byte
  // characters, ASCII and a half-width kana, which take one or two bytes in the output though each
  // takes two on the floppy.
  const std::string expected_first = crlf(shift_jis("見本の文書です。\nRupo  sample 1\n漢字とAｶ\n"));
  const std::string expected_far = crlf(shift_jis("最後のシリンダ\n"));
  {
    const FormatCase& c = GetParam();
    SCOPED_TRACE(c.name);
    Workspace workspace;
    if (c.image != nullptr) {
      workspace.put(c.file, c.image(floppy));
    } else {
      std::string error;
      // An ASSERT, not an EXPECT: without an image the program run below would only add failures
      // that hide LibDsk's own error.
      ASSERT_TRUE(floppy.write_with_libdsk(workspace.path(c.file), c.libdsk_type, error)) << error;
    }
    workspace.put("MOJITAB.FIL", std::string());
    // The answers in order: Enter at the key prompt, document 1 and its file name, document 2 and
    // its file name, then E to leave.
    const auto run = workspace.run({c.file}, "\n1\na.txt\n2\nb.txt\nE\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // A flux image says how it was decoded; nothing else has anything to say.
    const std::string said = std::string("rupotxt: ") + c.file + ": decoded from flux: ";
    // rfind with position 0 matches only at the very start, so this asks whether the message
    // begins with the flux report. Such a report must also say that every sector was read; any
    // other format must leave the error output empty.
    if (run.err.rfind(said, 0) == 0) {
      EXPECT_NE(run.err.find("; every sector read\n"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_BYTES_EQ(expected_first, workspace.read("a.txt"));
    EXPECT_BYTES_EQ(expected_far, workspace.read("b.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(format_cases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return test_name(info.param.name); });

TEST(Formats, KryoFluxStreamsByTheirFolderOrOneOfTheirFiles) {
  const fixture::Floppy floppy = short_sample_floppy();
  Workspace workspace;
  std::filesystem::create_directory(workspace.path("streams"));
  for (const auto& [cylinder, bytes] : fixture::kryoflux(floppy, jittery())) {
    char name[32];
    std::snprintf(name, sizeof name, "streams/track%02d.0.raw", cylinder);
    workspace.put(name, bytes);
  }
  workspace.put("MOJITAB.FIL", std::string());
  for (const char* disk : {"streams", "streams/track00.0.raw"}) {
    SCOPED_TRACE(disk);
    const auto run = workspace.run({"--export", std::string("out-") + (disk[7] == 0 ? "folder" : "file"), disk}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("rupotxt: ") + disk + ": decoded from flux: 3 revolutions, 300 rpm, 250 kbps"),
              std::string::npos)
        << run.err;
  }
  EXPECT_BYTES_EQ(crlf(shift_jis("見本の文書です。\nRupo  sample 1\n漢字とAｶ\n")),
                  workspace.read("out-folder/streams/見本.TXT"));
  EXPECT_BYTES_EQ(crlf(shift_jis("最後のシリンダ\n")), workspace.read("out-file/track00.0/FAR.TXT"));
  // A stream file under another name cannot say which track it is.
  workspace.put("lonely.bin", fixture::kryoflux(fixture::Floppy(1), jittery())[0]);
  const auto lonely = workspace.run({"--list", "lonely.bin"}, "");
  EXPECT_EQ(lonely.status, 66);
  EXPECT_NE(lonely.err.find("a KryoFlux stream file"), std::string::npos) << lonely.err;
}

// The files an export wrote under a folder and their bytes, by their path there (the record of where they came
// from, which names the source, left out).
std::map<std::string, std::string> exported_files(const Workspace& workspace, const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.path(folder))) {
    if (!entry.is_regular_file() || entry.path().filename() == "rupotxt.json") continue;
    const std::string inside = std::filesystem::relative(entry.path(), workspace.dir.path()).string();
    files[inside] = workspace.read(inside);
  }
  return files;
}

// A capture of a floppy written by a drive whose head stood a cylinder further in: every track holds the cylinder
// before its own. It exports as the same floppy written straight, byte for byte, and its note says how it was
// written.
TEST(Formats, AFloppyWrittenOneCylinderOffExportsAsWrittenStraight) {
  const fixture::Floppy floppy = sample_floppy();
  fixture::FluxOptions one_off = jittery();
  one_off.cylinder_offset = 1;
  std::map<std::string, testing_support::ProgramRun> runs;
  std::map<std::string, std::map<std::string, std::string>> files;
  for (const auto& [name, options] : {std::pair{"straight", jittery()}, std::pair{"one off", one_off}}) {
    Workspace workspace;
    workspace.put("MOJITAB.FIL", std::string());
    workspace.put("disk.scp", fixture::scp(floppy, options));
    runs[name] = workspace.run({"--export", "out", "disk.scp"}, "");
    files[name] = exported_files(workspace, "out");
  }
  const auto& straight = runs.at("straight");
  const auto& one_off_run = runs.at("one off");
  ASSERT_EQ(straight.status, 0) << straight.err;
  EXPECT_EQ(one_off_run.status, 0) << one_off_run.err;
  EXPECT_EQ(files.at("straight").size(), 2u);
  EXPECT_EQ(files.at("one off"), files.at("straight"));
  EXPECT_BYTES_EQ(straight.out, one_off_run.out);
  std::string expected_err = straight.err;
  const std::string every_sector = "; every sector read\n";
  ASSERT_NE(expected_err.find(every_sector), std::string::npos) << expected_err;
  expected_err.insert(expected_err.find(every_sector),
                      "; the IDs of 77 tracks name the cylinder before their own: the floppy was written one cylinder "
                      "off, and its sectors are taken where their IDs say");
  EXPECT_BYTES_EQ(expected_err, one_off_run.err);
}

TEST(Formats, SeveralDisksInOneD88FileAreSaid) {
  Workspace workspace;
  fixture::Bytes file = sample_floppy().d88();
  const fixture::Bytes second = fixture::Floppy(2).d88();
  // The second image follows the first directly, with its own header. The exact comparison of the
  // error output below also shows that nothing else is said about the extra bytes.
  file.insert(file.end(), second.begin(), second.end());
  workspace.put("two.d88", file);
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"two.d88"}, "\nE\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "rupotxt: two.d88: holds 2 disks; reading the first\n");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Formats, AnImageThatCrashesLibDskIsReadForWhatItHolds) {
  // Found by the fuzzer: a CopyQM file cut short makes LibDsk 1.5.9 crash in drv_qm_open. Read here, it holds no
  // sector.
  std::ifstream input(std::string(RUPOTXT_SOURCE_DIR) + "/tests/fuzz/crashes/libdsk_image/copyqm-cut-short",
                      std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(input)), {});
  // A file that could not be opened also gives an empty string, and the test would then run on an
  // empty image instead of the one that matters.
  ASSERT_FALSE(bytes.empty());
  Workspace workspace;
  workspace.put("disk.cqm", bytes);
  const auto run = workspace.run({"disk.cqm"}, "\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1) << run.err;  // no floppy of documents in any unit
  // The same image ends with status 1 in the dialogue but 65 with --list, which reports the
  // unreadable directory in place of a missing floppy.
  const auto listed = workspace.run({"--list", "disk.cqm"}, "");
  EXPECT_EQ(listed.status, 65);
  EXPECT_NE(listed.err.find("rupotxt: disk.cqm: the directory (cylinder 0, sectors 5 to 7) cannot be read; no sector "
                            "reads at all"),
            std::string::npos)
      << listed.err;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The damage a PC-98 image records of its own: the read's status, and NFD r1's retry copies.
TEST(Pc98Images, TheirOwnRecordOfDamage) {
  const std::string whole = crlf(shift_jis("見本の文書です。\nRupo  sample 1\n漢字とAｶ\n"));
  struct Case {
    const char* name;
    fixture::Bytes (*image)(fixture::Floppy&);
    bool whole;
  };
  // Each function gets a floppy it may change, damages it and then writes the image. Sector 8 of
  // cylinder 0 is the whole of document 1, so damage there leaves no text, while whole is true
  // only where the damage lies elsewhere.
  const Case cases[] = {
      {"NFD r0, status B0h recorded",
       [](fixture::Floppy& f) {
         f.set_status(0, 8, 0xB0);
         return f.nfd_r0();
       },
       false},
      {"NFD r0, a deleted mark",
       [](fixture::Floppy& f) {
         // The data is intact here, but a deleted mark alone is enough to stop the document.
         f.record(0, 8)->deleted = 1;
         return f.nfd_r0();
       },
       false},
      {"NFD r1, status B0h recorded",
       [](fixture::Floppy& f) {
         f.set_status(0, 8, 0xB0);
         return f.nfd_r1();
       },
       false},
      {"NFD r1, retries that agree, before the document",
       [](fixture::Floppy& f) {
         // Sector 2 belongs to no document. The case checks that extra copies earlier on the track
         // do not disturb the reading of sector 8.
         f.add_retry_copy(0, 2, f.record(0, 2)->data);
         f.add_retry_copy(0, 2, f.record(0, 2)->data);
         return f.nfd_r1();
       },
       true},
      {"NFD r1, retries that disagree in the document",
       [](fixture::Floppy& f) {
         fixture::Bytes other = f.record(0, 8)->data;
         // One flipped bit in 256 bytes is enough for the copies to disagree.
         other[0] ^= 1;
         f.add_retry_copy(0, 8, other);
         return f.nfd_r1();
       },
       false},
      {"NFD r1, one disagreeing retry of three",
       [](fixture::Floppy& f) {
         fixture::Bytes other = f.record(0, 8)->data;
         other[0] ^= 1;
         // Two of the three readings are alike and one differs, and the sector still counts as
         // damaged: the majority does not decide.
         f.add_retry_copy(0, 8, f.record(0, 8)->data);
         f.add_retry_copy(0, 8, other);
         return f.nfd_r1();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::Floppy floppy = sample_floppy();
    Workspace workspace;
    // The name has no extension, so the format must be recognised from the contents.
    workspace.put("disk", c.image(floppy));
    workspace.put("MOJITAB.FIL", std::string());
    const auto run = workspace.run({"disk"}, "\n1\na.txt\nE\n");
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.whole) {
      EXPECT_BYTES_EQ(whole, workspace.read("a.txt"));
    } else {
      EXPECT_BYTES_EQ("", workspace.read("a.txt"));  // the document's only sector is the damaged one
      EXPECT_NE(run.out.find(crlf(cut_short)), std::string::npos);
    }
  }
}

// A sector missing from a track that holds others is "no sector of that ID" (C0h) in every format, as a
// controller finds it: the export's marker line and the list say the same for each.
TEST(Pc98Images, AMissingSectorIsTheSameDamageAsInAD88) {
  fixture::Floppy floppy = sample_floppy();
  // 602 characters with the line ends, at two bytes each, make 1204 bytes: four full sectors and
  // part of a fifth. Text therefore remains on both sides of the sector removed below.
  floppy.write_document(0x0003, pairs_of(std::string(400, 'a') + "\n" + std::string(200, 'b') + "\n"));
  floppy.remove_sector(0, 9);  // the document's third sector
  struct Image {
    const char* name;
    fixture::Bytes bytes;
  };
  // The D88 image must stay first, as its output becomes the reference for the others.
  const Image images[] = {
      {"disk.d88", floppy.d88()}, {"r0.nfd", floppy.nfd_r0()}, {"r1.nfd", floppy.nfd_r1()}, {"disk.vfd", floppy.vfd()}};
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::string d88_list, d88_text;
  for (const Image& image : images) {
    SCOPED_TRACE(image.name);
    workspace.put(image.name, image.bytes);
    const auto list = workspace.run({"--list", image.name}, "");
    EXPECT_EQ(list.status, 65);
    const auto exported = workspace.run({"--cat", image.name, "1"}, "");
    EXPECT_EQ(exported.status, 65);
    // Filled on the first pass only. The comparisons after this block are trivially true for the
    // D88 image and do their work for the three that follow.
    if (d88_list.empty()) {
      d88_list = list.out;
      d88_text = exported.out;
      EXPECT_NE(d88_text.find("unreadable sector: cylinder 0, sector 9 (no sector of that ID, C0h)"), std::string::npos)
          << d88_text;
    }
    EXPECT_EQ(list.out, d88_list);
    EXPECT_BYTES_EQ(d88_text, exported.out);
  }
}

TEST(Pc98Images, DisksOfAnotherKindAreRefusedWithWhatTheyAre) {
  fixture::Bytes dim(1024, 0);
  std::memcpy(dim.data() + 0xAB, "DIFC HEADER", 11);
  fixture::Bytes other_dcp = fixture::Floppy(2).dcp();
  other_dcp[0] = 0x11;  // BASIC-2HD
  other_dcp.resize(162 + 2 * 26 * 256);
  struct Case {
    fixture::Bytes image;
    const char* said;
    bool other_machines;  // a disk of another geometry: not a Rupo floppy, as its sector image would be
  };
  const Case cases[] = {
      {fixture::Bytes(1261568, 0), "a 2HD disk image (PC-98 1.2 MB, HDM: 77 x 2 x 8 x 1024)", true},
      {fixture::Bytes(737280, 0), "a PC 720 KB disk image", true},
      {fixture::Bytes(1474560, 0), "a PC 1.44 MB disk image", true},
      {fixture::Bytes(368640, 0), "a PC 360 KB disk image", true},
      {fixture::Bytes(901120, 0), "an Amiga disk image (ADF, 880 KB)", true},
      {fixture::Floppy(2).raw(2, 1),
       "a raw file of 8192 bytes, not the size of any image of a Rupo floppy (77 or 80 cylinders of 16 sectors of 256 "
       "bytes, on one side or two)",
       false},
      {dim, "a DIM image", true},
      {other_dcp, "a DCP image of a BASIC-2HD disk", true},
  };
  // The same disk of 512-byte sectors as an ImageDisk: opened, and not a Rupo floppy.
  Workspace imd;
  imd.put("disk.imd", foreign_disks::large_sectors().imd());
  const int not_rupo = imd.run({"--list", "disk.imd"}, "").status;
  EXPECT_EQ(not_rupo, 65);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Workspace workspace;
    workspace.put("disk", c.image);
    workspace.put("MOJITAB.FIL", "");
    for (const std::vector<std::string>& face :
         {std::vector<std::string>{"--list", "disk"}, std::vector<std::string>{"--cat", "disk", "1"},
          std::vector<std::string>{"--map", "disk"}, std::vector<std::string>{"--export", "out", "disk"}}) {
      SCOPED_TRACE(face[0]);
      const auto run = workspace.run(face, "");
      EXPECT_EQ(run.status, c.other_machines ? not_rupo : 66);
      EXPECT_NE(run.err.find(std::string("rupotxt: disk: ") + c.said), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("this program reads 2DD floppies of 16 sectors of 256 bytes") != std::string::npos,
                c.other_machines);
    }
    // Nothing to put in it: the export's folder is not made.
    EXPECT_FALSE(workspace.exists("out"));
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// What a flux capture of a floppy reads, saved as a sector image: the raw image it was made from, byte for
// byte; and an ImageDisk or D88 image that lists and exports as the capture does, its damage included.
TEST(SaveImage, AFluxCaptureGivesTheImageItWasMadeFrom) {
  const fixture::Floppy floppy = sample_floppy();
  fixture::FluxOptions options = jittery();
  options.index_fraction = 0.3;
  Workspace workspace;
  workspace.put("disk.scp", fixture::scp(floppy, options));
  workspace.put("disk.hfe", fixture::hfe(floppy));
  std::filesystem::create_directories(workspace.path("kf"));
  for (const auto& [cylinder, stream] : fixture::kryoflux(floppy, options)) {
    char name[32];
    std::snprintf(name, sizeof name, "kf/track%02d.0.raw", cylinder);
    workspace.put(name, stream);
  }
  for (const char* capture : {"disk.scp", "disk.hfe", "kf"}) {
    SCOPED_TRACE(capture);
    // Each capture gets a file name of its own, since --save-image refuses a name that is taken.
    const std::string saved = std::string(capture) + ".img";
    const auto run = workspace.run({"--save-image", saved, capture}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(" -> " + saved + ": 77 cylinders, 1 head, 0 sectors that did not read well"),
              std::string::npos)
        << run.err;
    const fixture::Bytes raw = floppy.raw();
    // A raw image has no place for a sector's status, so equality byte for byte can be asked only
    // because all sectors read well.
    EXPECT_BYTES_EQ(std::string(raw.begin(), raw.end()), workspace.read(saved));
  }
  // Never over a file that is there, whatever it holds.
  workspace.put("taken.img", std::string("mine"));
  const auto again = workspace.run({"--save-image", "taken.img", "disk.scp"}, "");
  EXPECT_EQ(again.status, 73);
  EXPECT_EQ(workspace.read("taken.img"), "mine");
  EXPECT_NE(again.err.find("taken.img: is there already: it is not replaced"), std::string::npos) << again.err;
}

// The damaged capture saved as each image that keeps a sector's status: one case each, a capture's reads under
// the sanitizers being long.
class SavedWithItsDamage : public testing::TestWithParam<const char*> {};

TEST_P(SavedWithItsDamage, ReadsAsTheCaptureDoes) {
  const std::string saved = GetParam();
  fixture::Floppy floppy = sample_floppy();
  // 1201 characters make 2402 bytes: sectors 8 to 16 of cylinder 0 and 98 bytes of the next. The
  // damage on cylinder 0 lies inside this text; cylinder 1, sector 2 lies beyond it.
  floppy.write_document(0x0003, pairs_of(std::string(1200, 'a') + "\n"));
  // No jitter here, so the damage listed is the only trouble in the capture. Each key is a
  // cylinder and a sector number.
  fixture::FluxOptions damage;
  damage.damage = {{{0, 9}, fixture::SectorDamage::data_crc},
                   {{0, 10}, fixture::SectorDamage::deleted},
                   {{0, 11}, fixture::SectorDamage::no_id},
                   {{1, 2}, fixture::SectorDamage::no_data}};
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("disk.scp", fixture::scp(floppy, damage));
  const auto list = workspace.run({"--list", "disk.scp"}, "");
  EXPECT_EQ(list.status, 65);
  const auto run = workspace.run({"--save-image", saved, "disk.scp"}, "");
  EXPECT_EQ(run.status, 65) << run.err;  // sectors that did not read well are kept as they are
  // The count is three although four sectors are damaged above, so it is not simply the length of
  // that list.
  EXPECT_NE(run.err.find("77 cylinders, 1 head, 3 sectors that did not read well"), std::string::npos) << run.err;
  EXPECT_EQ(workspace.run({"--list", saved}, "").out, list.out);
  EXPECT_EQ(workspace.run({"--map", saved}, "").out, workspace.run({"--map", "disk.scp"}, "").out);
  const std::string text = workspace.run({"--cat", "disk.scp", "1"}, "").out;
  EXPECT_NE(text.find("(no sector of that ID, C0h)"), std::string::npos) << text;
  EXPECT_BYTES_EQ(text, workspace.run({"--cat", saved, "1"}, "").out);
  workspace.run({"--export", "flux", "--salvage", "disk.scp"}, "");
  // Both exports land in a folder called disk, after the image's name without its extension. That
  // is why the parameters share the stem of disk.scp.
  workspace.run({"--export", "saved", "--salvage", saved}, "");
  const std::string exported = workspace.read("flux/disk/見本.TXT");
  // Makes sure that there is salvaged text at all, as two exports without any would also compare
  // equal.
  EXPECT_NE(exported.find("aaaa"), std::string::npos);
  EXPECT_BYTES_EQ(exported, workspace.read("saved/disk/見本.TXT"));
}

INSTANTIATE_TEST_SUITE_P(SaveImage, SavedWithItsDamage, testing::Values("disk.imd", "disk.d88"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // Cuts the five characters of "disk." and leaves imd or d88, since a
                           // test name may not contain a dot. A new parameter must begin with the
                           // same stem.
                           return std::string(info.param).substr(5);
                         });

// A raw image holds no status: every sector that did not read well (one damaged with its bytes, one lost) is
// counted and kept as the lost sector's filler, which reads back as nothing kept, so that --salvage leaves it out.
TEST(SaveImage, ALostSectorStaysLostInARawImage) {
  fixture::Floppy floppy = sample_floppy();
  floppy.write_document(0x0003, pairs_of(std::string(1200, 'a') + "\n"));
  fixture::Floppy lost_alike = floppy;  // the two sectors as a D88 has a sector of which nothing is kept
  floppy.set_status(0, 9, 0xB0);        // its bytes kept
  floppy.set_status(0, 11, 0xE0);       // lost
  for (const int record : {9, 11}) lost_alike.set_status(0, record, 0xF0);
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("disk.d88", floppy.d88());
  workspace.put("alike.d88", lost_alike.d88());
  const auto saved = workspace.run({"--save-image", "disk.img", "disk.d88"}, "");
  EXPECT_EQ(saved.status, 65);
  EXPECT_EQ(saved.err,
            "rupotxt: disk.d88 -> disk.img: 77 cylinders, 1 head, 2 sectors that did not read well (kept as the "
            "-=[ LOST SECTOR ]=- filler, which reads back as nothing kept: an .imd or .d88 keeps their status and "
            "bytes)\n");
  fixture::Bytes expected = floppy.raw();
  const std::map<int, std::string> fillers = {{9, "-=[ LOST SECTOR C00 H0 R09 ]=-\r\n"},
                                              {11, "-=[ LOST SECTOR C00 H0 R11 ]=-\r\n"}};
  for (const auto& [record, filler] : fillers) {
    ASSERT_EQ(filler.size(), 32u);
    for (int line = 0; line < 8; ++line)
      std::memcpy(expected.data() + (record - 1) * 256 + line * 32, filler.data(), filler.size());
  }
  EXPECT_BYTES_EQ(std::string(expected.begin(), expected.end()), workspace.read("disk.img"));
  // --map: both sectors lost (#), where the D88 has the damaged one's bytes (?).
  const std::string map = workspace.run({"--map", "disk.img"}, "").out;
  std::string d88_map = workspace.run({"--map", "disk.d88"}, "").out;
  const std::size_t row = d88_map.find("\n       0  ") + 11;
  ASSERT_EQ(d88_map.substr(row, 16), ".......1?1#111..") << d88_map;
  d88_map[row + 8] = '#';
  EXPECT_BYTES_EQ(d88_map, map);
  EXPECT_BYTES_EQ(workspace.run({"--map", "alike.d88"}, "").out, map);
  // --salvage converts no filler: the document is as from a D88 that kept nothing of either sector.
  EXPECT_EQ(workspace.run({"--export", "img", "--salvage", "disk.img"}, "").status, 65);
  EXPECT_EQ(workspace.run({"--export", "alike", "--salvage", "alike.d88"}, "").status, 65);
  const std::string exported = workspace.read("img/disk/見本.TXT");
  EXPECT_EQ(exported.find("LOST SECTOR"), std::string::npos);
  EXPECT_NE(exported.find("aaaa"), std::string::npos);
  EXPECT_BYTES_EQ(workspace.read("alike/alike/見本.TXT"), exported);
}

}  // namespace
}  // namespace e2e
