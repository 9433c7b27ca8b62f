#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "report/report_facts.h"

namespace report {

// The most a page may be: one that would be more shows less (said on it).
inline constexpr std::size_t largest_page = 1 << 20;

// What every page says of where it came from.
struct PageContext {
  std::string program;  // "rupotxt 1.2.0"
  std::string date;     // of the run
};

// A disk's page: its sectors as a grid, one per read of several, its documents with the lines around their
// damage, the diagnosis, and for flux the intervals and the speed. Self-contained: no script, font, image or file
// from elsewhere; HTML5 that is well-formed XML too.
std::string disk_page(const DiskFacts& disk, const PageContext& context);

// The page of a box: a row per disk, in the order read, each with a small grid and a link to its page; above them
// what a person should act on (the notices).
std::string index_page(const std::vector<DiskRow>& rows, const std::vector<std::string>& notices,
                       const PageContext& context);

// "1,230 of 1,232 sectors read well": of the sectors read (a row's letters), those read well, rebuilt ones too.
std::string read_well_text(const std::string& letters);

// Text as HTML: the markup's characters escaped, and controls, which XML does not take, shown as their pictures.
std::string escaped(const std::string& utf8);

// The geometry of the disk's grid on its page, in CSS pixels, for whoever looks at the picture of it: the frame
// drawn around the cells, in a colour nothing else on a page has, and each cell inside it.
namespace grid_geometry {
inline constexpr int cell_width = 10;
inline constexpr int cell_height = 14;
inline constexpr int frame_colour = 0x102030;  // RGB
// From the frame's outer top left corner to the top left of cylinder c, sector s (1 to 16).
inline constexpr int cell_x(int cylinder) { return 1 + cylinder * cell_width; }
inline constexpr int cell_y(int sector) { return 1 + (sector - 1) * cell_height; }
}  // namespace grid_geometry

// The colours of the states, as "#rrggbb".
const char* colour_of(SectorState state);

}  // namespace report
