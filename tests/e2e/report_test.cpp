// The rescue report: its pages, read by an XML parser as a browser's would be read, with nothing they need from
// elsewhere, and the damage where the fixtures put it.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <filesystem>
#include <memory>

#include "tests/e2e/e2e_support.h"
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
    return found.size() == 1 ? found[0] : "<" + std::to_string(found.size()) + " found: " + path + ">";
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

}  // namespace
}  // namespace e2e
