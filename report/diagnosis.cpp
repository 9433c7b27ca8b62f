#include "report/diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace report {
namespace {

double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

std::string percent(double share) { return std::to_string(static_cast<int>(std::lround(share * 100))) + "%"; }

// A turn of these floppies: 200 ms at 300 rpm, or 166.7 ms in a drive of 360 rpm, each within 3%.
constexpr double turn_300_rpm_ms = 200.0;
constexpr double turn_360_rpm_ms = 1000.0 / 6;
constexpr double speed_tolerance = 0.03;

}  // namespace

std::vector<std::string> flux_diagnosis(const std::vector<images::TrackFlux>& flux) {
  std::vector<std::string> said;
  std::vector<double> peaks, turns;
  int timed_tracks = 0, tracks_without_index = 0;
  for (const images::TrackFlux& track : flux) {
    if (const double peak = track.shortest_peak_ns(); peak > 0) peaks.push_back(peak);
    if (track.turn_ms.empty()) continue;  // a format that keeps no index (HFE): nothing is known
    ++timed_tracks;
    bool indexed = false;
    for (const double turn : track.turn_ms) {
      if (turn <= 0) continue;
      indexed = true;
      turns.push_back(turn);
    }
    if (!indexed) ++tracks_without_index;
  }
  char line[320];
  const double peak = median_of(peaks);
  // The shortest interval of MFM is two cells: 4 us at 250 kbit/s, 3.3 us in a drive of 360 rpm; half of these on a
  // 2HD disk (500 kbit/s).
  if (peak > 0 && peak < 2700) {
    std::snprintf(line, sizeof line,
                  "2HD: the flux's shortest interval is %.1f us, that of a 2HD disk (500 kbit/s); these floppies are "
                  "2DD (250 kbit/s, 4 us), so this is another kind of disk",
                  peak / 1000);
    said.emplace_back(line);
  }
  if (timed_tracks > 0 && tracks_without_index == timed_tracks) {
    said.emplace_back(
        "no index: no read of any track saw the index pulse; the drive's index sensor, or a capture made without "
        "the index, leaves the turns untimed");
  } else if (tracks_without_index > 0) {
    std::snprintf(line, sizeof line, "no index on %d of %d tracks: the index pulse came and went", tracks_without_index,
                  timed_tracks);
    said.emplace_back(line);
  }
  if (!turns.empty()) {
    const double turn = median_of(turns);
    const bool at_300 = std::fabs(turn / turn_300_rpm_ms - 1) <= speed_tolerance;
    const bool at_360 = std::fabs(turn / turn_360_rpm_ms - 1) <= speed_tolerance;
    if (!at_300 && !at_360) {
      std::snprintf(line, sizeof line,
                    "speed off: a turn takes %.1f ms (%.0f rpm), not 200 ms (300 rpm) nor 166.7 ms (360 rpm): the "
                    "drive's motor or belt needs looking at",
                    turn, 60000 / turn);
      said.emplace_back(line);
    }
  }
  return said;
}

std::string fall_along_the_read(const std::vector<double>& shares) {
  constexpr int parts = 4;
  if (shares.size() < 2 * parts) return "";
  double quarter[parts] = {};
  for (int part = 0; part < parts; ++part) {
    const std::size_t from = shares.size() * part / parts, to = shares.size() * (part + 1) / parts;
    for (std::size_t i = from; i < to; ++i) quarter[part] += shares[i];
    quarter[part] /= static_cast<double>(to - from);
  }
  // A head that clogs gets worse and worse: every quarter of the read worse than the one before, from a good start
  // to a bad end. Damage in one place of a floppy falls once, and stays.
  for (int part = 1; part < parts; ++part) {
    if (quarter[part] > quarter[part - 1] - 0.05) return "";
  }
  if (quarter[0] < 0.7 || quarter[parts - 1] > 0.5) return "";
  return std::string("a clogged head suspected: the share of sectors read well fell along the read (") +
         percent(quarter[0]) + ", " + percent(quarter[1]) + ", " + percent(quarter[2]) + ", " + percent(quarter[3]) +
         " by quarter), as it does when the drive's head clogs while it reads (a mouldy floppy); clean the head "
         "before the next floppy, and look at this one for mould";
}

int head_clog_from(const std::vector<double>& shares) {
  // Three falls in a row, each of 3 points at least, and 20 points in all: one bad floppy among good ones is no
  // fall, and neither is the wobble of a few damaged ones.
  constexpr int falls_needed = 3;
  std::vector<std::size_t> read;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (shares[i] >= 0) read.push_back(i);
  }
  int falls = 0;
  for (std::size_t k = 1; k < read.size(); ++k) {
    falls = shares[read[k]] <= shares[read[k - 1]] - 0.03 ? falls + 1 : 0;
    if (falls >= falls_needed && shares[read[k - falls_needed]] - shares[read[k]] >= 0.2)
      return static_cast<int>(read[k]);
  }
  return -1;
}

}  // namespace report
