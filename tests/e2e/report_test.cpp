// The rescue report: its pages, read by an XML parser as a browser's would be read, with nothing they need from
// elsewhere, and the damage where the fixtures put it.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>

#include "tests/e2e/e2e_support.h"
#include "tests/support/foreign_disks.h"
#include "tests/support/report_fixture.h"

namespace e2e {
namespace {

constexpr std::size_t largest_page = 1 << 20;

// A page parsed as XML (each is HTML5 that is well-formed XML too), queried by XPath.
class Page {
 public:
  explicit Page(const std::string& text)
      : document_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "page.html", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                  xmlFreeDoc) {}
  bool parsed() const { return document_ != nullptr; }
  // The values (attributes) or texts (elements) that the XPath finds; "h:" is the XHTML namespace, "s:" SVG's.
  std::vector<std::string> all(const std::string& path) const {
    std::vector<std::string> found;
    if (!document_) return found;
    const std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(document_.get()),
                                                                                 xmlXPathFreeContext);
    xmlXPathRegisterNs(context.get(), BAD_CAST "h", BAD_CAST "http://www.w3.org/1999/xhtml");
    xmlXPathRegisterNs(context.get(), BAD_CAST "s", BAD_CAST "http://www.w3.org/2000/svg");
    const std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(BAD_CAST path.c_str(), context.get()), xmlXPathFreeObject);
    if (!result || result->nodesetval == nullptr) return found;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      found.emplace_back(reinterpret_cast<const char*>(text));
      xmlFree(text);
    }
    return found;
  }
  std::string one(const std::string& path) const {
    const std::vector<std::string> found = all(path);
    if (found.size() == 1) return found[0];
    std::string said = "<";
    return said.append(std::to_string(found.size())).append(" found: ").append(path).append(">");
  }

 private:
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document_;
};

// The fill of the disk's own grid cell (the first grid of the page) of that cylinder and sector.
std::string cell_fill(const Page& page, int cylinder, int sector) {
  return page.one("(//s:svg)[1]/s:rect[s:title[starts-with(., 'cylinder " + std::to_string(cylinder) + ", sector " +
                  std::to_string(sector) + ":')]]/@fill");
}

// Every page of the folder: well-formed, self-contained, within its size.
void expect_self_contained(const Workspace& workspace, const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(workspace.path(folder))) {
    if (entry.path().extension() != ".html") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = workspace.read(folder + "/" + entry.path().filename().string());
    EXPECT_LE(text.size(), largest_page);
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
    const Page page(text);
    ASSERT_TRUE(page.parsed()) << "not well-formed";
    // Nothing is fetched: no script, style sheet, image, font or frame from a file or a server.
    EXPECT_TRUE(page.all("//*[@src] | //h:link | //h:script | //h:img | //h:iframe | //h:object").empty());
    for (const char* fetches : {"url(", "@import", "http:", "https:"}) {
      EXPECT_TRUE(
          page.all("//h:style[contains(., '" + std::string(fetches) + "')] | //@style[contains(., '" + fetches + "')]")
              .empty())
          << fetches;
    }
    // Links lead only to the report's own pages, which are there.
    for (const std::string& link : page.all("//@href")) {
      EXPECT_EQ(link.find('/'), std::string::npos) << link;
      EXPECT_TRUE(workspace.exists(folder + "/" + link)) << link;
    }
  }
}

class Report : public testing::Test {
 protected:
  void SetUp() override {
    workspace.put("read1.scp", report_fixture::damaged_capture());
    workspace.put("read2.d88", report_fixture::damaged_d88());
    workspace.put("clean.img", report_fixture::clean_disk());
    workspace.put("MOJITAB.FIL", std::string());
  }
  Workspace workspace;
};

