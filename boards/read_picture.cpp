/*
 * Turns a snapshot of a read's progress into plain text lines, and does no terminal output itself.
 * The status line is built first and is the fallback whenever the map cannot be drawn whole. The
 * map's layout follows from the width alone; the height only decides whether it is shown.
 */
#include "boards/read_picture.h"

#include <algorithm>

namespace boards {
namespace {

constexpr int panel_width = 3 + images::geometry::sectors_per_track;  // "CC " and the signs
constexpr int panel_gap = 1;

std::string cut(std::string line, int columns) {
  // One column stays free, so a width of 80 keeps 79 bytes; a width of 0 or less gives an empty
  // line.
  const auto most = static_cast<std::size_t>(std::max(columns - 1, 0));
  if (line.size() > most) line.resize(most);
  return line;
}

std::string time_left(long long seconds) {
  if (seconds < 60) return "under a minute left";
  // Rounds to the nearest minute: 89 s gives 1, 90 s gives 2.
  const long long minutes = (seconds + 30) / 60;
  return "about " + std::to_string(minutes) + " min left";
}

}  // namespace

std::string count_of(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string status_line(const ReadPicture& picture, int columns) {
  std::string line = "cylinder " + std::to_string(picture.cylinder) + " of " +
                     std::to_string(std::max(picture.cylinders - 1, 0)) + ": " +
                     count_of(picture.good, "sector", "sectors") + " read well";
  if (picture.retries > 0) line += ", " + count_of(picture.retries, "retry", "retries");
  if (picture.seconds_left >= 0) line += ", " + time_left(picture.seconds_left);
  return cut(line, columns);
}

std::vector<std::string> draw_read(const ReadPicture& picture, int columns, int rows) {
  std::vector<std::string> lines = {status_line(picture, columns)};
  const int usable = columns - 1;
  // The first panel needs no gap before it: with 16 sectors, 80 columns give 1 + (79 - 19) / 20 =
  // 4 panels.
  const int panels = usable < panel_width ? 0 : 1 + (usable - panel_width) / (panel_width + panel_gap);
  if (panels == 0 || picture.cylinders <= 0) return lines;
  // Rounded up, so 77 cylinders in 4 panels take 20 rows. A height of 0 or less skips the check
  // below.
  const int panel_rows = (picture.cylinders + panels - 1) / panels;
  // The map, a legend line, and the status line: all on the screen, or only the status line.
  if (rows > 0 && panel_rows + 2 > rows - 1) return lines;
  for (int row = 0; row < panel_rows; ++row) {
    std::string line;
    for (int panel = 0; panel < panels; ++panel) {
      // Cylinders run down each panel, so once one is past the end, the panels to its right are
      // too.
      const int cylinder = panel * panel_rows + row;
      if (cylinder >= picture.cylinders) break;
      if (panel > 0) line.append(panel_gap, ' ');
      // Room for two digits: cylinders up to 99.
      const char number[] = {static_cast<char>(cylinder >= 10 ? '0' + cylinder / 10 : ' '),
                             static_cast<char>('0' + cylinder % 10), ' '};
      line.append(number, sizeof number);
      // Signs start out as 0, which must not reach the terminal as a byte.
      for (const char sign : picture.signs[cylinder]) line.push_back(sign == 0 ? ReadPicture::not_read_yet : sign);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  lines.push_back(cut("1-9 A-L: in a document  .: in none  *: rebuilt  ?#: damaged", columns));
  return lines;
}

}  // namespace boards
