#pragma once
#include <string>
#include <vector>

#include "images/floppy_geometry.h"

// What a read from a board shows while the floppy turns: the damage map as
// far as it is read (the signs of --map), where the head is, and the pace.
namespace boards {

struct ReadPicture {
  static constexpr char not_read_yet = ' ';
  // By cylinder and sector: '1'-'9', 'A'-'L' read, in that document; '.' read, in none; '*' rebuilt from its
  // damaged copies; '?' damaged, its bytes kept; '#' damaged or missing; not_read_yet.
  char signs[images::geometry::cylinders_of_any_drive][images::geometry::sectors_per_track] = {};
  int cylinders = 0;  // shown: 0 to cylinders - 1
  int cylinder = 0;   // being read
  int good = 0;       // sectors read well so far
  int retries = 0;
  long long seconds_left = -1;  // at this pace; -1 while nothing tells
};

// "1 retry", "3 retries": a count and its noun, as the board's report words them.
std::string count_of(int count, const char* one, const char* many);

// "cylinder 12 of 76: 190 sectors read well, 3 retries, about 2 min left", cut to the width.
std::string status_line(const ReadPicture& picture, int columns);

// The lines to show on a terminal of that size: the status line, then the map in as many panels side by side as
// the width holds (each "CC " and 16 signs a cylinder). Every line is shorter than the width, so that none wraps;
// where the map does not fit the height, the status line alone.
std::vector<std::string> draw_read(const ReadPicture& picture, int columns, int rows);

}  // namespace boards
