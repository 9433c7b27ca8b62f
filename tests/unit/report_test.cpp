// The rescue report's data: the grid's states and shares, the flux's intervals and turns, what they say of the
// disk and the drive, the falls that point to a clogged head, and the index's rows kept between runs.
#include <gtest/gtest.h>

#include "images/flux/flux_floppy.h"
#include "report/diagnosis.h"
#include "report/index_rows.h"
#include "report/pages.h"
#include "tools/flux_writer.h"

namespace {

using report::SectorState;

// A grid holds 77 cylinders of 16 sectors. The test fills cylinder 5 with one state and then
// overwrites single sectors, so the fill has to come first. What remains is ten sectors in a
// document, one rebuilt, one unused, three damaged and one lost.
TEST(ReportGrid, LettersAndTheShareReadWellCountOnlyTheSectorsRead) {
  report::SectorGrid grid;
  EXPECT_EQ(grid.share_read_well(), -1);  // nothing read: no share at all, not 0%
  // Even an empty grid gives its full 1232 letters, a blank for each sector not read, so a
  // letter's place tells its sector without further marks.
  EXPECT_EQ(grid.letters(), std::string(77 * 16, ' '));
  // One cylinder read: 12 well (one of them rebuilt), 3 damaged, 1 lost; the other 76 never read.
  for (int sector = 0; sector < 16; ++sector) grid.at[5][sector].state = SectorState::in_document;
  grid.at[5][0].state = SectorState::rebuilt;
  grid.at[5][1].state = SectorState::unused;
  for (const int sector : {2, 3, 4}) grid.at[5][sector].state = SectorState::damaged;
  grid.at[5][15].state = SectorState::lost;
  // The divisor is the 16 sectors read, not the 1232 of the disk. Rebuilt and unused sectors count
  // as read well: 10 + 1 + 1 = 12.
  EXPECT_DOUBLE_EQ(grid.share_read_well(), 12.0 / 16);
  const std::string letters = grid.letters();
  EXPECT_EQ(letters.substr(5 * 16, 16), "*.???DDDDDDDDDD#");
  // Sector s of cylinder c has its letter at c * 16 + s, so the first letter that is not a blank
  // stands at 80, the start of cylinder 5.
  EXPECT_EQ(letters.find_first_not_of(' '), 5u * 16);
  // The cast back to char works because each state's value is its own letter. A new state needs a
  // letter that no other state has.
  for (const char letter : std::string("D.*?# ")) EXPECT_EQ(static_cast<char>(report::state_of_letter(letter)), letter);
  EXPECT_EQ(report::state_of_letter('x'), SectorState::lost);  // a letter of no state is no sector read
}

TEST(ReportFlux, TheIntervalsOfAFixtureTrackStandAtTheThreePeaksOfMfm) {
  const fixture::Floppy floppy(1);
  struct Case {
    const char* name;
    double rpm;
    double expected_peak_ns;
    double expected_turn_ms;
  };
  // A faster drive shortens the turn and the intervals alike: at 360 rpm a turn takes 60000 / 360
  // = 166.7 ms, and the 4000 ns peak shrinks by 300 / 360 to 3333 ns.
  const Case cases[] = {{"300 rpm", 300, 4000, 200}, {"360 rpm", 360, 3333, 166.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::FluxOptions options;
    options.rpm = c.rpm;
    options.revolutions = 2;
    const std::vector<images::flux::Revolution> revolutions =
        fixture::revolutions_of(fixture::track_flux(floppy, 0, options));
    const images::TrackFlux track = images::flux::flux_of_track(0, 0, revolutions);
    ASSERT_EQ(track.turn_ms.size(), 2u);
    EXPECT_NEAR(track.turn_ms[0], c.expected_turn_ms, 0.5);
    EXPECT_NEAR(track.shortest_peak_ns(), c.expected_peak_ns, 100);
    // Every interval is counted, in the bins of two, three and four cells and nowhere else, but where a turn's
    // flux is cut by the index.
    std::uint64_t counted = 0, at_peaks = 0;
    for (int bin = 0; bin < images::TrackFlux::bins; ++bin) {
      counted += track.intervals[bin];
      // A bin stands for the time at its middle, hence the half added to its number.
      const double ns = (bin + 0.5) * images::TrackFlux::bin_ns;
      // The shortest peak is two cells wide, so half of it is one cell. At 300 rpm the peaks lie
      // at 4000, 6000 and 8000 ns. They are much further apart than the 200 ns allowed on either
      // side, so no bin is added twice.
      for (const int cells : {2, 3, 4})
        if (std::abs(ns - cells * c.expected_peak_ns / 2) < 200) {
          at_peaks += track.intervals[bin];
        }
    }
    // The two turns' intervals must add up exactly: the histogram neither drops an interval nor
    // counts one twice.
    EXPECT_EQ(counted, revolutions[0].intervals_ns.size() + revolutions[1].intervals_ns.size());
    // One interval for each turn may lie off the peaks, the one cut by the index.
    EXPECT_GE(at_peaks + revolutions.size(), counted);
  }
}

// Both ends of the range: a zero goes to the first bin, and four seconds, which still fit in 32
// bits of nanoseconds, go to the last bin instead of past the array's end.
TEST(ReportFlux, AnIntervalPastTheLastBinCountsInIt) {
  images::TrackFlux track;
  track.count_interval(0);
  track.count_interval(4000000000u);
  EXPECT_EQ(track.intervals[0], 1u);
  EXPECT_EQ(track.intervals[images::TrackFlux::bins - 1], 1u);
  // With no interval counted there is no peak to find, and the answer is 0.
  EXPECT_EQ(images::TrackFlux().shortest_peak_ns(), 0);
}

// Builds a track with two clean peaks, 1000 intervals at the given width and 500 at one and a half
// times it, as two and three cells would give. The shorter peak is the one the diagnosis goes by.
// The turns are taken as given, so they need not agree with the peak.
images::TrackFlux track_of(double peak_ns, std::vector<double> turns) {
  images::TrackFlux track;
  for (int i = 0; i < 1000; ++i) track.count_interval(static_cast<std::uint32_t>(peak_ns));
  for (int i = 0; i < 500; ++i) track.count_interval(static_cast<std::uint32_t>(peak_ns * 1.5));
  track.turn_ms = std::move(turns);
  return track;
}

TEST(ReportDiagnosis, TheFluxSaysTheDisksKindTheSpeedAndTheIndex) {
  struct Case {
    const char* name;
    double peak_ns;
    std::vector<double> turns;
    // An empty list means that nothing may be said, as the number of sentences is compared too.
    std::vector<std::string> said;  // the start of each sentence
  };
  // Turns that are missing and turns of zero mean different things: an empty list is a source
  // without timing and says nothing, while zeros say that no index came. The slow case has turns
  // of 211 and 212 ms on both tracks; the sentence gives 212.0 ms, not the mean, and 60000 / 212
  // rounds to 283 rpm.
  const Case cases[] = {
      {"sound at 300 rpm", 4000, {200.2, 199.8}, {}},
      {"sound in a drive of 360 rpm", 3333, {166.6, 166.8}, {}},
      {"untimed turns (HFE)", 4000, {}, {}},
      {"2HD", 2000, {200, 200}, {"2HD: "}},
      {"slow", 3800, {211, 212}, {"speed off: a turn takes 212.0 ms (283 rpm)"}},
      {"no index at all", 4000, {0, 0}, {"no index: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same track is given twice, so whatever is wrong is wrong on every track; the mixed case
    // follows below.
    const std::vector<std::string> said =
        report::flux_diagnosis({track_of(c.peak_ns, c.turns), track_of(c.peak_ns, c.turns)});
    ASSERT_EQ(said.size(), c.said.size());
    // Searching backwards from position 0 can match only at the start, so this compares the
    // beginning of the sentence and leaves its end free.
    for (std::size_t i = 0; i < said.size(); ++i) EXPECT_EQ(said[i].rfind(c.said[i], 0), 0u) << said[i];
  }
  // Only the middle track has zero turns, which makes one sentence with a count instead of the one
  // for no index at all. A single timed turn is enough for the third track to count as having an
  // index.
  const std::vector<std::string> some =
      report::flux_diagnosis({track_of(4000, {200, 200}), track_of(4000, {0, 0}), track_of(4000, {200})});
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0], "no index on 1 of 3 tracks: the index pulse came and went");
}

TEST(ReportDiagnosis, AClearFallFromFloppyToFloppyPointsToTheHead) {
  struct Case {
    const char* name;
    std::vector<double> shares;
    // The place in the list, counted from 0, at which the fall is plain enough to report, or -1
    // for none.
    int from;
  };
  // It takes three falls in a row and enough lost in all. 1 to 0.78 loses 22 points in three steps
  // and is reported at place 3; 1 to 0.88 also falls three times but loses only 12. In the fifth
  // case the small rise from 0.4 to 0.45 breaks the run, however much was lost. A share of -1
  // neither falls nor breaks the run, but it keeps its place in the count, so the answer there is
  // 4.
  const Case cases[] = {
      {"a box that reads well", {1, 1, 0.99, 1, 1}, -1},
      {"one bad floppy among good ones", {1, 1, 0.4, 1, 1}, -1},
      {"three falls of 20 points", {1, 0.95, 0.88, 0.78}, 3},
      {"falls too small in all", {1, 0.96, 0.92, 0.88}, -1},
      {"two falls only", {1, 0.7, 0.4, 0.45, 0.2}, -1},
      {"a disk not read is passed over", {1, 0.9, -1, 0.8, 0.7}, 4},
      {"the fall after a good start", {0.5, 1, 1, 0.9, 0.8, 0.7}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report::head_clog_from(c.shares), c.from);
  }
}

TEST(ReportDiagnosis, AFallAlongOneReadPointsToTheHeadOnlyWhenItKeepsFalling) {
  // Spreads four shares over 40 cylinders, ten for each quarter, so that every quarter's average
  // is exactly the number given.
  const auto shares = [](std::initializer_list<double> quarters) {
    std::vector<double> each;
    for (const double quarter : quarters) each.insert(each.end(), 10, quarter);
    return each;
  };
  struct Case {
    const char* name;
    std::vector<double> shares;
    bool said;
  };
  // The share must start well and drop from quarter to quarter. A recovery, or three equal
  // quarters before the drop, points to the disk's own damage. The case that is bad from the start
  // falls steadily too, from 0.5 to 0.2, yet gives no warning. The last case has four cylinders
  // only, not four quarters, so its steep fall proves nothing.
  const Case cases[] = {
      {"worse and worse", shares({1, 0.8, 0.6, 0.3}), true},
      {"damage in one place, after which it reads well", shares({1, 0.2, 1, 1}), false},
      {"worn at the end only", shares({1, 1, 1, 0.2}), false},
      {"bad throughout", shares({0.5, 0.4, 0.3, 0.2}), false},
      {"too few cylinders to tell", {1, 0.7, 0.4, 0.1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = report::fall_along_the_read(c.shares);
    EXPECT_EQ(!said.empty(), c.said) << said;
    if (c.said) {
      EXPECT_NE(said.find("clean the head before the next floppy"), std::string::npos);
    }
  }
}

// Three parts: plain fields through a round trip, findings that are worded again on the way back,
// and broken texts that must cost only what is broken in them.
TEST(ReportRows, RowsComeBackAsWrittenAndARowThatIsNoneIsLeftOut) {
  report::DiskRow row;
  row.page = "日記";
  row.source = "box/日記.scp";
  row.identity = "sha256:00";
  row.state = report::DiskState::damaged;
  // The quotes must be escaped in the JSON text and come back bare.
  row.why = "a \"quoted\" why";
  row.notice = "clean the head before the next floppy";
  row.documents = {{1, "手紙", false}, {2, "MEMO", true}};
  row.letters = std::string(77 * 16, 'D');
  row.share_read_well = 0.75;
  report::DiskRow not_read;
  // Only the page is set, so this row shows what the defaults become after a round trip: the state
  // stays not_read and the share stays -1, which must not turn into 0%.
  not_read.page = "blank";
  const std::vector<report::DiskRow> back = report::rows_of(report::rows_text({row, not_read}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].page, row.page);
  EXPECT_EQ(back[0].source, row.source);
  EXPECT_EQ(back[0].identity, row.identity);
  EXPECT_EQ(back[0].state, row.state);
  EXPECT_EQ(back[0].why, row.why);
  EXPECT_EQ(back[0].notice, row.notice);
  ASSERT_EQ(back[0].documents.size(), 2u);
  EXPECT_EQ(back[0].documents[0].name, "手紙");
  EXPECT_FALSE(back[0].documents[0].whole);
  EXPECT_EQ(back[0].letters, row.letters);
  EXPECT_DOUBLE_EQ(back[0].share_read_well, 0.75);
  EXPECT_EQ(back[1].state, report::DiskState::not_read);
  EXPECT_EQ(back[1].share_read_well, -1);

  // A row's findings come back as facts, and the index words them afresh.
  report::DiskRow found;
  found.page = "box3";
  found.source = "box3.scp";
  found.identity = "sha256:03";
  found.state = report::DiskState::damaged;
  // A finding carries numbers, sectors and a text, and its kind decides how they are read. Here 8
  // and 15 are the first and last slot, the eight numbers of the second are four pairs of sectors
  // read well and sectors in all, and the third needs only its text.
  found.findings = {{report::FindingKind::directory_sector_unread, {8, 15}, {{0, 6, 0xB0}}, ""},
                    {report::FindingKind::clogging_head, {60, 64, 50, 64, 30, 64, 10, 64}, {}, ""},
                    {report::FindingKind::read_cut_short, {}, {}, "unplugged"}};
  // Fills both texts from the findings. The unread directory sector and the cut read go into why,
  // joined by a semicolon, while the suspected head goes into notice.
  report::word_row(found);
  EXPECT_EQ(found.why, "directory sector 6 unread: slots 8 to 15 unknown; the read was cut short");
  EXPECT_NE(found.notice.find("box3: a clogged head suspected: fewer and fewer sectors read well along the read (60 "
                              "of 64, 50 of 64, 30 of 64 and 10 of 64 by quarter)"),
            std::string::npos)
      << found.notice;
  report::DiskRow worded_elsewhere = found;
  // Only the words are changed and the findings are left alone. If rows_of took the stored words,
  // this text would come back; the comparison with found.why below shows that it words the
  // findings again.
  worded_elsewhere.why = "words of another version";
  const std::vector<report::DiskRow> facts_back = report::rows_of(report::rows_text({worded_elsewhere}));
  ASSERT_EQ(facts_back.size(), 1u);
  ASSERT_EQ(facts_back[0].findings.size(), 3u);
  EXPECT_EQ(facts_back[0].findings[0].kind, report::FindingKind::directory_sector_unread);
  EXPECT_EQ(facts_back[0].findings[0].numbers, (std::vector<double>{8, 15}));
  ASSERT_EQ(facts_back[0].findings[0].sectors.size(), 1u);
  EXPECT_EQ(facts_back[0].findings[0].sectors[0].status, 0xB0);
  EXPECT_EQ(facts_back[0].findings[2].text, "unplugged");
  EXPECT_EQ(facts_back[0].why, found.why);
  EXPECT_EQ(facts_back[0].notice, found.notice);

  // The least a row needs in these cases: page, source, identity and state.
  const std::string valid_row = R"({"page": "a", "source": "a.d88", "identity": "x", "state": "whole"})";
  struct Case {
    const char* name;
    std::string text;
    std::size_t rows;
  };
  // The damage is contained at three levels. Text that cannot be parsed, or a version other than
  // 1, gives no rows; a row without its page is dropped while its neighbour stays; a bad value
  // inside a good row is dropped and the row kept.
  const Case cases[] = {
      {"not JSON", "{\"version\": 1, \"disks\": [", 0},
      {"another version", R"({"version": 2, "disks": [)" + valid_row + "]}", 0},
      {"a row without its page", R"({"version": 1, "disks": [{"source": "a"}, )" + valid_row + "]}", 1},
      {"a share out of range, a grid of another size",
       R"({"version": 1, "disks": [{"page": "a", "source": "a", "identity": "x", "state": "whole",
           "share_read_well": 7, "sectors": "DD", "documents": [{"number": 1e300, "name": "x"}]}]})",
       1},
      {"findings of no known kind, of places that are none, of numbers that are not",
       R"json({"version": 1, "disks": [{"page": "a", "source": "a", "identity": "x", "state": "whole", "findings": [
           {"kind": "javascript:alert(1)"}, {"kind": "blank", "numbers": ["x", 1], "sectors": [1, {"cylinder": 1}]},
           7]}]})json",
       1},
      {"two rows of one page: the later one stays",
       R"({"version": 1, "disks": [)" + valid_row + ", " + valid_row + "]}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<report::DiskRow> rows = report::rows_of(c.text);
    ASSERT_EQ(rows.size(), c.rows);
    for (const report::DiskRow& kept : rows) {
      EXPECT_TRUE(kept.letters.empty() || kept.letters.size() == 77 * 16);
      // The share of 7 must not get through: a kept row has a share from 0 to 1, or -1 for none.
      EXPECT_TRUE(kept.share_read_well == -1 || (kept.share_read_well >= 0 && kept.share_read_well <= 1));
      EXPECT_TRUE(kept.documents.empty());
      for (const report::Finding& finding : kept.findings) {
        EXPECT_EQ(finding.kind, report::FindingKind::blank);  // the one finding of a kind the program has
        // Of "x" and 1 only the number is kept. Neither sector is: one is no object, the other has
        // only its cylinder.
        EXPECT_EQ(finding.numbers, (std::vector<double>{1}));
        EXPECT_TRUE(finding.sectors.empty());
      }
    }
  }
}

