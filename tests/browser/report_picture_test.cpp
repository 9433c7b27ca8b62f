// The rescue report as a browser draws it: headless Chromium renders every page to a picture, and the picture has
// the damaged sectors' colours at the places the fixtures damaged. The pictures of the last run stay in the build
// folder, to be looked at.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/report_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using Colour = std::uint32_t;  // 0xRRGGBB

Colour colour_of(const std::string& hex) { return static_cast<Colour>(std::stoul(hex.substr(1), nullptr, 16)); }

struct Picture {
  png_uint_32 width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Colour at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3;
    return static_cast<Colour>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
  // The first pixel of that colour, row by row from the top.
  std::optional<std::pair<int, int>> first(Colour colour) const {
    for (png_uint_32 y = 0; y < height; ++y) {
      for (png_uint_32 x = 0; x < width; ++x) {
        if (at(static_cast<int>(x), static_cast<int>(y)) == colour) return std::pair{int(x), int(y)};
      }
    }
    return std::nullopt;
  }
  int count(Colour colour) const {
    int count = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
      for (png_uint_32 x = 0; x < width; ++x) count += at(static_cast<int>(x), static_cast<int>(y)) == colour;
    }
    return count;
  }
};

bool read_png(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return read;
}

// Chromium as the user has it: a setting, else the first on PATH.
std::string chromium() {
  if (const char* set = std::getenv("RUPOTXT_CHROMIUM"); set != nullptr && *set != 0) return set;
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    const char* path = std::getenv("PATH");
    std::string paths = path == nullptr ? "" : path;
    for (std::size_t at = 0; at <= paths.size();) {
      std::size_t end = paths.find(':', at);
      if (end == std::string::npos) end = paths.size();
      const std::filesystem::path candidate = std::filesystem::path(paths.substr(at, end - at)) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
      at = end + 1;
    }
  }
  return "";
}

