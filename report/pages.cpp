#include "report/pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/bios_status.h"

namespace report {
namespace {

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

constexpr const char* all_states = "D.*?# ";

std::string number_text(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string percent(double share) { return std::to_string(static_cast<int>(std::floor(share * 100))) + "%"; }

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
  void add(const std::string& colour, int x, int y, int width, int height) {
    std::string& path = paths_[colour];
    path += std::string("M") + std::to_string(x) + " " + std::to_string(y) + "h" + std::to_string(width) + "v" +
            std::to_string(height) + "h-" + std::to_string(width) + "z";
  }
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
      const char letter = letters[static_cast<std::size_t>(cylinder * sectors + sector)];
      int end = cylinder + 1;
      while (end < cylinders && letters[static_cast<std::size_t>(end * sectors + sector)] == letter) ++end;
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
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"") + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\" role=\"img\"><title>" + escaped(title) + "</title>";
}

// A grid of the sectors' states as runs of cells, without tooltips: the index's small grids, and a read's grid
// beside the disk's where a page must be smaller. The cells read in a document are its background.
std::string runs_grid(const std::string& letters, int cell_width, int cell_height, const std::string& title) {
  return svg_open(cylinders * cell_width, sectors * cell_height, title) +
         "<rect width=\"100%\" height=\"100%\" fill=\"" + colour_of(SectorState::in_document) + "\"/>" +
         runs_of(letters, cell_width, cell_height, true) + "</svg>";
}

std::string document_label(const DiskFacts& disk, int number) {
  for (const DocumentFacts& document : disk.documents) {
    if (document.number == number) return std::string("document ") + std::to_string(number) + " " + document.name;
  }
  return std::string("document ") + std::to_string(number);
}

std::string sector_tooltip(const DiskFacts& disk, const SectorFacts& sector, int cylinder, int record) {
  std::string text = std::string("cylinder ") + std::to_string(cylinder) + ", sector " + std::to_string(record) + ": ";
  if (sector.state == SectorState::rebuilt) {
    text += "rebuilt from " + std::to_string(sector.copies) + (sector.copies == 1 ? " copy" : " copies") +
            ", consistent with its CRC (" + std::to_string(sector.bits_in_doubt) +
            (sector.bits_in_doubt == 1 ? " bit" : " bits") + " in doubt)";
  } else {
    text += state_words(sector.state);
  }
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
  const auto owns = [&](int cylinder, int sector) {
    return cylinder >= 0 && cylinder < cylinders && sector >= 0 && sector < sectors &&
           grid.at[cylinder][sector].document == document;
  };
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
  const int width = full ? grid_geometry::cell_width : 6;
  const int height = full ? grid_geometry::cell_height : 8;
  const int left = full ? 30 : 18, top = full ? 14 : 11;
  const int frame_width = cylinders * width + 1, frame_height = sectors * height + 1;
  const int svg_width = left + frame_width + 4, svg_height = top + frame_height + 4;
  char frame[8];
  std::snprintf(frame, sizeof frame, "#%06X", grid_geometry::frame_colour);
  std::string svg = svg_open(svg_width, svg_height, grid.title);
  for (int cylinder = 0; cylinder < cylinders; cylinder += 10) {
    svg += std::string("<text x=\"") + std::to_string(left + 1 + cylinder * width) + "\" y=\"" +
           std::to_string(top - 3) + "\">" + std::to_string(cylinder) + "</text>";
  }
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
      const bool well = facts.state == SectorState::in_document || facts.state == SectorState::unused;
      if (!well || !tooltips_of_damage_only) {
        svg += "><title>" + sector_tooltip(disk, facts, cylinder, sector + 1) + "</title></rect>";
      } else {
        svg += "/>";
      }
    }
  }
  // Each document's sectors outlined, and its number at its first sector.
  bool labelled[22] = {};
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 0; sector < sectors; ++sector) {
      const int document = grid.at[cylinder][sector].document;
      if (document <= 0 || document > 21 || labelled[document]) continue;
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

std::string legend(bool outlines) {
  std::string html = "<p class=\"legend\">";
  for (const char* letter = all_states; *letter != 0; ++letter) {
    const SectorState state = state_of_letter(*letter);
    html += "<span style=\"background:" + std::string(colour_of(state)) + ";border:1px solid #999\"></span>" +
            escaped(state_words(state));
  }
  if (outlines) html += "; a black line outlines each document's sectors, its number at its first";
  return html + ".</p>";
}

// The intervals of every track as one heat map, a row per track in the order read: the three peaks of MFM stand as
// three bright columns where the flux is sound, and smear where it is worn.
std::string heat_map(const std::vector<images::TrackFlux>& flux) {
  constexpr int bin_width = 4, row_height = 3, left = 40, top = 4;
  const int shown_bins = images::TrackFlux::bins;
  const int rows = static_cast<int>(flux.size());
  const int width = left + shown_bins * bin_width + 4, height = top + rows * row_height + 24;
  std::string svg = svg_open(width, height, "intervals between flux transitions, a row per track");
  svg += std::string("<rect x=\"") + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
         std::to_string(shown_bins * bin_width) + "\" height=\"" + std::to_string(rows * row_height) +
         "\" fill=\"#0b0b2a\"/>";
  static constexpr const char* shades[] = {"#0b0b2a", "#2c1f6b", "#5a2a8a", "#8f3a86",
                                           "#c8526a", "#ec7c4a", "#fbb34a", "#fcf3a8"};
  RectanglesByColour bins;
  for (int row = 0; row < rows; ++row) {
    const images::TrackFlux& track = flux[static_cast<std::size_t>(row)];
    std::uint32_t most = 0;
    for (const std::uint32_t count : track.intervals) most = std::max(most, count);
    if (most == 0) continue;
    int bin = 0;
    while (bin < shown_bins) {
      // A shade by the square root of the share of the track's fullest bin: faint smears still show.
      const auto shade_of = [&](int at) {
        return static_cast<int>(std::lround(std::sqrt(static_cast<double>(track.intervals[at]) / most) * 7));
      };
      const int shade = shade_of(bin);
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
    svg += std::string("<text x=\"") + std::to_string(left + us * 1000 / images::TrackFlux::bin_ns * bin_width - 3) +
           "\" y=\"" + std::to_string(axis) + "\">" + std::to_string(us) + "</text>";
  }
  svg += std::string("<text x=\"") + std::to_string(left) + "\" y=\"" + std::to_string(axis + 10) +
         "\">interval, us (4, 6 and 8 us for these floppies)</text>";
  if (rows > 0) {
    const auto track_name = [&](int row) {
      const images::TrackFlux& track = flux[static_cast<std::size_t>(row)];
      return std::to_string(track.cylinder) + (track.head == 0 ? "" : "/1");
    };
    svg += std::string("<text x=\"1\" y=\"") + std::to_string(top + 8) + "\">" + track_name(0) + "</text>";
    if (rows > 4) {
      svg += std::string("<text x=\"1\" y=\"") + std::to_string(top + rows * row_height) + "\">" +
             track_name(rows - 1) + "</text>";
    }
  }
  return svg + "</svg>";
}

// Each revolution's time, track after track in the order read, against the turn it should take.
std::string speed_chart(const std::vector<images::TrackFlux>& flux, std::string& caption) {
  std::vector<double> turns;
  for (const images::TrackFlux& track : flux) {
    for (const double turn : track.turn_ms) {
      if (turn > 0) turns.push_back(turn);
    }
  }
  if (turns.empty()) return "";
  std::vector<double> sorted = turns;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const double nominal = std::fabs(median - 1000.0 / 6) < std::fabs(median - 200) ? 1000.0 / 6 : 200.0;
  caption = std::string("A turn took ") + number_text(sorted.front(), 1) + " to " + number_text(sorted.back(), 1) +
            " ms, " + number_text(median, 1) + " ms (" + number_text(60000 / median, 1) + " rpm) in the middle, " +
            number_text(nominal, 1) + " ms expected; the band is 3% either side.";
  constexpr int width = 480, height = 120, left = 40;
  const double span = nominal * 0.06;  // from 6% below to 6% above
  const auto y_of = [&](double ms) {
    const double clamped = std::clamp(ms, nominal - span, nominal + span);
    return 4 + (nominal + span - clamped) / (2 * span) * (height - 8);
  };
  std::string svg = svg_open(left + width + 4, height + 4, "the time of each turn");
  svg += std::string("<rect x=\"") + std::to_string(left) + "\" y=\"" + number_text(y_of(nominal * 1.03), 1) +
         "\" width=\"" + std::to_string(width) + "\" height=\"" +
         number_text(y_of(nominal * 0.97) - y_of(nominal * 1.03), 1) + "\" fill=\"#e2f0e4\"/>";
  svg += std::string("<text x=\"1\" y=\"") + number_text(y_of(nominal) + 3, 1) + "\">" + number_text(nominal, 1) +
         "</text>";
  svg += std::string("<text x=\"1\" y=\"") + number_text(y_of(nominal + span) + 6, 1) + "\">+6%</text>";
  svg += std::string("<text x=\"1\" y=\"") + number_text(y_of(nominal - span), 1) + "\">-6%</text>";
  std::string points;
  for (std::size_t i = 0; i < turns.size(); ++i) {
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
    html += "<span class=\"ln\">" + std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + "  </span>";
    const bool marker = i < excerpt.marker.size() && excerpt.marker[i];
    html += marker ? "<span class=\"m\">" + escaped(excerpt.lines[i]) + "</span>" : escaped(excerpt.lines[i]);
    html += "\n";
  }
  return html + "</pre>";
}

std::string documents_html(const DiskFacts& disk, std::size_t most_excerpts) {
  if (disk.documents.empty()) return "<p>No document.</p>";
  std::string html =
      "<table><tr><th>No.</th><th>Name</th><th>Lines</th><th>Bytes</th><th>Sectors</th><th>State</th></tr>";
  for (const DocumentFacts& document : disk.documents) {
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

std::string state_sentence(const DiskRow& row) {
  std::string html = "<p class=\"state " + state_class(row.state) + "\">";
  switch (row.state) {
    case DiskState::whole: html += "Whole: every document read."; break;
    case DiskState::damaged: html += "Damaged."; break;
    case DiskState::not_rupo: html += "Not a Rupo floppy, it seems."; break;
    default: html += "Not read."; break;
  }
  html += "</p>";
  if (!row.why.empty()) html += std::string("<p>") + escaped(row.why) + "</p>";
  return html;
}

}  // namespace

SectorState state_of_letter(char letter) {
  for (const char* state = all_states; *state != 0; ++state) {
    if (*state == letter) return static_cast<SectorState>(letter);
  }
  return SectorState::lost;
}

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
  if (read == 0) return -1;
  const int well = count(SectorState::in_document) + count(SectorState::unused) + count(SectorState::rebuilt);
  return static_cast<double>(well) / read;
}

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
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) {
          // U+2400 and on: the control pictures.
          const unsigned picture = 0x2400 + (byte == 0x7F ? 0x21 : static_cast<unsigned>(byte));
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

// How much a page shows: all of it, or less where all of it would pass the most a page may be.
enum class Detail { all, fewer, least };

std::string disk_page_of(const DiskFacts& disk, const PageContext& context, Detail detail) {
  const DiskRow& row = disk.row;
  std::string html = page_head(row.page + ": rescue report");
  html += std::string("<h1>") + escaped(row.page) + "</h1>\n<p>Read from " + escaped(row.source);
  if (!disk.format.empty()) html += std::string(" (") + escaped(disk.format) + ")";
  html += ". <a href=\"index.html\">All disks</a></p>\n" + state_sentence(row) + "\n";
  if (!disk.grids.empty()) {
    const SectorGrid& own = disk.grids.front();
    html += "<section><h2>Sectors</h2><p>The 77 cylinders from left to right, sectors 1 to 16 from top to bottom";
    if (own.share_read_well() >= 0)
      html += std::string("; of the sectors read, ") + percent(own.share_read_well()) + " read well";
    html += ". Point at a sector for its status, its document and its reads.</p>\n";
    html += "<div class=\"grids\"><figure>" + sector_grid(disk, own, true, detail == Detail::least) + "<figcaption>" +
            escaped(own.title) + "</figcaption></figure>";
    for (std::size_t read = 1; read < disk.grids.size(); ++read) {
      const SectorGrid& grid = disk.grids[read];
      html += "<figure>" +
              (detail == Detail::all ? sector_grid(disk, grid, false, true)
                                     : runs_grid(grid.letters(), 6, 8, "the 77 x 16 sectors of the read")) +
              std::string("<figcaption>") + escaped(grid.title);
      if (grid.share_read_well() >= 0) html += std::string(": ") + percent(grid.share_read_well()) + " read well";
      html += "</figcaption></figure>";
    }
    html += "</div>\n" + legend(true) + "</section>\n";
  }
  html += "<section><h2>Documents</h2>" +
          documents_html(disk, detail == Detail::all     ? static_cast<std::size_t>(-1)
                               : detail == Detail::fewer ? 3
                                                         : 0) +
          "</section>\n";
  html += "<section><h2>Diagnosis</h2>";
  if (disk.diagnosis.empty()) {
    html += "<p>Nothing the read found points to the disk's kind, the drive or its head.</p>";
  } else {
    html += "<ul>";
    for (const std::string& line : disk.diagnosis) html += std::string("<li>") + escaped(line) + "</li>";
    html += "</ul>";
  }
  html += "</section>\n";
  if (!disk.flux.empty()) {
    std::string caption;
    const std::string speed = speed_chart(disk.flux, caption);
    html += "<section><h2>Flux</h2>";
    if (detail != Detail::least) {
      html += "<figure>" + heat_map(disk.flux) +
              "<figcaption>The intervals between flux transitions of each track, a row per track in the order read "
              "(brighter: more of them). Sound MFM shows three narrow columns.</figcaption></figure>";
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
  int counts[4] = {};
  for (const DiskRow& row : rows) ++counts[static_cast<int>(row.state)];
  html += std::string("<h1>Rescue report</h1>\n<p>") + std::to_string(rows.size()) +
          (rows.size() == 1 ? " disk" : " disks") + ": " + std::to_string(counts[0]) + " whole, " +
          std::to_string(counts[1]) + " damaged, " + std::to_string(counts[2]) + " not Rupo floppies, " +
          std::to_string(counts[3]) + " not read; in the order read.</p>\n";
  for (const std::string& notice : notices) html += std::string("<p class=\"notice\">") + escaped(notice) + "</p>\n";
  html += "<table><tr><th>Disk</th><th>State</th><th>Documents</th><th>Sectors</th></tr>\n";
  for (const DiskRow& row : rows) {
    html += std::string("<tr><td><a href=\"") + escaped(row.page) + ".html\">" + escaped(row.page) + "</a><br/>" +
            escaped(row.source) + "</td><td class=\"state " + state_class(row.state) + "\">" + state_name(row.state);
    if (row.share_read_well >= 0) html += std::string("<br/>") + percent(row.share_read_well) + " read well";
    html += "</td><td>";
    for (const DiskRow::Document& document : row.documents) {
      html += "<span class=\"" + std::string(document.whole ? "s-whole" : "s-damaged") + "\">" +
              std::to_string(document.number) + " " + escaped(document.name) + (document.whole ? "" : " (damaged)") +
              "</span><br/>";
    }
    if (!row.why.empty()) html += escaped(row.why);
    html += "</td><td>";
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

std::string index_page(const std::vector<DiskRow>& rows, const std::vector<std::string>& notices,
                       const PageContext& context) {
  return within_the_most([&](Detail detail) { return index_page_of(rows, notices, context, detail); });
}

}  // namespace report
