/*
 * Builds the HTML of a report: a page for each disk and an index of them, with style and SVG
 * pictures inside the page itself. disk_page and index_page hand a builder to within_the_most,
 * which runs it again with less detail while the result is too large. The builders join pieces
 * from small functions that return HTML, SVG or plain words, and plain words are escaped where
 * they enter the page. Sector states travel as a string of letters, cylinder by cylinder, which
 * SectorGrid::letters writes and the small grids and counts read back through state_of_letter.
 */
#include "report/pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/bios_status.h"
#include "platform/document_slots.h"
#include "report/diagnosis.h"

namespace report {
namespace {

// The class names are a bond with the code below: state_class gives the s- names, sector_grid
// writes l, mk and on-dark, and excerpt_html writes ln and m. A closing parenthesis directly
// followed by a double quote would end the raw string early.
constexpr const char* style = R"(
@page { size: A4; margin: 12mm; }
body { font-family: system-ui, "Noto Sans CJK JP", "Hiragino Sans", "Yu Gothic", Meiryo, "IPAGothic", sans-serif;
  margin: 1.5em; color: #1a1a1a; line-height: 1.45; max-width: 60em; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.15em; border-bottom: 1px solid #ccc; margin-top: 1.6em; }
table { border-collapse: collapse; }
td, th { padding: 0.2em 0.6em; border-bottom: 1px solid #e4e4e4; text-align: left; vertical-align: top; }
td.n { text-align: right; }
svg { max-width: 100%; height: auto; display: block; }
svg text { font-size: 9px; fill: #444; }
svg text.l { fill: #fff; font-weight: bold; }
svg text.mk { font: bold 8px monospace; fill: #222; pointer-events: none; }
svg text.mk.on-dark { fill: #fff; }
.verdict { border: 2px solid; padding: 0.5em 0.8em; font-size: 1.1em; }
.verdict.s-whole { background: #e4f3e6; } .verdict.s-damaged { background: #fde3cf; }
.verdict.s-not-rupo, .verdict.s-not-read { background: #f9dcdc; }
.again { border-left: 4px solid #b04a00; padding-left: 0.8em; }
.legend b { font-family: monospace; margin-right: 0.3em; }
.grids { display: flex; flex-wrap: wrap; gap: 1.2em; }
.grids figure { margin: 0; }
figcaption { font-size: 0.9em; color: #444; }
.state { font-weight: bold; }
.s-whole { color: #2a7a36; } .s-damaged { color: #b04a00; } .s-not-rupo, .s-not-read { color: #a01c1c; }
.notice { border: 2px solid #b04a00; background: #fff4e8; padding: 0.5em 0.8em; font-weight: bold; }
.legend span { display: inline-block; width: 0.9em; height: 0.9em; margin: 0 0.3em 0 0.9em; vertical-align: -0.1em; }
pre { white-space: pre-wrap; background: #f6f6f6; padding: 0.4em 0.6em; margin: 0.3em 0; font-size: 0.9em; }
pre .m { background: #ffd9c2; }
pre .ln { color: #888; }
footer { margin-top: 2em; font-size: 0.8em; color: #666; }
a { color: #1f4f9a; }
@media print { body { margin: 0; max-width: none; } a { color: inherit; text-decoration: none; }
  section, figure, tr { break-inside: avoid; } }
)";

// Each character is the value of a SectorState, which is why state_of_letter can cast it. The
// order is that of the legend, and the blank at the end is a state's letter too, not padding.
constexpr const char* all_states = "D.*?# ";

// Also writes SVG coordinates, which need a point before the decimals, so the C locale's number
// format must be in force. A text past 31 characters is cut.
std::string number_text(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "1,230": a count as a person reads it.
std::string count_text(long count) {
  // The count must not be negative: its sign would be taken for a digit when the commas are
  // placed.
  std::string digits = std::to_string(count), text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits still to come are a multiple of three: in 1230 that is at the
    // second digit, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// Zero takes the plural, "0 documents".
std::string counted(long count, const char* one, const char* many) {
  return count_text(count) + " " + (count == 1 ? one : many);
}

// Names the classes that the style colours, both for the verdict's box and for the state cell of
// the index.
std::string state_class(DiskState state) {
  switch (state) {
    case DiskState::whole: return "s-whole";
    case DiskState::damaged: return "s-damaged";
    case DiskState::not_rupo: return "s-not-rupo";
    default: return "s-not-read";
  }
}

const char* state_words(SectorState state) {
  switch (state) {
    case SectorState::in_document: return "read";
    case SectorState::unused: return "read, in no document";
    case SectorState::rebuilt: return "rebuilt from its damaged copies, consistent with its CRC";
    case SectorState::damaged: return "damaged, its bytes kept (--salvage converts them)";
    case SectorState::lost: return "lost: damaged or missing, nothing kept";
    default: return "not read: not in the capture";
  }
}

// The mark each state has in a cell beside its colour, for whoever cannot tell the colours apart: --map's letter,
// "-" for a sector never read; none for a sector read in a document, which its outline and number show.
const char* mark_of(SectorState state) {
  // The result may be empty but is not null, so callers test its first character or its length.
  switch (state) {
    case SectorState::in_document: return "";
    case SectorState::not_read: return "-";
    case SectorState::unused: return ".";
    case SectorState::rebuilt: return "*";
    case SectorState::damaged: return "?";
    default: return "#";
  }
}

// The fills on which a dark mark would be hard to see; sector_grid gives their marks the white
// on-dark class.
bool dark(SectorState state) { return state == SectorState::rebuilt || state == SectorState::lost; }

// Leaves html and body open for page_foot to close. The title is escaped here, so it is passed in
// plain.
std::string page_head(const std::string& title) {
  return std::string(
             "<!DOCTYPE html>\n<html lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta charset=\"utf-8\"/>"
             "<meta name=\"viewport\" content=\"width=device-width\"/><title>") +
         escaped(title) + "</title><style>" + style + "</style></head>\n<body>\n";
}

std::string page_foot(const PageContext& context) {
  return std::string("<footer>Made by ") + escaped(context.program) + " on " + escaped(context.date) +
         ".</footer>\n</body></html>\n";
}

// Rectangles of a few colours drawn as one path of each colour: a rectangle costs a few bytes, however many a
// picture has (a worn track's intervals, a box of small grids).
class RectanglesByColour {
 public:
  // Writes a move and then relative lines: a rectangle at 4, 8 of 12 by 8 becomes "M4
  // 8h12v8h-12z". The width must not be negative, as the minus of the way back is put before the
  // number.
  void add(const std::string& colour, int x, int y, int width, int height) {
    std::string& path = paths_[colour];
    path += std::string("M") + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(width) + "v" +
            std::to_string(height) + "h-" + std::to_string(width) + "z";
  }
  // The paths come out in the order of their colour strings, not in the order added. Where
  // rectangles of two colours overlap, that order decides which is on top.
  std::string svg() const {
    std::string svg;
    for (const auto& [colour, path] : paths_) svg += "<path fill=\"" + colour + "\" d=\"" + path + "\"/>";
    return svg;
  }

 private:
  std::map<std::string, std::string> paths_;
};

// The state cells, a run of cells of the same state along a sector's row as one rectangle.
std::string runs_of(const std::string& letters, int cell_width, int cell_height, bool skip_in_document) {
  RectanglesByColour cells;
  for (int sector = 0; sector < sectors; ++sector) {
    int cylinder = 0;
    while (cylinder < cylinders) {
      // The letters run down a cylinder first, so neighbours in a sector's row are that many
      // sectors apart in the string. The string must hold a letter for each sector; its length is
      // not checked here.
      const char letter = letters[static_cast<std::size_t>(cylinder * sectors + sector)];
      // end is the first cylinder past the run: with cells 3 wide, the same letter in cylinders 3
      // to 6 gives one rectangle at x 9, 12 wide.
      int end = cylinder + 1;
      while (end < cylinders && letters[static_cast<std::size_t>(end * sectors + sector)] == letter) ++end;
      // Left out when the caller has already painted the background in this colour, which saves
      // most bytes on a disk full of documents.
      if (!(skip_in_document && letter == static_cast<char>(SectorState::in_document))) {
        cells.add(colour_of(state_of_letter(letter)), cylinder * cell_width, sector * cell_height,
                  (end - cylinder) * cell_width, cell_height);
      }
      cylinder = end;
    }
  }
  return cells.svg();
}

// An SVG picture of that size in CSS pixels, named for whoever cannot see it; closed by "</svg>".
std::string svg_open(int width, int height, const std::string& title) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  // The viewBox has the picture's own size, so that the style's max-width can shrink the whole
  // drawing in proportion on a narrow screen.
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\" role=\"img\"><title>" + escaped(title) + "</title>";
}

// A grid of the sectors' states as runs of cells, without tooltips: the index's small grids, and a read's grid
// beside the disk's where a page must be smaller. The cells read in a document are its background.
// A sector damaged or lost stands out at a glance: drawn a pixel larger on each side, outlined in black.
std::string runs_grid(const std::string& letters, int cell_width, int cell_height, const std::string& title) {
  // Damage is gathered apart and drawn after the runs, so that its larger cells lie over their
  // neighbours and are not covered by them.
  RectanglesByColour damage;
  std::string outline;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 0; sector < sectors; ++sector) {
      const SectorState state = state_of_letter(letters[static_cast<std::size_t>(cylinder * sectors + sector)]);
      if (state != SectorState::damaged && state != SectorState::lost) continue;
      // One pixel up and left, and two added to the size: a cell 3 wide in cylinder 10 covers x 29
      // to 33 instead of 30 to 32. In the first row or column the extra pixel lies outside the
      // picture.
      const int x = cylinder * cell_width - 1, y = sector * cell_height - 1;
      damage.add(colour_of(state), x, y, cell_width + 2, cell_height + 2);
      // The same rectangle again as a path of its own, since RectanglesByColour only fills and the
      // black line needs a stroke.
      outline.append("M").append(std::to_string(x)).append(" ").append(std::to_string(y));
      outline.append("h").append(std::to_string(cell_width + 2)).append("v").append(std::to_string(cell_height + 2));
      outline.append("h-").append(std::to_string(cell_width + 2)).append("z");
    }
  }
  std::string svg = svg_open(cylinders * cell_width, sectors * cell_height, title) +
                    "<rect width=\"100%\" height=\"100%\" fill=\"" + colour_of(SectorState::in_document) + "\"/>" +
                    runs_of(letters, cell_width, cell_height, true);
  if (!outline.empty())
    svg += damage.svg() + "<path d=\"" + outline + "\" fill=\"none\" stroke=\"#000\" stroke-width=\"0.6\"/>";
  return svg + "</svg>";
}

// A number that no listed document has still gives a label, only without a name. The name is not
// escaped here; sector_tooltip does that for its whole text.
std::string document_label(const DiskFacts& disk, int number) {
  for (const DocumentFacts& document : disk.documents) {
    if (document.number == number) return std::string("document ") + std::to_string(number) + " " + document.name;
  }
  return std::string("document ") + std::to_string(number);
}

// The record is counted from 1, as it is shown, while cylinders count from 0. The text is put
// together plain and escaped once at the end, so the caller puts it in the page as it is.
std::string sector_tooltip(const DiskFacts& disk, const SectorFacts& sector, int cylinder, int record) {
  std::string text = std::string("cylinder ") + std::to_string(cylinder) + ", sector " + std::to_string(record) + ": ";
  // A rebuilt sector says how far to believe it, by its copies and its bits in doubt, instead of
  // the general words of state_words.
  if (sector.state == SectorState::rebuilt) {
    text += "rebuilt from " + std::to_string(sector.copies) + (sector.copies == 1 ? " copy" : " copies") +
            ", consistent with its CRC (" + std::to_string(sector.bits_in_doubt) +
            (sector.bits_in_doubt == 1 ? " bit" : " bits") + " in doubt)";
  } else {
    text += state_words(sector.state);
  }
  // Status 0 is a sector read without error and gets no status words. Otherwise the meaning is
  // followed by the byte in hexadecimal, so 0x10 ends in "10h"; a text past the buffer is cut.
  if (sector.status != 0) {
    char status[64];
    std::snprintf(status, sizeof status, "; %s, %02Xh", bios_status::meaning(static_cast<std::uint8_t>(sector.status)),
                  sector.status & 0xFF);
    text += status;
  }
  if (sector.document != 0) text += "; " + document_label(disk, sector.document);
  if (!sector.reads.empty()) text += "; read well in " + sector.reads;
  return escaped(text);
}

// The outline of a document's sectors: each cell's side that borders a cell of another document.
std::string outline_of(const SectorGrid& grid, int document, int left, int top, int width, int height) {
  std::string path;
  // A place outside the grid belongs to no document, so that cells at the edge get their line
  // there without a case of their own.
  const auto owns = [&](int cylinder, int sector) {
    return cylinder >= 0 && cylinder < cylinders && sector >= 0 && sector < sectors &&
           grid.at[cylinder][sector].document == document;
  };
  // Each cell draws only the sides where its neighbour is not of the same document, as separate
  // strokes. Two cells side by side give six strokes and none between them. The path is not a
  // closed shape, so it is to be stroked and not filled.
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 0; sector < sectors; ++sector) {
      if (!owns(cylinder, sector)) continue;
      const int x = left + cylinder * width, y = top + sector * height;
      const std::string at = std::string("M") + std::to_string(x) + " " + std::to_string(y);
      if (!owns(cylinder, sector - 1)) path += at + "h" + std::to_string(width);
      if (!owns(cylinder - 1, sector)) path += at + "v" + std::to_string(height);
      if (!owns(cylinder, sector + 1))
        path += std::string("M") + std::to_string(x) + " " + std::to_string(y + height) + "h" + std::to_string(width);
      if (!owns(cylinder + 1, sector))
        path += std::string("M") + std::to_string(x + width) + " " + std::to_string(y) + "v" + std::to_string(height);
    }
  }
  return path;
}

// A grid of cells, the disk's own (full) or a read's beside it (smaller), each cell with its tooltip; with
// tooltips_of_damage_only, only the cells not read well have one.
std::string sector_grid(const DiskFacts& disk, const SectorGrid& grid, bool full, bool tooltips_of_damage_only) {
  // The small size is the one that disk_page_of also gives runs_grid, so a read's grid keeps its
  // cell size when its tooltips are left out. The left and top margins hold the numbers of the
  // sectors and cylinders.
  const int width = full ? grid_geometry::cell_width : 6;
  const int height = full ? grid_geometry::cell_height : 8;
  const int left = full ? 30 : 18, top = full ? 14 : 11;
  // The frame is one filled rectangle under the cells, and each cell is drawn a pixel smaller than
  // its place, so the frame's colour shows between them as lines. The added 1 is the line at the
  // far side.
  const int frame_width = cylinders * width + 1, frame_height = sectors * height + 1;
  const int svg_width = left + frame_width + 4, svg_height = top + frame_height + 4;
  char frame[8];
  // The buffer holds exactly the #, six digits and the closing zero, so the colour must fit in 24
  // bits.
  std::snprintf(frame, sizeof frame, "#%06X", grid_geometry::frame_colour);
  std::string svg = svg_open(svg_width, svg_height, grid.title);
  for (int cylinder = 0; cylinder < cylinders; cylinder += 10) {
    svg += std::string("<text x=\"") + std::to_string(left + 1 + cylinder * width) + "\" y=\"" +
           std::to_string(top - 3) + "\">" + std::to_string(cylinder) + "</text>";
  }
  // The large grid numbers each sector; the small one has room only for 1, 6, 11 and 16.
  for (int sector = 1; sector <= sectors; sector += full ? 1 : 5) {
    svg += std::string("<text x=\"1\" y=\"") + std::to_string(top + (sector - 1) * height + height - (full ? 3 : 1)) +
           "\">" + std::to_string(sector) + "</text>";
  }
  svg += std::string("<rect x=\"") + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
         std::to_string(frame_width) + "\" height=\"" + std::to_string(frame_height) + "\" fill=\"" + frame + "\"/>";
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 0; sector < sectors; ++sector) {
      const SectorFacts& facts = grid.at[cylinder][sector];
      svg += std::string("<rect x=\"") + std::to_string(left + 1 + cylinder * width) + "\" y=\"" +
             std::to_string(top + 1 + sector * height) + "\" width=\"" + std::to_string(width - 1) + "\" height=\"" +
             std::to_string(height - 1) + "\" fill=\"" + colour_of(facts.state) + "\"";
      // Rebuilt is not counted as well here: its tooltip carries the bits in doubt, so it stays
      // even when only damage keeps tooltips.
      const bool well = facts.state == SectorState::in_document || facts.state == SectorState::unused;
      if (!well || !tooltips_of_damage_only) {
        svg += "><title>" + sector_tooltip(disk, facts, cylinder, sector + 1) + "</title></rect>";
      } else {
        svg += "/>";
      }
    }
  }
  // The marks of the states, one text of each placed character by character, in each cell's bottom right corner.
  if (full) {
    // SVG gives the nth character of a text the nth number of its x and y lists, so one element
    // places a mark in all cells of a state. That holds only while each mark is a single
    // character; a longer one would put the lists out of step.
    for (const char* letter = all_states; *letter != 0; ++letter) {
      const SectorState state = state_of_letter(*letter);
      const std::string mark = mark_of(state);
      // Sectors read in a document have no mark.
      if (mark.empty()) continue;
      std::string xs, ys, marks;
      for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        for (int sector = 0; sector < sectors; ++sector) {
          if (grid.at[cylinder][sector].state != state) continue;
          xs.append(xs.empty() ? "" : " ").append(std::to_string(left + cylinder * width + width - 4));
          ys.append(ys.empty() ? "" : " ").append(std::to_string(top + sector * height + height - 1));
          marks += mark;
        }
      }
      if (marks.empty()) continue;
      svg += std::string("<text class=\"mk") + (dark(state) ? " on-dark" : "") + "\" x=\"" + xs + "\" y=\"" + ys +
             "\" text-anchor=\"middle\">" + marks + "</text>";
    }
  }
  // Each document's sectors outlined, and its number at its first sector.
  bool labelled[platform::document_slots + 1] = {};
  // Runs cylinder by cylinder, so a document's number stands at the sector of its lowest cylinder,
  // and the lowest sector within that. It comes after the cells are drawn, or later cells would
  // cover the outline.
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 0; sector < sectors; ++sector) {
      const int document = grid.at[cylinder][sector].document;
      // The range check guards the array as well as leaving out sectors of no document, whose
      // number is 0.
      if (document <= 0 || document > platform::document_slots || labelled[document]) continue;
      labelled[document] = true;
      svg += "<path d=\"" + outline_of(grid, document, left, top, width, height) +
             "\" fill=\"none\" stroke=\"#000\" stroke-width=\"" + (full ? "1.5" : "1") + "\"/>";
      if (full) {
        svg += std::string("<text class=\"l\" x=\"") + std::to_string(left + 2 + cylinder * width) + "\" y=\"" +
               std::to_string(top + sector * height + height - 3) + "\">" + std::to_string(document) + "</text>";
      }
    }
  }
  return svg + "</svg>";
}

// Walks the same list of letters as the marks of the grid, so a state added to all_states shows up
// in both. The outline is explained only on a disk's page, for the index's small grids have none.
std::string legend(bool outlines) {
  std::string html = "<p class=\"legend\">";
  for (const char* letter = all_states; *letter != 0; ++letter) {
    const SectorState state = state_of_letter(*letter);
    html += "<span style=\"background:" + std::string(colour_of(state)) + ";border:1px solid #999\"></span>";
    if (*mark_of(state) != 0) html += std::string("<b>") + escaped(mark_of(state)) + "</b>";
    html += escaped(state_words(state));
  }
  if (outlines) html += "; a black line outlines each document's sectors, its number at its first";
  return html + ".</p>";
}

// The intervals of every track as one heat map, a row per track by cylinder and head: the three peaks of MFM stand
// as three bright columns where the flux is sound, and smear where it is worn. A track whose sectors did not all
// read is marked at its row's left, so that its flux can be looked at.
std::string heat_map(const std::vector<images::TrackFlux>& read_order, const SectorGrid* grid) {
  constexpr int bin_width = 4, row_height = 3, left = 40, top = 4;
  // Pointers are sorted instead of the tracks, whose histograms are not copied. The sort is
  // stable, so a track read twice keeps its two rows in the order read.
  std::vector<const images::TrackFlux*> flux;
  for (const images::TrackFlux& track : read_order) flux.push_back(&track);
  std::stable_sort(flux.begin(), flux.end(), [](const images::TrackFlux* a, const images::TrackFlux* b) {
    return a->cylinder != b->cylinder ? a->cylinder < b->cylinder : a->head < b->head;
  });
  const auto damaged_track = [&](const images::TrackFlux& track) {
    // Only tracks of head 0 can be marked, and only within the cylinders that the grid has;
    // without a grid no row is marked.
    if (grid == nullptr || track.head != 0 || track.cylinder >= cylinders) return false;
    for (const SectorFacts& sector : grid->at[track.cylinder]) {
      if (sector.state == SectorState::damaged || sector.state == SectorState::lost) return true;
    }
    return false;
  };
  const int shown_bins = images::TrackFlux::bins;
  const int rows = static_cast<int>(flux.size());
  const int width = left + shown_bins * bin_width + 4, height = top + rows * row_height + 24;
  std::string svg = svg_open(width, height, "intervals between flux transitions, a row per track by cylinder");
  svg += std::string("<rect x=\"") + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
         std::to_string(shown_bins * bin_width) + "\" height=\"" + std::to_string(rows * row_height) +
         "\" fill=\"#0b0b2a\"/>";
  // Eight shades for the values 0 to 7. The first is the colour of the background, which is why
  // shade 0 is not drawn at all.
  static constexpr const char* shades[] = {"#0b0b2a", "#2c1f6b", "#5a2a8a", "#8f3a86",
                                           "#c8526a", "#ec7c4a", "#fbb34a", "#fcf3a8"};
  RectanglesByColour bins;
  for (int row = 0; row < rows; ++row) {
    const images::TrackFlux& track = *flux[static_cast<std::size_t>(row)];
    if (damaged_track(track)) bins.add(colour_of(SectorState::lost), left - 6, top + row * row_height, 5, row_height);
    // Each row is scaled to its own fullest bin, so brightness compares bins within a track and
    // not one track with another. A track without intervals is skipped, which also keeps the
    // division below from a zero.
    std::uint32_t most = 0;
    for (const std::uint32_t count : track.intervals) most = std::max(most, count);
    if (most == 0) continue;
    int bin = 0;
    while (bin < shown_bins) {
      // A shade by the square root of the share of the track's fullest bin: faint smears still show.
      const auto shade_of = [&](int at) {
        // A bin with 1% of the fullest gives 0.1 * 7 = 0.7, rounded to shade 1, where the plain
        // share would give 0.07 and vanish. From about half a percent on a bin is seen.
        return static_cast<int>(std::lround(std::sqrt(static_cast<double>(track.intervals[at]) / most) * 7));
      };
      const int shade = shade_of(bin);
      // Neighbouring bins of one shade become one rectangle, which keeps the path short.
      int end = bin + 1;
      while (end < shown_bins && shade_of(end) == shade) ++end;
      if (shade > 0)
        bins.add(shades[shade], left + bin * bin_width, top + row * row_height, (end - bin) * bin_width, row_height);
      bin = end;
    }
  }
  svg += bins.svg();
  const int axis = top + rows * row_height + 12;
  for (int us = 0; us <= 12; us += 2) {
    // The division comes first and gives the bin in which that time starts, and the bin's width
    // then gives the pixel. The 3 moves the digit left so that it stands about over that place.
    svg += std::string("<text x=\"") + std::to_string(left + us * 1000 / images::TrackFlux::bin_ns * bin_width - 3) +
           "\" y=\"" + std::to_string(axis) + "\">" + std::to_string(us) + "</text>";
  }
  svg += std::string("<text x=\"") + std::to_string(left) + "\" y=\"" + std::to_string(axis + 10) +
         "\">interval, us (4, 6 and 8 us for these floppies)</text>";
  // The cylinders named down the left, every tenth, where their first row is.
  int named_below = -1;
  // The rows are sorted by cylinder, and named_below only rises, so a cylinder with rows for both
  // heads is named once, at the first of them. Starting from -1 lets cylinder 0 be named.
  for (int row = 0; row < rows; ++row) {
    const int cylinder = flux[static_cast<std::size_t>(row)]->cylinder;
    if (cylinder % 10 != 0 || cylinder <= named_below) continue;
    named_below = cylinder;
    svg += std::string("<text x=\"1\" y=\"") + std::to_string(top + row * row_height + 8) + "\">" +
           std::to_string(cylinder) + "</text>";
  }
  return svg + "</svg>";
}

// Each revolution's time, track after track in the order read, against the turn it should take.
std::string speed_chart(const std::vector<images::TrackFlux>& flux, std::string& caption) {
  std::vector<double> turns;
  for (const images::TrackFlux& track : flux) {
    for (const double turn : track.turn_ms) {
      // Times of 0 or less are left out, since a turn cannot take them and they would spoil the
      // median and the rpm.
      if (turn > 0) turns.push_back(turn);
    }
  }
  // The caption is left untouched here; the caller goes by the empty picture and shows neither.
  if (turns.empty()) return "";
  // A sorted copy, for the line below needs the turns in the order read. With an even number of
  // turns the median is the upper of the middle two.
  std::vector<double> sorted = turns;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  // A turn takes 166.7 ms at 360 rpm and 200 ms at 300 rpm; the nearer one to the median is what
  // the drive was meant to do. A median of 168 ms is 1.3 away from the first and 32 from the
  // second, so 166.7 is taken.
  const double nominal = std::fabs(median - 1000.0 / 6) < std::fabs(median - 200) ? 1000.0 / 6 : 200.0;
  caption = std::string("A turn took ") + number_text(sorted.front(), 1) + " to " + number_text(sorted.back(), 1) +
            " ms, " + number_text(median, 1) + " ms (" + number_text(60000 / median, 1) + " rpm) in the middle, " +
            number_text(nominal, 1) + " ms expected; the band is 3% either side.";
  constexpr int width = 480, height = 120, left = 40;
  const double span = nominal * 0.06;  // from 6% below to 6% above
  const auto y_of = [&](double ms) {
    // A turn beyond 6% is drawn at the edge of the chart, so that one wild value does not flatten
    // the rest. The caption still gives the true shortest and longest.
    const double clamped = std::clamp(ms, nominal - span, nominal + span);
    // Slower turns stand higher: 6% above the expected time is at y 4, the expected time at 60,
    // and 6% below at 116.
    return 4 + (nominal + span - clamped) / (2 * span) * (height - 8);
  };
  std::string svg = svg_open(left + width + 4, height + 4, "the time of each turn");
  // The band's top is the longer time, because y grows downwards: 3% above is at y 32 and 3% below
  // at 88, so the band is 56 high.
  svg += std::string("<rect x=\"") + std::to_string(left) + "\" y=\"" + number_text(y_of(nominal * 1.03), 1) +
         "\" width=\"" + std::to_string(width) + "\" height=\"" +
         number_text(y_of(nominal * 0.97) - y_of(nominal * 1.03), 1) + "\" fill=\"#e2f0e4\"/>";
  svg += std::string("<text x=\"1\" y=\"") + number_text(y_of(nominal) + 3, 1) + "\">" + number_text(nominal, 1) +
         "</text>";
  svg += std::string("<text x=\"1\" y=\"") + number_text(y_of(nominal + span) + 6, 1) + "\">+6%</text>";
  svg += std::string("<text x=\"1\" y=\"") + number_text(y_of(nominal - span), 1) + "\">-6%</text>";
  std::string points;
  for (std::size_t i = 0; i < turns.size(); ++i) {
    // The turns are spread over the full width, the first at the left edge and the last at the
    // right. A single turn has no spread, and the division would be by zero.
    const double x = left + (turns.size() == 1 ? 0.0 : static_cast<double>(i) * width / (turns.size() - 1));
    points += (i == 0 ? "" : " ") + number_text(x, 1) + "," + number_text(y_of(turns[i]), 1);
  }
  svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#1f4f9a\" stroke-width=\"1\"/>";
  return svg + "</svg>";
}

std::string excerpt_html(const Excerpt& excerpt) {
  std::string html = "<pre>";
  for (std::size_t i = 0; i < excerpt.lines.size(); ++i) {
    const std::string number = std::to_string(excerpt.first_line + static_cast<int>(i));
    // Numbers are padded to five places and followed by two blanks, so that the text lines up: 42
    // gets three blanks before it. This needs the pre element, which keeps blanks.
    html += "<span class=\"ln\">" + std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + "  </span>";
    // The marker list may be shorter than the lines; a line past its end counts as not marked.
    const bool marker = i < excerpt.marker.size() && excerpt.marker[i];
    html += marker ? "<span class=\"m\">" + escaped(excerpt.lines[i]) + "</span>" : escaped(excerpt.lines[i]);
    html += "\n";
  }
  return html + "</pre>";
}

// most_excerpts is a limit for each document and not for the page; 0 leaves out the headings over
// the excerpts as well.
std::string documents_html(const DiskFacts& disk, std::size_t most_excerpts) {
  if (disk.documents.empty()) return "<p>No document.</p>";
  std::string html =
      "<table><tr><th>No.</th><th>Name</th><th>Lines</th><th>Bytes</th><th>Sectors</th><th>State</th></tr>";
  for (const DocumentFacts& document : disk.documents) {
    // A damaged document is described by its own damage text, which is escaped here because the
    // counts added after it are plain already.
    std::string state = document.whole() ? "whole" : escaped(document.damage);
    if (document.damaged_sectors > 0)
      state += std::string("; ") + std::to_string(document.damaged_sectors) + " of its sectors damaged";
    if (document.rebuilt_sectors > 0) {
      state += std::string("; ") + std::to_string(document.rebuilt_sectors) +
               (document.rebuilt_sectors == 1 ? " rebuilt from its copies, consistent with its CRC"
                                              : " rebuilt from their copies, consistent with their CRC");
    }
    html += std::string("<tr><td class=\"n\">") + std::to_string(document.number) + "</td><td>" +
            escaped(document.name) + std::string("</td><td class=\"n\">") + std::to_string(document.lines) +
            "</td><td class=\"n\">" + std::to_string(document.bytes) + "</td><td class=\"n\">" +
            std::to_string(document.sectors) + "</td><td class=\"" + (document.whole() ? "s-whole" : "s-damaged") +
            "\">" + state + "</td></tr>";
  }
  html += "</table>";
  for (const DocumentFacts& document : disk.documents) {
    if (document.excerpts.empty() || most_excerpts == 0) continue;
    html += std::string("<h3>") + std::to_string(document.number) + " " + escaped(document.name) +
            ": the lines around its damage</h3>";
    for (std::size_t i = 0; i < document.excerpts.size() && i < most_excerpts; ++i)
      html += excerpt_html(document.excerpts[i]);
  }
  return html;
}

// What a damaged document lost, in a few words: "2 sectors lost".
std::string loss_of(const DocumentFacts& document) {
  // damaged_sectors counts the lost ones too, so the rest are those with bytes kept: 5 damaged of
  // which 2 lost reads "2 sectors lost, 3 damaged with their bytes kept".
  const int kept = document.damaged_sectors - document.lost_sectors;
  if (document.lost_sectors > 0 && kept > 0) {
    return counted(document.lost_sectors, "sector", "sectors") + " lost, " + count_text(kept) +
           " damaged with their bytes kept";
  }
  if (document.lost_sectors > 0) return counted(document.lost_sectors, "sector", "sectors") + " lost";
  if (kept > 0)
    return counted(kept, "sector", "sectors") + " damaged, " + (kept == 1 ? "its" : "their") + " bytes kept";
  // Damaged without a damaged sector: the document's own words say what is wrong. The result is
  // plain text and is escaped by verdict_html with its whole sentence.
  return document.damage;
}

// Gives the first finding of the kind, or nullptr. The pointer leads into the disk's own list and
// lasts no longer than that.
const Finding* finding_of(const DiskFacts& disk, FindingKind kind) {
  for (const Finding& finding : disk.findings) {
    if (finding.kind == kind) return &finding;
  }
  return nullptr;
}

// Whether reading the floppy again may get more of it: sectors of its documents or its directory did not read, or
// the read was cut short.
bool worth_another_read(const DiskFacts& disk) {
  for (const FindingKind kind : {FindingKind::sectors_to_read_again, FindingKind::directory_sector_unread,
                                 FindingKind::directory_unreadable, FindingKind::read_cut_short}) {
    if (finding_of(disk, kind) != nullptr) return true;
  }
  return false;
}

// The top of a disk's page: what was lost and what to do, in one sentence.
std::string verdict_html(const DiskFacts& disk) {
  const DiskRow& row = disk.row;
  // The sentence grows as plain text and is escaped once when it is put into the page, so pieces
  // added to it must not be escaped before.
  std::string said;
  switch (row.state) {
    case DiskState::not_rupo: said = "Not a Rupo floppy, it seems"; break;
    case DiskState::not_read: said = "Not read"; break;
    // Whole and damaged disks share this branch: the words come from the documents themselves,
    // while the box takes its colour from the row's state.
    default: {
      std::vector<const DocumentFacts*> damaged;
      for (const DocumentFacts& document : disk.documents) {
        if (!document.whole()) damaged.push_back(&document);
      }
      if (damaged.empty()) {
        // With a sector of the directory unread there may be documents nobody knows of, so the
        // sentence claims only the listed ones.
        const bool slots_unknown = finding_of(disk, FindingKind::directory_sector_unread) != nullptr;
        said = std::string(slots_unknown ? "Every listed document whole (" : "Every document whole (") +
               counted(static_cast<long>(disk.documents.size()), "document", "documents") + ")";
      } else {
        said = count_text(static_cast<long>(damaged.size())) + " of " +
               counted(static_cast<long>(disk.documents.size()), "document", "documents") + " damaged (";
        for (std::size_t i = 0; i < damaged.size(); ++i)
          said += (i == 0 ? "" : "; ") + damaged[i]->name + ": " + loss_of(*damaged[i]);
        said += ")";
      }
      // Each unread directory sector adds its own clause. The finding's first two numbers are its
      // first and last slot, and its first sector is the directory's; a value that is not there is
      // shown as 0.
      for (const Finding& finding : disk.findings) {
        if (finding.kind != FindingKind::directory_sector_unread) continue;
        const int first = finding.numbers.empty() ? 0 : static_cast<int>(finding.numbers[0]);
        const int last = finding.numbers.size() < 2 ? 0 : static_cast<int>(finding.numbers[1]);
        const int sector = finding.sectors.empty() ? 0 : finding.sectors.front().sector;
        said += "; slots " + std::to_string(first) + " to " + std::to_string(last) +
                " unknown (the directory's sector " + std::to_string(sector) + " did not read)";
      }
      if (worth_another_read(disk)) said += "; another read is worth it";
      // Carries on the clause about another read with a comma. That clause is sure to stand before
      // it, since worth_another_read is true for this same kind of finding.
      if (finding_of(disk, FindingKind::directory_sector_unread) != nullptr)
        said += ", and --recover DIR DISK finds the text that no listed document reaches";
    }
  }
  std::string html = "<p class=\"state verdict " + state_class(row.state) + "\">" + escaped(said) + ".</p>";
  // Only these two states get the reason here, because their sentence names no cause.
  if (!row.why.empty() && (row.state == DiskState::not_rupo || row.state == DiskState::not_read))
    html += std::string("<p>") + escaped(row.why) + "</p>";
  return html;
}

// What the read found, each in the page's words; what to do among them.
std::string diagnosis_html(const DiskFacts& disk) {
  // The section is there even without findings, so that the reader sees that nothing was found and
  // not that nothing was looked for.
  std::string html = "<section><h2>Diagnosis</h2>";
  if (disk.findings.empty()) {
    html += "<p>Nothing the read found points to the disk's kind, the drive or its head.</p>";
  } else {
    html += "<ul>";
    for (const Finding& finding : disk.findings) html += std::string("<li>") + escaped(page_words(finding)) + "</li>";
    html += "</ul>";
  }
  return html + "</section>\n";
}

// A row's floppy, in a few words, for the list of those to read again.
std::string again_text(const DiskRow& row) {
  // A floppy that is not damaged gets its state and the reason, as there are no damaged documents
  // to name. The text is plain; index_page_of escapes it.
  if (row.state != DiskState::damaged)
    return std::string(state_name(row.state)) + (row.why.empty() ? "" : ": " + row.why);
  std::string damaged;
  int count = 0;
  for (const DiskRow::Document& document : row.documents) {
    if (document.whole) continue;
    damaged += (count++ == 0 ? "" : ", ") + document.name;
  }
  // A row can be damaged with no damaged document listed, and then reads like "0 of 3 documents
  // damaged", with the reason after it and no empty brackets.
  std::string text = count_text(count) + " of " +
                     counted(static_cast<long>(row.documents.size()), "document", "documents") + " damaged";
  if (count > 0) text += " (" + damaged + ")";
  if (!row.why.empty()) text += "; " + row.why;
  return text;
}
}  // namespace

// Sectors not read count on neither side. Of 1,232 letters with 32 not read and 10 lost this says
// "1,190 of 1,200 sectors read well".
std::string read_well_text(const std::string& letters) {
  long read = 0, well = 0;
  for (const char letter : letters) {
    const SectorState state = state_of_letter(letter);
    if (state == SectorState::not_read) continue;
    ++read;
    // Rebuilt counts as read well, by the same rule as SectorGrid::share_read_well; the two must
    // change together, or the words and the share disagree.
    well += state == SectorState::in_document || state == SectorState::unused || state == SectorState::rebuilt;
  }
  return count_text(well) + " of " + counted(read, "sector", "sectors") + " read well";
}

// A letter that is no state counts as lost, so that a strange letter in a stored row shows as
// damage and does not pass for a good sector.
SectorState state_of_letter(char letter) {
  for (const char* state = all_states; *state != 0; ++state) {
    if (*state == letter) return static_cast<SectorState>(letter);
  }
  return SectorState::lost;
}

// The status is looked at first: rebuilt and in_a_document matter only when it is 0, so a rebuilt
// sector has to come with status 0 to be shown as such. A rebuilt sector stays rebuilt whether or
// not a document holds it.
SectorState state_of_read(int status, bool rebuilt, bool in_a_document) {
  if (status != 0) {
    return bios_status::bytes_kept(static_cast<std::uint8_t>(status)) ? SectorState::damaged : SectorState::lost;
  }
  if (rebuilt) return SectorState::rebuilt;
  return in_a_document ? SectorState::in_document : SectorState::unused;
}

// Grids, legend and the heat map's marks all take their colours from here, so they agree. The
// strings also serve as keys in RectanglesByColour.
const char* colour_of(SectorState state) {
  switch (state) {
    case SectorState::in_document: return "#3c9a4a";
    case SectorState::unused: return "#cfe6d2";
    case SectorState::rebuilt: return "#2f6fd0";
    case SectorState::damaged: return "#f0a020";
    case SectorState::lost: return "#d42a2a";
    default: return "#f4f4f4";
  }
}

// These words are also what rows_text stores, and state_of compares against them, so changing one
// makes rows already stored with it read back as not read.
const char* state_name(DiskState state) {
  switch (state) {
    case DiskState::whole: return "whole";
    case DiskState::damaged: return "damaged";
    case DiskState::not_rupo: return "not a Rupo floppy";
    default: return "not read";
  }
}

std::string SectorGrid::letters() const {
  std::string letters;
  // The sector at cylinder c and index s lands at c * sectors + s, the position the readers of the
  // string compute.
  letters.reserve(cylinders * sectors);
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 0; sector < sectors; ++sector) letters += static_cast<char>(at[cylinder][sector].state);
  }
  return letters;
}

int SectorGrid::count(SectorState state) const {
  int count = 0;
  for (const auto& cylinder : at) {
    for (const SectorFacts& sector : cylinder) count += sector.state == state ? 1 : 0;
  }
  return count;
}

double SectorGrid::share_read_well() const {
  const int read = cylinders * sectors - count(SectorState::not_read);
  // A grid in which nothing was read has no share, and the division would be by zero. Callers show
  // the count only for a share of 0 or more.
  if (read == 0) return -1;
  const int well = count(SectorState::in_document) + count(SectorState::unused) + count(SectorState::rebuilt);
  return static_cast<double>(well) / read;
}

// The single quote is left as it is, so a text put into an attribute needs double quotes around
// it. Tabs and line ends stay, and other control characters become visible signs.
std::string escaped(const std::string& utf8) {
  std::string html;
  html.reserve(utf8.size());
  for (const char byte : utf8) {
    switch (byte) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\t':
      case '\n': html += byte; break;
      default:
        // The cast matters where char is signed: the bytes of UTF-8 beyond ASCII would be negative
        // there and be taken for controls.
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
          // U+2400 and on: the control pictures.
          const unsigned picture = 0x2400 + (byte == 0x7F ? 0x21 : static_cast<unsigned>(byte));
          // Writes the code as three bytes of UTF-8: the byte 1B becomes U+241B, which is E2 90
          // 9B. DEL goes to U+2421.
          html += static_cast<char>(0xE0 | (picture >> 12));
          html += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
          html += static_cast<char>(0x80 | (picture & 0x3F));
        } else {
          html += byte;
        }
    }
  }
  return html;
}

namespace {

// The reads the disk's grid is of together, and what to give --merge with the next one.
std::string grid_sources(const GridSources& sources) {
  // Without a list of reads the grid needs no explaining, and nothing is written.
  if (sources.reads.empty()) return "";
  std::string html = "<p class=\"sources\">This grid is of " + std::to_string(sources.reads.size()) +
                     " reads together, each sector as its best read gave it: ";
  for (std::size_t read = 0; read < sources.reads.size(); ++read)
    html += (read == 0 ? "" : ", ") + std::string("<code>") + escaped(sources.reads[read]) + "</code>";
  html += ". ";
  // Without one capture that holds the sectors of all reads, each of them has to be given again;
  // with one, that alone is enough.
  if (sources.holds_all.empty()) {
    html += "To read the floppy again, give them all to <code>--merge</code> with the new read.";
  } else {
    html += std::string("<code>") + escaped(sources.holds_all) +
            "</code> holds their sectors together: to read the floppy again, give it to <code>--merge</code> with "
            "the new read.";
  }
  return html + "</p>\n";
}

// How much a page shows: all of it, or less where all of it would pass the most a page may be.
enum class Detail { all, fewer, least };

// The order of the sections is fixed, and a disk without grids or flux goes without that section.
// The detail thins what is inside them, and the note near the end tells the reader what was left
// out.
std::string disk_page_of(const DiskFacts& disk, const PageContext& context, Detail detail) {
  const DiskRow& row = disk.row;
  std::string html = page_head(row.page + ": rescue report");
  html += std::string("<h1>") + escaped(row.page) + "</h1>\n<p>Read from " + escaped(row.source);
  if (!disk.format.empty()) html += std::string(" (") + escaped(disk.format) + ")";
  html += ". <a href=\"index.html\">All disks</a></p>\n" + verdict_html(disk) + "\n" + diagnosis_html(disk);
  if (!disk.grids.empty()) {
    // The first grid is the disk's own and is drawn large with its outlines; those after it are
    // single reads, drawn small beside it.
    const SectorGrid& own = disk.grids.front();
    html += "<section><h2>Sectors</h2><p>The 77 cylinders from left to right, sectors 1 to 16 from top to bottom";
    if (own.share_read_well() >= 0) html += "; " + read_well_text(own.letters());
    html += ". Point at a sector for its status, its document and its reads.</p>\n" + grid_sources(disk.captures);
    html += "<div class=\"grids\"><figure>" + sector_grid(disk, own, true, detail == Detail::least) + "<figcaption>" +
            escaped(own.title) + "</figcaption></figure>";
    for (std::size_t read = 1; read < disk.grids.size(); ++read) {
      const SectorGrid& grid = disk.grids[read];
      // With less than all detail a read's grid turns into runs of cells, which loses its
      // tooltips, outlines and numbers but takes far fewer bytes than an element for each cell.
      html += "<figure>" +
              (detail == Detail::all ? sector_grid(disk, grid, false, true)
                                     : runs_grid(grid.letters(), 6, 8, "the 77 x 16 sectors of the read")) +
              std::string("<figcaption>") + escaped(grid.title);
      if (grid.share_read_well() >= 0) html += ": " + read_well_text(grid.letters());
      html += "</figcaption></figure>";
    }
    html += "</div>\n" + legend(true) + "</section>\n";
  }
  // The largest std::size_t, got from -1, means no limit on the excerpts of a document; then
  // three, then none.
  html += "<section><h2>Documents</h2>" +
          documents_html(disk, detail == Detail::all     ? static_cast<std::size_t>(-1)
                               : detail == Detail::fewer ? 3
                                                         : 0) +
          "</section>\n";
  if (!disk.flux.empty()) {
    std::string caption;
    // Made before the heading because it also fills the caption; an empty chart leaves its figure
    // out. The chart stays at the least detail, where the heat map goes.
    const std::string speed = speed_chart(disk.flux, caption);
    html += "<section><h2>Flux</h2>";
    if (detail != Detail::least) {
      html += "<figure>" + heat_map(disk.flux, disk.grids.empty() ? nullptr : &disk.grids.front()) +
              "<figcaption>The intervals between flux transitions of each track, a row per track from cylinder 0 "
              "down, head 0 before head 1 (brighter: more of them). Sound MFM shows three narrow columns; a red "
              "mark at the left is a track whose sectors did not all read.</figcaption></figure>";
    }
    if (!speed.empty()) html += "<figure>" + speed + "<figcaption>" + escaped(caption) + "</figcaption></figure>";
    html += "</section>\n";
  }
  if (detail != Detail::all) {
    html += "<p>To keep this page under 1 MB, some detail is left out: " +
            std::string(detail == Detail::fewer ? "the reads' tooltips, and the lines past the third place of damage "
                                                  "in a document"
                                                : "the reads' tooltips and those of the sectors read well, the lines "
                                                  "around the damage, and the intervals of the flux") +
            ".</p>\n";
  }
  return html + page_foot(context);
}

std::string index_page_of(const std::vector<DiskRow>& rows, const std::vector<std::string>& notices,
                          const PageContext& context, Detail detail) {
  std::string html = page_head("Rescue report");
  // Indexed by the state's own value, so DiskState must run from 0 to 3 in the order the sentence
  // names them: whole, damaged, not a Rupo floppy, not read.
  int counts[4] = {};
  for (const DiskRow& row : rows) ++counts[static_cast<int>(row.state)];
  html += std::string("<h1>Rescue report</h1>\n<p>") + std::to_string(rows.size()) +
          (rows.size() == 1 ? " disk" : " disks") + ": " + std::to_string(counts[0]) + " whole, " +
          std::to_string(counts[1]) + " damaged, " + std::to_string(counts[2]) +
          (counts[2] == 1 ? " not a Rupo floppy, " : " not Rupo floppies, ") + std::to_string(counts[3]) +
          " not read.</p>\n";
  for (const std::string& notice : notices) html += std::string("<p class=\"notice\">") + escaped(notice) + "</p>\n";
  // The floppies to read again first: damaged, or not read; another machine's disk is no better read again.
  std::string again;
  // Counted apart from the text, so that the heading can give the number before the list and the
  // section is left out when nothing needs reading again.
  int to_read_again = 0;
  for (const DiskRow& row : rows) {
    if (row.state != DiskState::damaged && row.state != DiskState::not_read) continue;
    ++to_read_again;
    // The page name goes into the link with HTML escaping only. That is enough because a page name
    // holds no # or %, which a link would take for a fragment or an escape.
    again += std::string("<li><a href=\"") + escaped(row.page) + ".html\">" + escaped(row.page) + "</a> (" +
             escaped(row.source) + "): " + escaped(again_text(row)) + "</li>\n";
  }
  if (to_read_again > 0) {
    html += "<section class=\"again\"><h2>To read again: " + counted(to_read_again, "floppy", "floppies") +
            "</h2><ol>\n" + again + "</ol></section>\n";
  }
  html +=
      "<h2>Every disk, in the order "
      "read</h2>\n<table><tr><th>Disk</th><th>State</th><th>Documents</th><th>Sectors</th></tr>\n";
  for (const DiskRow& row : rows) {
    html += std::string("<tr><td><a href=\"") + escaped(row.page) + ".html\">" + escaped(row.page) + "</a><br/>" +
            escaped(row.source) + "</td><td class=\"state " + state_class(row.state) + "\">" + state_name(row.state);
    // The length is checked because runs_grid and the count take the letters as they come; a row
    // without its letters is listed without grid and count.
    if (row.share_read_well >= 0 && row.letters.size() == static_cast<std::size_t>(cylinders * sectors))
      html += "<br/>" + read_well_text(row.letters);
    html += "</td><td>";
    for (const DiskRow::Document& document : row.documents) {
      html += "<span class=\"" + std::string(document.whole ? "s-whole" : "s-damaged") + "\">" +
              std::to_string(document.number) + " " + escaped(document.name) + (document.whole ? "" : " (damaged)") +
              "</span><br/>";
    }
    if (!row.why.empty()) html += escaped(row.why);
    html += "</td><td>";
    // The first step down drops only the grids of whole disks, which show no damage; the last step
    // drops them all.
    const bool grid_shown = detail == Detail::all || (detail == Detail::fewer && row.state != DiskState::whole);
    if (grid_shown && row.letters.size() == static_cast<std::size_t>(cylinders * sectors))
      html += runs_grid(row.letters, 3, 3, "the 77 x 16 sectors");
    html += "</td></tr>\n";
  }
  html += "</table>\n" + legend(false) + "\n";
  if (detail != Detail::all) {
    html += std::string("<p>To keep this page under 1 MB, the small grids of ") +
            (detail == Detail::fewer ? "the whole disks" : "the disks") + " are left out: their pages have them.</p>\n";
  }
  return html + page_foot(context);
}

// The page with all it has, or with less until it is no more than the most a page may be.
template <typename Page>
std::string within_the_most(Page page) {
  std::string html;
  // Goes from the most detail to the least and builds the page anew each time. The last one is
  // returned even if it is still too large, since there is nothing less to show.
  for (const Detail detail : {Detail::all, Detail::fewer, Detail::least}) {
    html = page(detail);
    if (html.size() <= largest_page) break;
  }
  return html;
}

}  // namespace

std::string disk_page(const DiskFacts& disk, const PageContext& context) {
  return within_the_most([&](Detail detail) { return disk_page_of(disk, context, detail); });
}

// The rows are shown in the order given, which put_row keeps as the order read; the notices stand
// above the lists.
std::string index_page(const std::vector<DiskRow>& rows, const std::vector<std::string>& notices,
                       const PageContext& context) {
  return within_the_most([&](Detail detail) { return index_page_of(rows, notices, context, detail); });
}

}  // namespace report