// However much a disk's reads, damage and flux hold, its page stays within a megabyte, and says what it leaves out.
TEST(ReportPages, APageThatWouldPassAMegabyteShowsLessAndSaysSo) {
  report::DiskFacts disk;
  disk.row.page = "worn";
  report::SectorGrid grid;
  grid.title = "a read with a long name, as a box's files have them";
  // Every sector of the grid gets the long text, and the grid is then copied twelve times: 12 *
  // 1232 cells of 42 letters are about 620,000 bytes before any markup.
  for (auto& cylinder : grid.at) {
    for (report::SectorFacts& sector : cylinder) {
      sector.state = SectorState::damaged;
      sector.status = 0xB0;
      sector.document = 1;
      sector.reads = "read-one.scp, read-two.scp, read-three.scp";
    }
  }
  disk.grids.assign(12, grid);
  // The excerpts add 21 * 12 * 5 lines of 300 letters, another 378,000 bytes, so grids and
  // excerpts alone come close to the limit.
  for (int number = 1; number <= 21; ++number) {
    report::DocumentFacts& document = disk.documents.emplace_back();
    document.number = number;
    document.name = "文書";
    document.damage = "damaged";
    for (int place = 0; place < 12; ++place)
      document.excerpts.push_back({1, std::vector<std::string>(5, std::string(300, 'x')), {false, false, true}});
  }
  for (int track = 0; track < 172; ++track) {
    // No bin is left at zero, so every one of the 172 histograms has something to draw in each
    // bin.
    images::TrackFlux& flux = disk.flux.emplace_back();
    for (int bin = 0; bin < images::TrackFlux::bins; ++bin)
      flux.intervals[bin] = static_cast<std::uint32_t>(bin % 8 + 1);
    flux.turn_ms = {200, 201, 199};
  }
  const std::string page = report::disk_page(disk, {"rupotxt", "today"});
  EXPECT_LE(page.size(), report::largest_page);
  EXPECT_NE(page.find("To keep this page under 1 MB, some detail is left out"), std::string::npos);
  // What matters stays: every document in the table, and the disk's own grid.
  EXPECT_NE(page.find("<td class=\"n\">21</td>"), std::string::npos);
  // Cylinders are counted from 0 and sectors from 1 on the page, so this is the grid's very last
  // cell.
  EXPECT_NE(page.find("cylinder 76, sector 16: damaged"), std::string::npos);
  // A page that fits says nothing of the kind.
  disk.grids.resize(1);
  // With one grid and one document left the page fits although all the flux is still there, so the
  // notice must depend on the size and not on the kind of data.
  disk.documents.resize(1);
  EXPECT_EQ(report::disk_page(disk, {"rupotxt", "today"}).find("some detail is left out"), std::string::npos);
}