TEST_F(Report, ADamagedCaptureADamagedReadAndACleanDiskEachHaveAPage) {
  const auto run = workspace.run({"--report", "rep", "read1.scp", "read2.d88", "clean.img"}, "");
  EXPECT_EQ(run.status, 65) << run.err;
  for (const char* page : {"index.html", "read1.html", "read2.html", "clean.html", "index.json"})
    EXPECT_TRUE(workspace.exists("rep/" + std::string(page))) << page;
  EXPECT_NE(run.err.find("read1.scp: damaged -> rep/read1.html"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("clean.img: whole -> rep/clean.html"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("report of 3 disks: rep/index.html"), std::string::npos) << run.err;
  expect_self_contained(workspace, "rep");

  const Page index(workspace.read("rep/index.html"));
  EXPECT_EQ(index.all("//h:table/h:tr[h:td]").size(), 3u);
  EXPECT_EQ(index.one("//h:tr[h:td/h:a[@href='read1.html']]/h:td[2]/text()[1]"), "damaged");
  EXPECT_EQ(index.one("//h:tr[h:td/h:a[@href='clean.html']]/h:td[2]/text()[1]"), "whole");
  EXPECT_EQ(index.all("//h:tr[h:td/h:a[@href='read1.html']]//s:svg").size(), 1u);

  // Each read's damage in its grid at its place, the rest read; the documents by name, the marker lines shown.
  const Page capture(workspace.read("rep/read1.html"));
  const std::string &lost = report_fixture::lost_colour, &kept = report_fixture::damaged_colour,
                    &read = report_fixture::read_colour;
  for (const int sector : report_fixture::capture_sectors)
    EXPECT_EQ(cell_fill(capture, report_fixture::capture_cylinder, sector), lost) << sector;
  EXPECT_EQ(cell_fill(capture, report_fixture::capture_cylinder, 3), read);
  EXPECT_EQ(cell_fill(capture, report_fixture::d88_cylinder, 2), read);
  const Page d88(workspace.read("rep/read2.html"));
  for (const int sector : report_fixture::d88_sectors)
    EXPECT_EQ(cell_fill(d88, report_fixture::d88_cylinder, sector), kept) << sector;
  EXPECT_EQ(cell_fill(d88, report_fixture::capture_cylinder, 4), read);
  const std::string capture_text = capture.one("//h:body");
  for (const char* said :
       {"日記", "手紙", "unreadable sector: cylinder 2, sector 4", "日記の第", "damaged at cylinder 2 sector 4"})
    EXPECT_NE(capture_text.find(said), std::string::npos) << said;
  // The flux's section: a heat map and the speed, for the capture only.
  EXPECT_NE(capture_text.find("A turn took"), std::string::npos);
  EXPECT_EQ(d88.one("//h:body").find("A turn took"), std::string::npos);
  EXPECT_NE(cell_fill(Page(workspace.read("rep/clean.html")), 0, 8), lost);
}

TEST_F(Report, ReadsMergedHaveAPageBesideEachReadsOwn) {
  const auto run = workspace.run({"--report", "rep", "--merge", "read1.scp", "read2.d88"}, "");
  EXPECT_EQ(run.status, 0) << run.err;  // together they read whole
  expect_self_contained(workspace, "rep");
  const Page merged(workspace.read("rep/merged.html"));
  EXPECT_EQ(merged.all("//s:svg").size(), 3u);  // the merged grid and one per read
  EXPECT_EQ(merged.one("//h:p[@class='sources']"),
            "This grid is of 2 reads together, each sector as its best read gave it: read1.scp, read2.d88. To read "
            "the floppy again, give them all to --merge with the new read.");
  for (const int sector : report_fixture::capture_sectors) {
    EXPECT_EQ(cell_fill(merged, report_fixture::capture_cylinder, sector), report_fixture::read_colour);
    EXPECT_NE(
        merged.one("(//s:svg)[1]/s:rect/s:title[starts-with(., 'cylinder 2, sector " + std::to_string(sector) + ":')]")
            .find("read well in read2.d88"),
        std::string::npos);
  }
  const Page index(workspace.read("rep/index.html"));
  EXPECT_EQ(index.all("//h:table/h:tr[h:td]").size(), 3u);
  EXPECT_EQ(index.one("//h:tr[h:td/h:a[@href='merged.html']]/h:td[2]/text()[1]"), "whole");

  // A read of another floppy cannot be merged: the merged floppy is not read, and said why.
  const auto refused = workspace.run({"--report", "other", "--merge", "read1.scp", "clean.img"}, "");
  EXPECT_EQ(refused.status, 66) << refused.err;
  EXPECT_NE(Page(workspace.read("other/index.html"))
                .one("//h:tr[h:td/h:a[@href='merged.html']]")
                .find("not reads of the same floppy"),
            std::string::npos);
}

// What the page's diagnosis says of a disk that is not a sound Rupo floppy, or of the drive that read it.
TEST(ReportDiagnosis, ThePageNamesWhatTheReadFound) {
  // Worse and worse as the read goes on: a head that clogs.
  fixture::Floppy clogging = report_fixture::floppy();
  for (int cylinder = 20; cylinder < 77; ++cylinder) {
    const int lost = cylinder < 39 ? 4 : cylinder < 58 ? 9 : 15;
    for (int record = 1; record <= lost; ++record) clogging.set_status(cylinder, record, 0xE0);
  }
  fixture::FluxOptions slow;
  slow.rpm = 285;
  slow.revolutions = 1;
  struct Case {
    const char* name;
    fixture::Bytes image;
    const char* state;
    const char* said;
  };
  const Case cases[] = {
      {"blank", foreign_disks::blank().d88(), "not read", "blank: no sector reads at all"},
      {"another machine's", foreign_disks::large_sectors().d88(), "not a Rupo floppy",
       "foreign geometry: 512-byte sectors (16 a track)"},
      {"2HD", foreign_disks::crowded().d88(), "not a Rupo floppy", "2HD: 256-byte sectors (25 a track)"},
      {"a drive off speed", fixture::scp(report_fixture::floppy(), slow), "whole", "speed off: a turn takes 210.5 ms"},
      {"a clogging head", clogging.d88(), "whole", "a clogged head suspected: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace workspace;
    workspace.put("disk", c.image);
    workspace.put("MOJITAB.FIL", std::string());
    const auto run = workspace.run({"--report", "rep", "disk"}, "");
    const Page page(workspace.read("rep/disk.html"));
    const std::vector<std::string> said = page.all("//h:section[h:h2='Diagnosis']/h:ul/h:li");
    EXPECT_TRUE(
        std::any_of(said.begin(), said.end(), [&](const std::string& line) { return line.rfind(c.said, 0) == 0; }))
        << testing::PrintToString(said) << run.err;
    EXPECT_EQ(Page(workspace.read("rep/index.html")).one("//h:tr[h:td/h:a[@href='disk.html']]/h:td[2]/text()[1]"),
              c.state);
  }
}

// A box read one floppy at a time, a run each, into one folder: the index gathers them in the order read, and says
// to clean the head once the share read well has clearly fallen from floppy to floppy.
TEST(ReportOfABox, TheIndexGathersTheRunsAndSaysWhenToCleanTheHead) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  const int lost_sectors[] = {0, 150, 300, 450};  // of 1,232
  for (int box = 1; box <= 4; ++box) {
    fixture::Floppy floppy = report_fixture::floppy();
    floppy.set_entry(3, "BOX" + std::to_string(box), report_fixture::second_start + 40);
    for (int lost = 0; lost < lost_sectors[box - 1]; ++lost) floppy.set_status(20 + lost / 16, 1 + lost % 16, 0xE0);
    workspace.put("box" + std::to_string(box) + ".d88", floppy.d88());
  }
  const std::string notice = "clean the head before the next floppy";
  for (int box = 1; box <= 4; ++box) {
    SCOPED_TRACE(box);
    const auto run = workspace.run({"--report", "rep", "box" + std::to_string(box) + ".d88"}, "");
    EXPECT_EQ(run.status, 0) << run.err;  // the damage is in no document
    EXPECT_NE(run.err.find("report of " + std::to_string(box) + " disk"), std::string::npos) << run.err;
    // Three falls in a row are needed: the fourth floppy makes the fall clear.
    EXPECT_EQ(run.err.find("Clean the head before the next floppy") != std::string::npos, box == 4) << run.err;
  }
  const Page index(workspace.read("rep/index.html"));
  EXPECT_EQ(index.all("//h:table/h:tr[h:td]/h:td[1]/h:a").size(), 4u);
  EXPECT_EQ(index.all("//h:table/h:tr[h:td]/h:td[1]/h:a")[3], "box4");
  EXPECT_NE(index.one("//h:p[@class='notice']")
                .find("box1: 1,232 of 1,232 sectors read well; box2: 1,082 of 1,232 sectors read well; box3: 932 "
                      "of 1,232 sectors read well; box4: 782 of 1,232 sectors read well"),
            std::string::npos)
      << index.one("//h:p[@class='notice']");

  // A disk reported again takes its row's place at the end; another source of the same name gets a page of its
  // own, and a file that no report made is left as it is.
  std::filesystem::create_directories(workspace.path("other"));
  workspace.put("other/box1.d88", report_fixture::damaged_d88());
  workspace.put("rep/box5.html", std::string("mine"));
  workspace.put("box5.d88", report_fixture::floppy().d88());
  const auto again = workspace.run({"--report", "rep", "box2.d88", "other/box1.d88", "box5.d88"}, "");
  EXPECT_EQ(again.status, 65) << again.err;
  EXPECT_NE(again.err.find("other/box1.d88: damaged -> rep/box1~2.html"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("box5.d88: whole -> rep/box5~2.html"), std::string::npos) << again.err;
  EXPECT_EQ(workspace.read("rep/box5.html"), "mine");
  const std::vector<std::string> order = Page(workspace.read("rep/index.html")).all("//h:table/h:tr[h:td]/h:td[1]/h:a");
  EXPECT_EQ(order, (std::vector<std::string>{"box1", "box3", "box4", "box2", "box1~2", "box5~2"}));
  std::filesystem::remove(workspace.path("rep/box5.html"));
  expect_self_contained(workspace, "rep");
}

TEST_F(Report, BesideAnExportTheReportShowsTheDisksExported) {
  const auto run = workspace.run({"--export", "out", "--report", "rep", "read2.d88", "missing.d88"}, "");
  EXPECT_EQ(run.status, 66) << run.err;
  const Page index(workspace.read("rep/index.html"));
  EXPECT_EQ(index.one("//h:tr[h:td/h:a[@href='read2.html']]/h:td[2]/text()[1]"), "damaged");
  EXPECT_EQ(index.one("//h:tr[h:td/h:a[@href='missing.html']]/h:td[2]/text()[1]"), "not read");
  EXPECT_NE(Page(workspace.read("rep/missing.html")).one("//h:body").find("No such file or directory"),
            std::string::npos);
  // The lines and bytes the page gives are those of the file the export wrote.
  const std::string file = workspace.read("out/read2/日記.TXT");
  ASSERT_FALSE(file.empty());
  const Page page(workspace.read("rep/read2.html"));
  EXPECT_EQ(page.one("//h:table/h:tr[h:td[1]='1']/h:td[4]"), std::to_string(file.size()));
  expect_self_contained(workspace, "rep");
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The top of a disk's page says what was lost and what to do, in counts; the index lists the floppies to read
// again before every disk in the order read.
TEST(ReportVerdict, TheTopOfThePageSaysWhatWasLostAndWhatToDo) {
  fixture::Floppy hidden_slots = report_fixture::floppy();
  hidden_slots.set_entry(9, "NINTH", report_fixture::second_start + 40);  // in the directory's sector 6
  hidden_slots.set_status(0, 6, 0xB0);
  fixture::Floppy kept = report_fixture::floppy(), lost = report_fixture::floppy();
  for (const int sector : report_fixture::d88_sectors) {
    kept.set_status(report_fixture::d88_cylinder, sector, 0xB0);
    lost.set_status(report_fixture::d88_cylinder, sector, 0xE0);
  }
  struct Case {
    const char* page;
    fixture::Bytes image;
    const char* verdict;
    std::vector<std::string> documents;  // the table's numbers
    const char* diagnosis;               // the start of one of its lines
  };
  const Case cases[] = {
      {"whole", report_fixture::floppy().d88(), "Every document whole (2 documents).", {"1", "2"}, nullptr},
      {"kept",
       kept.d88(),
       "1 of 2 documents damaged (手紙: 2 sectors damaged, their bytes kept); another read is worth it.",
       {"1", "2"},
       "another read is worth it: 2 sectors of the documents did not read (cylinder 11 sectors 2 and 3); "},
      {"lost",
       lost.d88(),
       "1 of 2 documents damaged (手紙: 2 sectors lost); another read is worth it.",
       {"1", "2"},
       "another read is worth it: 2 sectors of the documents did not read (cylinder 11 sectors 2 and 3); "},
      {"slots",
       hidden_slots.d88(),
       "Every listed document whole (2 documents); slots 8 to 15 unknown (the directory's sector 6 did not read); "
       "another read is worth it, and --recover DIR DISK finds the text that no listed document reaches.",
       {"1", "2"},
       "directory sector 6 unread: the directory's sector 6 (cylinder 0) did not read (CRC error, B0h), so slots 8 "
       "to 15 are unknown: they may hold documents, or be empty. Read the floppy again for it, and --recover DIR "
       "DISK finds the text that no listed document reaches"},
  };
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::vector<std::string> arguments = {"--report", "rep"};
  for (const Case& c : cases) {
    workspace.put(std::string(c.page) + ".d88", c.image);
    arguments.push_back(std::string(c.page) + ".d88");
  }
  const auto run = workspace.run(arguments, "");
  EXPECT_EQ(run.status, 65) << run.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const Page page(workspace.read("rep/" + std::string(c.page) + ".html"));
    // The verdict is the first thing after the heading and the source, before any grid or table.
    EXPECT_NE(page.one("//h:body/h:p[2]/@class").find("verdict"), std::string::npos);
    EXPECT_EQ(page.one("//h:body/h:p[2]"), c.verdict);
    EXPECT_EQ(page.all("//h:body/h:p[2]/following::*[self::s:svg or self::h:table]").size(),
              page.all("//s:svg | //h:table").size());
    EXPECT_EQ(page.all("//h:section[h:h2='Documents']/h:table/h:tr/h:td[1]"), c.documents);
    const std::vector<std::string> said = page.all("//h:section[h:h2='Diagnosis']/h:ul/h:li");
    if (c.diagnosis == nullptr) {
      EXPECT_TRUE(said.empty()) << testing::PrintToString(said);
    } else {
      EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& line) {
        return line.rfind(c.diagnosis, 0) == 0;
      })) << testing::PrintToString(said);
    }
  }
  // The unread directory sector is a damaged sector of no document, with its mark beside its colour.
  const Page slots(workspace.read("rep/slots.html"));
  EXPECT_EQ(cell_fill(slots, 0, 6), report_fixture::damaged_colour);
  EXPECT_EQ(slots.one("(//s:svg)[1]/s:rect/s:title[starts-with(., 'cylinder 0, sector 6:')]"),
            "cylinder 0, sector 6: damaged, its bytes kept (--salvage converts them); CRC error, B0h");
  EXPECT_EQ(slots.one("(//s:svg)[1]/s:text[@class='mk'][contains(., '?')]"), "?");
  EXPECT_EQ(Page(workspace.read("rep/lost.html")).one("(//s:svg)[1]/s:text[@class='mk on-dark']"), "##");
  EXPECT_EQ(slots.one("//h:body").find("NINTH"), std::string::npos);
  // Counts, not rounded shares: 2 of the 1,232 sectors did not read.
  EXPECT_NE(Page(workspace.read("rep/lost.html"))
                .one("//h:section[h:h2='Sectors']/h:p[1]")
                .find("1,230 of 1,232 sectors read well"),
            std::string::npos);

  const Page index(workspace.read("rep/index.html"));
  EXPECT_EQ(index.all("//h:section[@class='again']/h:ol/h:li/h:a"),
            (std::vector<std::string>{"kept", "lost", "slots"}));
  EXPECT_EQ(index.one("//h:section[@class='again']/h:h2"), "To read again: 3 floppies");
  EXPECT_EQ(index.one("//h:section[@class='again']/h:ol/h:li[3]"),
            "slots (slots.d88): 0 of 2 documents damaged; directory sector 6 unread: slots 8 to 15 unknown");
  EXPECT_EQ(index.all("//h:table/h:tr[h:td]/h:td[1]/h:a"),
            (std::vector<std::string>{"whole", "kept", "lost", "slots"}));
  EXPECT_EQ(index.one("//h:tr[h:td/h:a[@href='slots.html']]/h:td[3]").find("(damaged)"), std::string::npos);
  // The index's file keeps the facts, which the index words: the directory's sector, its status, the slots it hides.
  const nlohmann::json rows = nlohmann::json::parse(workspace.read("rep/index.json"));
  const nlohmann::json& slots_row = rows["disks"][3];
  ASSERT_EQ(slots_row["page"], "slots");
  ASSERT_EQ(slots_row["findings"].size(), 1u) << slots_row.dump();
  EXPECT_EQ(slots_row["findings"][0]["kind"], "directory_sector_unread");
  EXPECT_EQ(slots_row["findings"][0]["numbers"], nlohmann::json::parse("[8, 15]"));
  EXPECT_EQ(slots_row["findings"][0]["sectors"],
            nlohmann::json::parse(R"([{"cylinder": 0, "sector": 6, "status": 176}])"));
  EXPECT_NE(index.one("//h:tr[h:td/h:a[@href='lost.html']]/h:td[2]").find("1,230 of 1,232 sectors read well"),
            std::string::npos);
  expect_self_contained(workspace, "rep");
}

}  // namespace
}  // namespace e2e