// Chromium's arguments for a page: headless, with nothing of its own fetched from the network.
std::vector<std::string> browser_arguments(const testing_support::TempDir& dir, std::vector<std::string> what) {
  std::vector<std::string> arguments = {"--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + dir.file("browser")};
  // Chromium will not start as root without its sandbox off; a user's run keeps it.
  if (geteuid() == 0) arguments.insert(arguments.begin(), "--no-sandbox");
  arguments.insert(arguments.end(), what.begin(), what.end());
  return arguments;
}

bool run_browser(const testing_support::TempDir& dir, const std::vector<std::string>& what) {
  const testing_support::ProgramRun run = testing_support::run_program(
      chromium(), browser_arguments(dir, what), "", dir.path().string(), 120, true, {"HOME=" + dir.path().string()});
  return run.status == 0;
}

// The page drawn at one CSS pixel a pixel, tall enough for all of it; the picture kept in the build folder.
bool render(const std::string& page, const std::string& png, const testing_support::TempDir& dir, int height = 2600) {
  return run_browser(dir, {"--hide-scrollbars", "--force-device-scale-factor=1",
                           "--window-size=1100," + std::to_string(height), "--screenshot=" + png, "file://" + page}) &&
         std::filesystem::exists(png);
}

class ReportPicture : public testing::Test {
 protected:
  void SetUp() override {
    if (chromium().empty()) GTEST_SKIP() << "no chromium on PATH (make test installs it)";
    dir.write("read1.scp", bytes(report_fixture::damaged_capture()));
    dir.write("read2.d88", bytes(report_fixture::damaged_d88()));
    dir.write("clean.img", bytes(report_fixture::clean_disk()));
    dir.write("MOJITAB.FIL", "");
    const auto run = testing_support::run_program(
        RUPOTXT_PROGRAM, {"--report", "rep", "read1.scp", "read2.d88", "clean.img"}, "", dir.path().string());
    ASSERT_EQ(run.status, 65) << run.err;
    std::filesystem::create_directories(pictures);
  }
  static std::string bytes(const fixture::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
  Picture rendered(const std::string& page) {
    Picture picture;
    const std::string png = pictures + "/" + page + ".png";
    std::filesystem::remove(png);
    EXPECT_TRUE(render(dir.file("rep/" + page + ".html"), png, dir)) << page;
    EXPECT_TRUE(read_png(png, picture)) << png;
    return picture;
  }
  testing_support::TempDir dir;
  const std::string pictures = RUPOTXT_PICTURES;
};

// The colour of a cell of the disk's own grid, found by its frame's colour: in its top left quarter, clear of the
// state's mark in the bottom right corner.
Colour cell_colour(const Picture& picture, std::pair<int, int> frame, int cylinder, int sector) {
  constexpr int cell_width = 10, cell_height = 14;  // as the page draws the disk's grid, its frame a pixel wide
  return picture.at(frame.first + 1 + cylinder * cell_width + 2, frame.second + 1 + (sector - 1) * cell_height + 3);
}

// How many pixels of a cell's bottom right corner, where its state's mark is, differ from the cell's colour.
int mark_pixels(const Picture& picture, std::pair<int, int> frame, int cylinder, int sector) {
  constexpr int cell_width = 10, cell_height = 14;
  const Colour fill = cell_colour(picture, frame, cylinder, sector);
  int marked = 0;
  for (int y = cell_height / 2; y < cell_height - 1; ++y) {
    for (int x = cell_width / 2 - 2; x < cell_width - 1; ++x)
      marked += picture.at(frame.first + 1 + cylinder * cell_width + x,
                           frame.second + 1 + (sector - 1) * cell_height + y) != fill;
  }
  return marked;
}

// How many cells of the disk's grid have that colour at their middle.
int cells_of(const Picture& picture, std::pair<int, int> frame, Colour colour) {
  int cells = 0;
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    for (int sector = 1; sector <= 16; ++sector) cells += cell_colour(picture, frame, cylinder, sector) == colour;
  }
  return cells;
}

TEST_F(ReportPicture, TheGridShowsTheDamageWhereTheFixturesPutIt) {
  const Colour frame_colour = 0x102030;
  const Colour read = colour_of(report_fixture::read_colour), lost = colour_of(report_fixture::lost_colour),
               kept = colour_of(report_fixture::damaged_colour);
  struct Case {
    const char* page;
    int damaged_cylinder;
    std::vector<int> damaged_sectors;
    Colour damage;
    int sound_cylinder;  // of a document, read well in this read
  };
  const Case cases[] = {
      {"read1", report_fixture::capture_cylinder, {4, 5, 6}, lost, 1},
      {"read2", report_fixture::d88_cylinder, {2, 3}, kept, report_fixture::capture_cylinder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const Picture picture = rendered(c.page);
    const auto frame = picture.first(frame_colour);
    ASSERT_TRUE(frame.has_value()) << "no grid drawn";
    for (const int sector : c.damaged_sectors) {
      EXPECT_EQ(cell_colour(picture, *frame, c.damaged_cylinder, sector), c.damage) << sector;
      EXPECT_EQ(cell_colour(picture, *frame, c.sound_cylinder, sector), read) << sector;
    }
    // The damage is where the fixture put it, and nowhere else in the disk's grid.
    EXPECT_EQ(cells_of(picture, *frame, c.damage), static_cast<int>(c.damaged_sectors.size()));
  }
  // Each damaged sector has its mark beside its colour; a sector read in a document has none.
  const Picture capture = rendered("read1");
  const auto capture_frame = capture.first(frame_colour);
  ASSERT_TRUE(capture_frame.has_value());
  EXPECT_GT(mark_pixels(capture, *capture_frame, report_fixture::capture_cylinder, 4), 3);
  EXPECT_EQ(mark_pixels(capture, *capture_frame, 1, 4), 0);
  // The README's picture of a page: the top of the damaged capture's.
  EXPECT_TRUE(render(dir.file("rep/read1.html"), pictures + "/report-page.png", dir, 1250));
  // The clean disk: no damage drawn at all, its document read (its first cell holds its number).
  const Picture clean = rendered("clean");
  const auto frame = clean.first(frame_colour);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(cells_of(clean, *frame, lost) + cells_of(clean, *frame, kept), 0);
  EXPECT_EQ(cell_colour(clean, *frame, 0, 9), read);
  // The two damaged reads merged: each sector from the read that got it, nothing damaged in the merged grid.
  const auto merged = testing_support::run_program(
      RUPOTXT_PROGRAM, {"--report", "rep", "--merge", "read1.scp", "read2.d88"}, "", dir.path().string());
  ASSERT_EQ(merged.status, 0) << merged.err;
  const Picture together = rendered("merged");
  const auto merged_frame = together.first(frame_colour);
  ASSERT_TRUE(merged_frame.has_value());
  EXPECT_EQ(cells_of(together, *merged_frame, lost) + cells_of(together, *merged_frame, kept), 0);
  EXPECT_EQ(cell_colour(together, *merged_frame, report_fixture::capture_cylinder, 4), read);
  // The index: each damaged read's small grid shows its damage's colour.
  const Picture index = rendered("index");
  EXPECT_GT(index.count(lost), 0);
  EXPECT_GT(index.count(kept), 0);
}

// The first screen of a damaged page says what was lost and what to do, above the grid; the index lists the
// floppies to read again before every disk in the order read.
TEST_F(ReportPicture, TheVerdictComesFirstAndTheIndexListsTheFloppiesToReadAgain) {
  const Colour damaged_verdict = 0xfde3cf, whole_verdict = 0xe4f3e6, frame_colour = 0x102030;
  const std::string first_screen = pictures + "/read1-first-screen.png";
  std::filesystem::remove(first_screen);
  ASSERT_TRUE(render(dir.file("rep/read1.html"), first_screen, dir, 700));
  Picture top;
  ASSERT_TRUE(read_png(first_screen, top));
  const auto verdict = top.first(damaged_verdict);
  ASSERT_TRUE(verdict.has_value()) << "no verdict on the first screen";
  EXPECT_LT(verdict->second, 200);
  EXPECT_EQ(top.count(whole_verdict), 0);
  // The verdict stands above the grid, where the screen shows the grid at all.
  const auto frame = top.first(frame_colour);
  if (frame.has_value()) {
    EXPECT_LT(verdict->second, frame->second);
  }
  const Picture clean = rendered("clean");
  const auto clean_verdict = clean.first(whole_verdict);
  ASSERT_TRUE(clean_verdict.has_value());
  EXPECT_LT(clean_verdict->second, 200);

  // The index as Chromium builds it: the list of floppies to read again, then the table in the order read.
  const testing_support::ProgramRun dom = testing_support::run_program(
      chromium(), browser_arguments(dir, {"--dump-dom", "file://" + dir.file("rep/index.html")}), "",
      dir.path().string(), 120, true, {"HOME=" + dir.path().string()});
  ASSERT_EQ(dom.status, 0) << dom.err;
  const std::size_t again = dom.out.find("To read again: 2 floppies");
  const std::size_t table = dom.out.find("<table");
  ASSERT_NE(again, std::string::npos) << dom.out;
  ASSERT_NE(table, std::string::npos);
  EXPECT_LT(again, table);
  const std::size_t first = dom.out.find("href=\"read1.html\"", again),
                    second = dom.out.find("href=\"read2.html\"", again);
  EXPECT_LT(first, second);
  EXPECT_LT(second, table);
  EXPECT_EQ(dom.out.substr(again, table - again).find("clean.html"), std::string::npos);
}

// Printed, a page is on A4, its sectors and documents on the first two sheets.
TEST_F(ReportPicture, APagePrintsOnA4) {
  const std::string pdf = pictures + "/read1.pdf";
  std::filesystem::remove(pdf);
  ASSERT_TRUE(
      run_browser(dir, {"--no-pdf-header-footer", "--print-to-pdf=" + pdf, "file://" + dir.file("rep/read1.html")}));
  std::ifstream input(pdf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(input)), {});
  int sheets = 0;
  for (std::size_t at = bytes.find("/MediaBox"); at != std::string::npos; at = bytes.find("/MediaBox", at + 1)) {
    ++sheets;
    // 210 x 297 mm in points.
    float width = 0, height = 0;
    ASSERT_EQ(std::sscanf(bytes.c_str() + at, "/MediaBox [0 0 %f %f]", &width, &height), 2);
    EXPECT_NEAR(width, 595.3, 1);
    EXPECT_NEAR(height, 841.9, 1);
  }
  EXPECT_GE(sheets, 1);
  EXPECT_LE(sheets, 3);
}

}  // namespace