// A box of 300 damaged floppies, each with its small grid and its documents: the index stays within a megabyte.
TEST(ReportPages, TheIndexOfALargeBoxStaysWithinAMegabyte) {
  // 300 grids of 1232 cells are 369,600 cells, which leaves less than three bytes for each in a
  // megabyte. An element of its own for every cell would not fit.
  std::vector<report::DiskRow> rows(300);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].page = "box-" + std::to_string(i);
    rows[i].source = "captures/box-" + std::to_string(i) + ".scp";
    rows[i].state = report::DiskState::damaged;
    for (int number = 1; number <= 6; ++number) rows[i].documents.push_back({number, "文書の名前", number != 3});
    // Stepping by 7 among four letters makes each cell differ from the one before it (D, #, ?, .
    // for the first disk), so joining equal neighbours saves nothing here.
    for (int cell = 0; cell < 77 * 16; ++cell) rows[i].letters += "D.?#"[(cell * 7 + i) % 4];
    rows[i].share_read_well = 0.5;
  }
  const std::string index = report::index_page(rows, {}, {"rupotxt", "today"});
  EXPECT_LE(index.size(), report::largest_page);
  // The last box must still be listed: the index may not keep its size by dropping rows.
  EXPECT_NE(index.find("box-299"), std::string::npos);
}

