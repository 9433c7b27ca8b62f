// What the batch face gets back from a damaged floppy: every readable line
// past a damaged sector, the damaged sector's own bytes where the image kept
// them, a map of the damage, and what a disk without a directory holds.

#include <filesystem>

#include "tests/e2e/e2e_support.h"
#include "tests/support/foreign_disks.h"
#include "tools/flux_writer.h"

namespace e2e {
namespace {

// Document 1 runs over sectors 8, 9 and 10 of cylinder 0 (its end mark over 11 and 12), line after line.
const std::string document_line = "損傷のある文書のこの一行は三十二バイトです\n";

// Document 1, of that name, on that many sectors of the document's line.
fixture::Floppy floppy_of_lines(const char* name, int sectors, int cylinders = 77) {
  return floppy_of({{1, name, 0x0003, lines_of(document_line, sectors * 256 / 44)}}, cylinders);
}

fixture::Floppy three_sector_floppy(int cylinders = 77) { return floppy_of_lines("HURT", 3, cylinders); }

std::string marker(const char* what, int sector, const char* status) {
  return shift_jis("〓〓 ") + what + ": cylinder 0, sector " + std::to_string(sector) + " (" + status + ") " +
         shift_jis("〓〓") + "\r\n";
}

// The Shift_JIS lines of sector n of the document alone: its whole bytes, converted as the walk converts them.
struct Exported {
  testing_support::ProgramRun run;
  std::string file;
};

Exported export_with(const fixture::Bytes& image, const std::vector<std::string>& options) {
  Workspace workspace;
  workspace.put("disk", image);
  workspace.put("MOJITAB.FIL", std::string());
  std::vector<std::string> arguments = {"--export", "out"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("disk");
  Exported exported;
  exported.run = workspace.run(arguments, "");
  exported.file = workspace.exists("out/disk/HURT.TXT") ? workspace.read("out/disk/HURT.TXT") : "<missing>";
  return exported;
}

TEST(Salvage, TheDocumentGoesOnPastADamagedSector) {
  const fixture::Floppy floppy = three_sector_floppy();
  const std::string whole = export_with(floppy.d88(), {}).file;
  ASSERT_NE(whole, "<missing>");
  fixture::Floppy damaged = floppy;
  damaged.set_status(0, 9, 0xB0);
  fixture::Floppy removed = floppy;
  removed.remove_sector(0, 9);

  // The text of the first sector, and of the third, as the whole document has them.
  const std::size_t line_bytes = crlf(shift_jis(document_line)).size();
  struct Case {
    const char* name;
    fixture::Bytes image;
    std::vector<std::string> options;
    std::string marker_line;
    bool sector_bytes_kept;
    bool goes_on;
  };
  const Case cases[] = {
      {"a CRC error, marked", damaged.d88(), {}, marker("unreadable sector", 9, "CRC error, B0h"), false, true},
      {"a CRC error, salvaged",
       damaged.d88(),
       {"--salvage"},
       marker("damaged sector, converted as read (it may hold errors)", 9, "CRC error, B0h"),
       true,
       true},
      {"a missing sector cannot be salvaged",
       removed.d88(),
       {"--salvage"},
       marker("unreadable sector", 9, "no sector of that ID, C0h"),
       false,
       true},
      {"an ImageDisk data-error record, salvaged",
       damaged.imd(),
       {"--salvage"},
       marker("damaged sector, converted as read (it may hold errors)", 9, "CRC error, B0h"),
       true,
       true},
      {"stopped at the damage", damaged.d88(), {"--stop-at-damage"}, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exported exported = export_with(c.image, c.options);
    EXPECT_EQ(exported.run.status, 65) << exported.run.err;
    if (!c.goes_on) {
      EXPECT_LT(exported.file.size(), whole.size() / 2);
      EXPECT_EQ(whole.compare(0, exported.file.size(), exported.file), 0);
      continue;
    }
    const std::size_t at = exported.file.find(c.marker_line);
    ASSERT_NE(at, std::string::npos) << testing_support::dump(exported.file.substr(0, 800));
    // Up to the marker, the file is the whole document's start; after it comes the rest of the document.
    EXPECT_EQ(whole.compare(0, at, exported.file, 0, at), 0);
    const std::string after = exported.file.substr(at + c.marker_line.size());
    if (c.sector_bytes_kept) {
      EXPECT_EQ(whole.substr(at), after);  // the damaged sector's own bytes, and all after them
    } else {
      EXPECT_LT(after.size(), whole.size() - at);
      EXPECT_EQ(whole.compare(whole.size() - after.size(), after.size(), after), 0);  // the rest of the document
      EXPECT_GT(after.size(), 3 * line_bytes);
    }
    EXPECT_NE(exported.run.err.find(c.sector_bytes_kept ? "1 damaged sector converted as read (the first damaged at "
                                                        : "1 unreadable sector marked (the first damaged at "),
              std::string::npos)
        << exported.run.err;
  }
}

// A sector that no revolution reads well, and that nothing proves, stays damaged: --salvage converts its best copy
// after the marker line. A wrong CRC alone leaves the true bytes; a weak sector, whose middle is other noise on each
// turn, leaves its intact start.
TEST(Salvage, FluxKeepsTheBestCopyOfASectorNoRevolutionReadWell) {
  const fixture::Floppy floppy = three_sector_floppy(2);  // the document's cylinders: the flux is decoded four times
  const std::string whole = export_with(floppy.d88(), {}).file;
  for (const fixture::SectorDamage damage : {fixture::SectorDamage::data_crc, fixture::SectorDamage::weak}) {
    SCOPED_TRACE(static_cast<int>(damage));
    fixture::FluxOptions options;
    options.jitter_ns = 80;
    options.damage[{0, 9}] = damage;
    const Exported marked = export_with(fixture::scp(floppy, options), {});
    const Exported salvaged = export_with(fixture::scp(floppy, options), {"--salvage"});
    EXPECT_NE(marked.file.find(marker("unreadable sector", 9, "CRC error, B0h")), std::string::npos);
    const std::string salvage_marker =
        marker("damaged sector, converted as read (it may hold errors)", 9, "CRC error, B0h");
    const std::size_t at = salvaged.file.find(salvage_marker);
    ASSERT_NE(at, std::string::npos);
    const std::string without_marker = salvaged.file.substr(0, at) + salvaged.file.substr(at + salvage_marker.size());
    if (damage == fixture::SectorDamage::data_crc) {
      EXPECT_EQ(without_marker, whole);
    } else {
      EXPECT_EQ(without_marker.substr(0, at + 48), whole.substr(0, at + 48));
      EXPECT_NE(without_marker, whole);
    }
  }
}

TEST(DamageMap, ShowsTheDamagedSectorsAndTheDocumentsTheyHit) {
  fixture::Floppy floppy = three_sector_floppy();
  floppy.set_entry(2, "OTHER", 0x0013);  // cylinder 1, sector 8
  floppy.write_document(0x0013, pairs_of("another\n"));
  floppy.set_status(0, 9, 0xB0);
  floppy.remove_sector(1, 9);
  floppy.remove_sector(40, 3);  // in no document
  Workspace workspace;
  workspace.put("disk.d88", floppy.d88());
  const auto map = workspace.run({"--map", "disk.d88"}, "");
  EXPECT_EQ(map.status, 65);
  EXPECT_NE(map.out.find("       0  .......1?111....  1\n"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("       1  .......2#222....  2\n"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("      40  ..#.............  \n"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("documents hit by damage: 1 (1 sector) 2 (1 sector)\n"), std::string::npos) << map.out;
  const auto json = workspace.run({"--map", "--json", "disk.d88"}, "");
  EXPECT_EQ(json.status, 65);
  // Each damaged sector's status says what it means, and whether its bytes are kept.
  EXPECT_EQ(json.out.rfind("{\"version\": 1, \"disk\": \"disk.d88\", \"sectors\": [", 0), 0u) << json.out;
  EXPECT_NE(json.out.find("{\"cylinder\": 0, \"sector\": 9, \"status\": 176, \"meaning\": \"CRC error\", "
                          "\"bytes_kept\": true, \"document\": 1}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"cylinder\": 40, \"sector\": 3, \"status\": 192, \"meaning\": \"no sector of that ID\", "
                          "\"bytes_kept\": false, \"document\": null}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"cylinder\": 76, \"sector\": 16, \"status\": 0, \"document\": null}\n]}\n"),
            std::string::npos);
}

// Every row names every document its damage falls in: a document's second damaged row, and two documents' walks
// over one sector.
TEST(DamageMap, EachRowNamesEveryDocumentItsDamageFallsIn) {
  fixture::Floppy floppy;
  fixture::Bytes text;
  for (int i = 0; i < 600; ++i) {
    const auto line = pairs_of("長い文書の一行\n");
    text.insert(text.end(), line.begin(), line.end());
  }
  floppy.set_entry(1, "LONG", 0x0003);
  floppy.write_document(0x0003, text);
  floppy.set_entry(2, "AGAIN", 0x0003);  // the same walk under another name
  floppy.set_status(1, 4, 0xB0);
  floppy.set_status(2, 3, 0xB0);
  Workspace workspace;
  workspace.put("disk.d88", floppy.d88());
  const auto map = workspace.run({"--map", "disk.d88"}, "");
  EXPECT_EQ(map.status, 65);
  EXPECT_NE(map.out.find("       1  111?111111111111  1 2\n"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("       2  11?1"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("  1 2\n       3  "), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("documents hit by damage: 1 (2 sectors) 2 (2 sectors)\n"), std::string::npos) << map.out;
}

TEST(Diagnosis, WhatADiskWithoutADirectoryHolds) {
  fixture::Floppy hurt(2);
  hurt.set_status(0, 6, 0xB0);
  const std::pair<fixture::Bytes, const char*> cases[] = {
      {foreign_disks::large_sectors().d88(), "512-byte sectors (16 a track): a PC or another machine's disk"},
      {foreign_disks::crowded().d88(),
       "256-byte sectors (25 a track), more than a Rupo floppy's 16: a 2HD disk or another machine's"},
      {foreign_disks::blank().d88(), "no sector reads at all"},
  };
  for (const auto& [image, said] : cases) {
    SCOPED_TRACE(said);
    Workspace workspace;
    workspace.put("disk.d88", image);
    workspace.put("MOJITAB.FIL", std::string());
    const auto run = workspace.run({"--export", "out", "disk.d88"}, "");
    EXPECT_EQ(run.status, 65);
    EXPECT_NE(run.err.find(std::string("the directory (cylinder 0, sectors 5 to 7) cannot be read; ") + said),
              std::string::npos)
        << run.err;
  }
  // A Rupo floppy whose directory has one damaged sector loses only that sector's entries.
  Workspace workspace;
  workspace.put("disk.d88", hurt.d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"--export", "out", "disk.d88"}, "");
  EXPECT_EQ(run.status, 65);
  EXPECT_NE(run.err.find("the directory's sector 6 cannot be read (CRC error, B0h): documents 8 to 15 are not known"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Recover, ADeletedDocumentComesBackAndNothingElse) {
  fixture::Floppy floppy = three_sector_floppy();
  floppy.set_entry(2, "KEEP", 0x0013);
  floppy.write_document(0x0013, pairs_of("this one is still listed\n"));
  floppy.set_entry(3, "GONE", 0x0103);  // cylinder 16, sector 8
  floppy.write_document(0x0103, pairs_of("消された文書の本文です。\n二行目もあります。\n"));
  const fixture::Bytes before = floppy.d88();
  floppy.set_entry(3, "", 0x0000);  // deleted: its entry cleared, its sectors left as they were
  Workspace workspace;
  workspace.put("deleted.d88", floppy.d88());
  workspace.put("whole.d88", before);
  workspace.put("sample.d88", three_sector_floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto run = workspace.run({"--recover", "found", "deleted.d88"}, "");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_BYTES_EQ(crlf(shift_jis("消された文書の本文です。\n二行目もあります。\n")),
                  workspace.read("found/lost-C16-S08.TXT"));
  EXPECT_NE(run.err.find("deleted.d88: text no document reaches at cylinder 16 sector 8 (3 sectors) -> "
                         "found/lost-C16-S08.TXT: 2 lines, 46 bytes\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workspace.path("found")), {}), 1);
  // Recovered again into the same folder: the file there is the same, and said to be.
  const auto again = workspace.run({"--recover", "found", "deleted.d88"}, "");
  EXPECT_NE(again.err.find("-> found/lost-C16-S08.TXT: 2 lines, 46 bytes, unchanged\n"), std::string::npos)
      << again.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workspace.path("found")), {}), 1);
  // A document cut by damage is no lost text, and is said to go on.
  fixture::Floppy hurt = three_sector_floppy();
  hurt.set_status(0, 9, 0xB0);
  workspace.put("hurt.d88", hurt.d88());
  const auto cut = workspace.run({"--recover", "cut", "hurt.d88"}, "");
  EXPECT_NE(cut.err.find("hurt.d88: 1 HURT: its text goes on past the damaged sector at cylinder 0, sector 9 "
                         "(CRC error, B0h); --export takes it, with a marker line there\n"),
            std::string::npos)
      << cut.err;
  // Text found that cannot be written is said so, never as no text at all; a file past the size limit is an error.
  const auto unwritten = workspace.run_limited({{RLIMIT_FSIZE, 0}}, {"--recover", "full", "deleted.d88"});
  EXPECT_EQ(unwritten.status, 73) << unwritten.err;
  EXPECT_NE(unwritten.err.find("deleted.d88: text no document reaches at cylinder 16 sector 8: cannot write "
                               "full/lost-C16-S08.TXT: File too large\n"),
            std::string::npos)
      << unwritten.err;
  EXPECT_EQ(unwritten.err.find("no text that no document reaches"), std::string::npos) << unwritten.err;
  // Where every text is some document's, nothing is found.
  for (const char* disk : {"whole.d88", "sample.d88"}) {
    SCOPED_TRACE(disk);
    const auto nothing = workspace.run({"--recover", std::string("none-") + disk, disk}, "");
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_NE(nothing.err.find(std::string(disk) + ": no text that no document reaches\n"), std::string::npos)
        << nothing.err;
    EXPECT_TRUE(std::filesystem::is_empty(workspace.path(std::string("none-") + disk)));
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

TEST(Merge, ThreeDamagedReadsOfOneFloppyGiveItWhole) {
  const fixture::Floppy floppy = three_sector_floppy();
  fixture::Floppy first = floppy;
  first.set_status(0, 8, 0xB0);
  fixture::Floppy second = floppy;
  second.remove_sector(0, 9);
  fixture::Floppy third = floppy;
  third.set_status(0, 10, 0xB0);
  third.record(30, 2)->data[0] = 0x41;  // a good copy that differs from the other two
  fixture::FluxOptions options;
  options.damage[{0, 8}] = fixture::SectorDamage::data_crc;
  Workspace workspace;
  workspace.put("whole.d88", floppy.d88());
  workspace.put("a.d88", first.d88());
  workspace.put("b.d88", second.d88());
  workspace.put("c.imd", third.imd());
  workspace.put("d.scp", fixture::scp(floppy, options));
  workspace.put("other.d88", fixture::Floppy().d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto whole = workspace.run({"--export", "whole", "whole.d88"}, "");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const auto merged = workspace.run({"--export", "merged", "--merge", "a.d88", "b.d88", "c.imd", "d.scp"}, "");
  EXPECT_EQ(merged.status, 0) << merged.err;
  // Several reads of one floppy are one disk, in the folder of the first read.
  EXPECT_BYTES_EQ(workspace.read("whole/whole/HURT.TXT"), workspace.read("merged/a/HURT.TXT"));
  EXPECT_NE(merged.err.find("merged from 4 reads: 1231 sectors from a.d88, 1 sector from b.d88, 0 sectors from c.imd, "
                            "0 sectors from d.scp"),
            std::string::npos)
      << merged.err;
  EXPECT_NE(merged.err.find("1 sector whose good copies differ, the copy most reads agree on taken "
                            "(cylinder/sector: 30/2 (a.d88 against c.imd))"),
            std::string::npos)
      << merged.err;
  // The merged floppy in the dialogue, as one disk in unit 0.
  const auto dialogue = workspace.run({"--merge", "a.d88", "b.d88", "c.imd"}, "\n1\nd.txt\nE\n");
  EXPECT_EQ(dialogue.status, 0) << dialogue.err;
  EXPECT_BYTES_EQ(workspace.read("whole/whole/HURT.TXT"), workspace.read("d.txt"));
  // Reads of two floppies are not merged.
  const auto refused = workspace.run({"--list", "--merge", "a.d88", "other.d88"}, "");
  EXPECT_EQ(refused.status, 66);
  EXPECT_NE(refused.err.find("not reads of the same floppy: their directories differ"), std::string::npos)
      << refused.err;
}

// A document that crosses a sector in doubt is exported whole, its own length, the marker where that sector is:
// as the one read would export it whose copy of that sector had a CRC error. The zeros of a read of dd are never
// taken for its end.
TEST(Merge, ADocumentAcrossASectorInDoubtIsExportedWholeWithItsMarker) {
  const fixture::Floppy floppy = floppy_of_lines("LONG", 13);
  int cylinder = 0, record = 0;
  fixture::walk_position(0x0003 + 12, cylinder, record);  // the document's last sector
  fixture::Floppy zeroed = floppy;
  std::fill(zeroed.record(cylinder, record)->data.begin(), zeroed.record(cylinder, record)->data.end(), 0);
  fixture::Floppy damaged = floppy;
  damaged.set_status(cylinder, record, 0xB0);
  Workspace workspace;
  workspace.put("a.d88", floppy.d88());
  workspace.put("dd.img", zeroed.raw());
  workspace.put("hurt.d88", damaged.d88());
  workspace.put("MOJITAB.FIL", std::string());
  const auto one_read = workspace.run({"--export", "one", "hurt.d88"}, "");
  ASSERT_EQ(one_read.status, 65) << one_read.err;
  const std::string expected = workspace.read("one/hurt/LONG.TXT");
  ASSERT_GT(expected.size(), 12u * 256);
  for (const auto& reads : {std::vector<std::string>{"dd.img", "a.d88"}, std::vector<std::string>{"a.d88", "dd.img"}}) {
    SCOPED_TRACE(reads[0]);
    const auto merged = workspace.run({"--export", "out-" + reads[0], "--merge", reads[0], reads[1]}, "");
    EXPECT_EQ(merged.status, 65) << merged.err;
    EXPECT_BYTES_EQ(expected,
                    workspace.read("out-" + reads[0] + "/" + reads[0].substr(0, reads[0].find('.')) + "/LONG.TXT"));
  }
}

// A merge holds of each read what the vote needs, not the read: 300 reads take a few megabytes more than two.
TEST(Merge, ManyReadsTakeLittleMoreMemoryThanTwo) {
  Workspace workspace;
  workspace.put("read.imd", three_sector_floppy().imd());
  const auto merge_of = [](int reads) {
    std::vector<std::string> arguments = {"--list", "--merge"};
    for (int read = 0; read < reads; ++read) arguments.push_back("read.imd");
    return arguments;
  };
  const long two = peak_kilobytes(workspace, merge_of(2));
  const long many = peak_kilobytes(workspace, merge_of(300));
  ASSERT_GT(two, 0);
  ASSERT_GT(many, 0);
  // Each read held whole would be 300 KB and more; what the vote needs is about 22 KB.
  EXPECT_LT(many - two, 298 * 64) << two << " KB for two reads, " << many << " KB for 300";
}

// Two good copies that differ, one read against one (a dd conv=noerror,sync read has zeros where its bad sector
// was): nothing says which is the floppy's, in either order of the reads. The sector is in doubt, and its document
// damaged.
TEST(Merge, ATieBetweenGoodCopiesIsDoubtWhateverTheOrder) {
  const fixture::Floppy floppy = three_sector_floppy();
  fixture::Floppy zeroed = floppy;
  std::fill(zeroed.record(0, 9)->data.begin(), zeroed.record(0, 9)->data.end(), 0);
  Workspace workspace;
  workspace.put("a.d88", floppy.d88());
  workspace.put("dd.img", zeroed.raw());
  workspace.put("MOJITAB.FIL", std::string());
  const auto whole = workspace.run({"--export", "whole", "a.d88"}, "");
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (const auto& reads : {std::vector<std::string>{"a.d88", "dd.img"}, std::vector<std::string>{"dd.img", "a.d88"}}) {
    SCOPED_TRACE(reads[0]);
    std::vector<std::string> arguments = {"--export", "out-" + reads[0], "--merge"};
    arguments.insert(arguments.end(), reads.begin(), reads.end());
    const auto merged = workspace.run(arguments, "");
    EXPECT_EQ(merged.status, 65) << merged.err;
    EXPECT_NE(merged.err.find("1 sector whose good copies differ with as many reads for each, in doubt: read as "
                              "damaged (cylinder/sector: 0/9 (" +
                              reads[0] + " " + reads[1] + "))"),
              std::string::npos)
        << merged.err;
    EXPECT_NE(merged.err.find("1 document damaged"), std::string::npos) << merged.err;
    const auto map = workspace.run({"--map", "--merge", reads[0], reads[1]}, "");
    EXPECT_EQ(map.status, 65);
    EXPECT_NE(map.out.find("       0  .......1?111....  1\n"), std::string::npos) << map.out;
    // Salvaged, the copy kept is the one that is not a filler of one byte.
    arguments.insert(arguments.begin() + 2, "--salvage");
    arguments[1] = "salvaged-" + reads[0];
    workspace.run(arguments, "");
    std::string salvaged =
        workspace.read("salvaged-" + reads[0] + "/" + reads[0].substr(0, reads[0].find('.')) + "/HURT.TXT");
    const std::size_t marker = salvaged.find(" damaged sector, converted as read");
    ASSERT_NE(marker, std::string::npos) << "the doubt is marked";
    const std::size_t line_start = salvaged.rfind("\x81\xac\x81\xac", marker);
    salvaged.erase(line_start, salvaged.find("\r\n", marker) + 2 - line_start);
    EXPECT_BYTES_EQ(workspace.read("whole/a/HURT.TXT"), salvaged);
  }
}

// Bits flipped in a document's sectors on every revolution of a capture: the copies rebuild the bytes, consistent
// with their CRC, and the export is the undamaged floppy's, byte for byte, status 0, each rebuilt sector said to be
// one wherever it is shown.
TEST(Reconstruction, ACaptureWithBitsFlippedOnEveryTurnExportsAsTheFloppyDoes) {
  // The document's cylinders are enough for the exports; the map and the lists take a whole floppy.
  const fixture::Floppy floppy = three_sector_floppy(2);
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("whole.d88", floppy.d88());
  ASSERT_EQ(workspace.run({"--export", "whole", "whole.d88"}, "").status, 0);
  const std::string expected = workspace.read("whole/whole/HURT.TXT");
  struct Case {
    int revolutions;
    int bits;
    int bits_in_doubt;  // one copy alone is sure of none of its flipped bits; more copies outvote them
  };
  for (const Case c : {Case{1, 1, 1}, Case{2, 2, 0}, Case{3, 12, 0}, Case{5, 40, 0}}) {
    fixture::FluxOptions flux;
    flux.revolutions = c.revolutions;
    for (int sector = 8; sector <= 10; ++sector) flux.flipped_bits[{0, sector}] = c.bits;
    const std::string name = std::to_string(c.revolutions) + "x" + std::to_string(c.bits);
    workspace.put(name + ".scp", fixture::scp(floppy, flux));
    std::filesystem::create_directory(workspace.path(name + "-streams"));
    for (const auto& [cylinder, stream] : fixture::kryoflux(floppy, flux)) {
      char file[32];
      std::snprintf(file, sizeof file, "/track%02d.0.raw", cylinder);
      workspace.put(name + "-streams" + file, stream);
    }
    for (const std::string& disk : {name + ".scp", name + "-streams"}) {
      SCOPED_TRACE(disk);
      const auto exported = workspace.run({"--export", "out-" + disk, disk}, "");
      EXPECT_EQ(exported.status, 0) << exported.err;
      const std::string folder = "out-" + disk + "/" + (disk.find('.') != std::string::npos ? name : disk);
      EXPECT_BYTES_EQ(expected, workspace.read(folder + "/HURT.TXT"));
      EXPECT_NE(
          exported.err.find(", 3 sectors that no read gave well rebuilt from their copies, consistent with their CRC"),
          std::string::npos)
          << exported.err;
      // The record lists them under both names, each with its copies and the bits in doubt.
      const std::string rebuilt = "[\n  {\"cylinder\": 0, \"sector\": 8, \"copies\": " + std::to_string(c.revolutions) +
                                  ", \"bits_in_doubt\": " + std::to_string(c.bits_in_doubt) + "},";
      const std::string record = workspace.read(folder + "/rupotxt.json");
      EXPECT_NE(record.find("\"rebuilt_sectors\": " + rebuilt), std::string::npos) << record;
      EXPECT_NE(record.find("\"reconstructed_sectors\": " + rebuilt), std::string::npos) << record;
      EXPECT_NE(record.find("\"damage\": \"mark\", \"rebuild\": true}"), std::string::npos) << record;
    }
  }
  fixture::FluxOptions flux;
  for (int sector = 8; sector <= 10; ++sector) flux.flipped_bits[{0, sector}] = 12;
  workspace.put("3x12.scp", fixture::scp(three_sector_floppy(), flux));
  const auto map = workspace.run({"--map", "3x12.scp"}, "");
  EXPECT_EQ(map.status, 0) << map.err;
  EXPECT_NE(map.out.find("       0  .......***11....  \n"), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("*: no read of it was good: rebuilt from its damaged copies, consistent with its CRC\n"),
            std::string::npos)
      << map.out;
  const auto json = workspace.run({"--map", "--json", "3x12.scp"}, "");
  EXPECT_NE(json.out.find("{\"cylinder\": 0, \"sector\": 9, \"status\": 0, \"document\": 1, \"rebuilt\": true, "
                          "\"reconstructed\": true, \"copies\": 3, \"bits_in_doubt\": 0}"),
            std::string::npos)
      << json.out;
  const auto listed = workspace.run({"--list", "--json", "3x12.scp"}, "");
  const std::string sectors =
      "[\n  {\"cylinder\": 0, \"sector\": 8, \"copies\": 3, \"bits_in_doubt\": 0},\n"
      "  {\"cylinder\": 0, \"sector\": 9, \"copies\": 3, \"bits_in_doubt\": 0},\n"
      "  {\"cylinder\": 0, \"sector\": 10, \"copies\": 3, \"bits_in_doubt\": 0}\n]";
  EXPECT_NE(listed.out.find("\"rebuilt\": true, \"reconstructed\": true, \"rebuilt_sectors\": " + sectors +
                            ", \"reconstructed_sectors\": " + sectors),
            std::string::npos)
      << listed.out;
  const auto reported = workspace.run({"--report", "rep", "3x12.scp"}, "");
  EXPECT_EQ(reported.status, 0) << reported.err;
  const std::string page = workspace.read("rep/3x12.html");
  EXPECT_NE(page.find("cylinder 0, sector 9: rebuilt from 3 copies, consistent with its CRC (0 bits in doubt); "),
            std::string::npos);
  EXPECT_NE(page.find("3 rebuilt from their copies, consistent with their CRC"), std::string::npos);
}

// With --no-rebuild, only what a read gave with a good CRC is taken: the sectors that the copies would rebuild are
// damage, marked in the export exactly as the same floppy's CRC errors in a D88 are, and said nowhere to be rebuilt;
// whatever the capture's format, and in a merge of its reads.
TEST(Reconstruction, WithoutRebuildingTheSectorsNoReadGaveWellAreDamage) {
  const fixture::Floppy floppy = three_sector_floppy(2);
  fixture::Floppy damaged = floppy;
  for (int sector = 8; sector <= 10; ++sector) damaged.set_status(0, sector, 0xB0);
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("damaged.d88", damaged.d88());
  ASSERT_EQ(workspace.run({"--export", "marked", "damaged.d88"}, "").status, 65);
  const std::string expected = workspace.read("marked/damaged/HURT.TXT");
  ASSERT_NE(expected.find(marker("unreadable sector", 9, "CRC error, B0h")), std::string::npos);
  fixture::FluxOptions flux;
  for (int sector = 8; sector <= 10; ++sector) flux.flipped_bits[{0, sector}] = 12;
  workspace.put("capture.scp", fixture::scp(floppy, flux));
  std::filesystem::create_directory(workspace.path("streams"));
  for (const auto& [cylinder, stream] : fixture::kryoflux(floppy, flux)) {
    char file[32];
    std::snprintf(file, sizeof file, "streams/track%02d.0.raw", cylinder);
    workspace.put(file, stream);
  }
  struct Case {
    const char* what;
    std::vector<std::string> disks;
    const char* folder;
  };
  const Case cases[] = {
      {"an SCP", {"capture.scp"}, "capture"},
      {"KryoFlux streams", {"streams"}, "streams"},
      {"both merged", {"--merge", "capture.scp", "streams"}, "capture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"--export", std::string("out-") + c.what, "--no-rebuild"};
    arguments.insert(arguments.end(), c.disks.begin(), c.disks.end());
    const auto exported = workspace.run(arguments, "");
    EXPECT_EQ(exported.status, 65) << exported.err;
    const std::string folder = std::string("out-") + c.what + "/" + c.folder;
    EXPECT_BYTES_EQ(expected, workspace.read(folder + "/HURT.TXT"));
    EXPECT_NE(exported.err.find("3 unreadable sectors marked"), std::string::npos) << exported.err;
    EXPECT_EQ(exported.err.find("rebuilt"), std::string::npos) << exported.err;
    const std::string record = workspace.read(folder + "/rupotxt.json");
    EXPECT_NE(record.find("\"damage\": \"mark\", \"rebuild\": false}"), std::string::npos) << record;
    EXPECT_NE(record.find("\"rebuilt_sectors\": [\n], \"reconstructed_sectors\": [\n]"), std::string::npos) << record;
  }
  // The map, and its JSON from the disk's name on, are the D88's.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--map --json" : "--map");
    std::vector<std::string> arguments = {"--map", "--no-rebuild", "capture.scp"};
    if (json) arguments.insert(arguments.begin() + 1, "--json");
    const auto map = workspace.run(arguments, "");
    EXPECT_EQ(map.status, 65) << map.err;
    arguments.erase(arguments.end() - 2, arguments.end());
    arguments.push_back("damaged.d88");
    const auto d88 = workspace.run(arguments, "");
    const std::size_t from = json ? map.out.find("\"sectors\"") : 0, d88_from = json ? d88.out.find("\"sectors\"") : 0;
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(map.out.substr(from), d88.out.substr(d88_from));
    EXPECT_NE(map.out.find(json ? "\"sector\": 9, \"status\": 176" : ".......???"), std::string::npos) << map.out;
  }
  // The best copy of each stays for --salvage: converted as read, after its marker line.
  const auto salvaged = workspace.run({"--export", "salvaged", "--no-rebuild", "--salvage", "capture.scp"}, "");
  EXPECT_EQ(salvaged.status, 65) << salvaged.err;
  EXPECT_NE(salvaged.err.find("3 damaged sectors converted as read"), std::string::npos) << salvaged.err;
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The object of a sector in a --map --json listing, or "<none>".
std::string sector_entry(const std::string& map, int cylinder, int sector) {
  const std::size_t at =
      map.find("{\"cylinder\": " + std::to_string(cylinder) + ", \"sector\": " + std::to_string(sector) + ", ");
  return at == std::string::npos ? "<none>" : map.substr(at, map.find('}', at) + 1 - at);
}

// A scratch across each of a document's sectors, the same on every revolution, and two bits of each flipped on every
// turn at places of their own: the copies agree on the scratch's wrong bits, and nothing in the capture says which
// the true ones are. Each sector is damage, marked in the export exactly as the same floppy's CRC errors in a D88 are,
// and never rebuilt: a candidate whose CRC happens to pass proves nothing here.
TEST(Reconstruction, AScratchOnEveryTurnIsMarkedNeverRebuilt) {
  const fixture::Floppy floppy = three_sector_floppy(2);
  fixture::Floppy damaged = floppy;
  for (int sector = 8; sector <= 10; ++sector) damaged.set_status(0, sector, 0xB0);
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("damaged.d88", damaged.d88());
  ASSERT_EQ(workspace.run({"--export", "marked", "damaged.d88"}, "").status, 65);
  const std::string expected = workspace.read("marked/damaged/HURT.TXT");
  for (int sector = 8; sector <= 10; ++sector)
    ASSERT_NE(expected.find(marker("unreadable sector", sector, "CRC error, B0h")), std::string::npos);
  const std::string reference = workspace.run({"--map", "--json", "damaged.d88"}, "").out;
  struct Case {
    const char* name;
    int revolutions;
    int scratch_bits;
    unsigned seed;
  };
  const Case cases[] = {
      {"2 turns, 8 bits", 2, 8, 1},   {"3 turns, 8 bits", 3, 8, 2},   {"3 turns, 24 bits", 3, 24, 3},
      {"3 turns, 64 bits", 3, 64, 4}, {"5 turns, 40 bits", 5, 40, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::FluxOptions flux;
    flux.revolutions = c.revolutions;
    flux.seed = c.seed;
    for (int sector = 8; sector <= 10; ++sector) {
      flux.scratched_bits[{0, sector}] = c.scratch_bits;
      flux.flipped_bits[{0, sector}] = 2;
    }
    const std::string name = test_name(c.name);
    workspace.put(name + ".scp", fixture::scp(floppy, flux));
    const auto exported = workspace.run({"--export", "out-" + name, name + ".scp"}, "");
    EXPECT_EQ(exported.status, 65) << exported.err;
    EXPECT_BYTES_EQ(expected, workspace.read("out-" + name + "/" + name + "/HURT.TXT"));
    EXPECT_NE(exported.err.find("3 unreadable sectors marked"), std::string::npos) << exported.err;
    const std::string record = workspace.read("out-" + name + "/" + name + "/rupotxt.json");
    EXPECT_EQ(record.find("\"reconstructed\": true"), std::string::npos) << record;
    EXPECT_NE(record.find("\"reconstructed_sectors\": [\n]"), std::string::npos) << record;
    const auto map = workspace.run({"--map", "--json", name + ".scp"}, "");
    EXPECT_EQ(map.status, 65) << map.err;
    for (int sector = 8; sector <= 10; ++sector) {
      const std::string entry = sector_entry(map.out, 0, sector);
      EXPECT_EQ(entry.find("\"reconstructed\": true"), std::string::npos) << entry;
      EXPECT_EQ(entry, sector_entry(reference, 0, sector));
    }
  }
}

}  // namespace
}  // namespace e2e