// The index's sums are counted in words that agree with their numbers.
TEST(ReportPages, TheIndexCountsInTheGrammarOfItsNumbers) {
  struct Case {
    int not_rupo;
    const char* said;
  };
  // The singular belongs to 1 alone; 0 takes the plural as 2 does.
  for (const Case& c : {Case{0, ": 1 whole, 0 damaged, 0 not Rupo floppies, 0 not read."},
                        Case{1, ": 1 whole, 0 damaged, 1 not a Rupo floppy, 0 not read."},
                        Case{2, ": 1 whole, 0 damaged, 2 not Rupo floppies, 0 not read."}}) {
    // One whole floppy comes first and the others follow it, so the count of whole ones stays at 1
    // in each case.
    std::vector<report::DiskRow> rows(1 + static_cast<std::size_t>(c.not_rupo));
    rows[0].state = report::DiskState::whole;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].page = "disk-" + std::to_string(i);
      if (i > 0) rows[i].state = report::DiskState::not_rupo;
    }
    EXPECT_NE(report::index_page(rows, {}, {"rupotxt", "today"}).find(c.said), std::string::npos) << c.said;
  }
}

TEST(ReportPages, TextIsEscapedAndControlsShownAsTheirPictures) {
  EXPECT_EQ(report::escaped("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
  // The length is given because the text holds raw control bytes. 01h becomes U+2401 and 7Fh
  // becomes U+2421, while tab and line feed stay as they are.
  EXPECT_EQ(report::escaped(std::string("a\x01\tb\n\x7F", 6)), "a\u2401\tb\n\u2421");
  // The bytes of UTF-8 text above 7Fh are not controls and pass unchanged.
  EXPECT_EQ(report::escaped("日記"), "日記");
}

}  // namespace
