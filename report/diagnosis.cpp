/*
 * Turns what was measured on a floppy, or along a row of them, into findings, and findings into
 * words. A Finding carries a kind, numbers, sector places and a text, and the position of each
 * number is an agreement between the code that makes the finding and page_words. Flux findings
 * come from medians over the tracks, clogging from how the share of good sectors falls. page_words
 * gives the full sentence, index_words a shorter one for some kinds, and word_row joins them into
 * a disk's row. One table gives the kinds their names, both ways.
 */
#include "report/diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "images/sector_image.h"
#include "platform/bios_status.h"

namespace report {
namespace {

// Takes a copy because nth_element reorders it. An even count gives the upper of the two middle
// values, not their mean: 1, 2, 3, 4 gives 3. An empty list gives 0, which flux_findings takes as
// nothing measured.
double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// A turn of these floppies: 200 ms at 300 rpm, or 166.7 ms in a drive of 360 rpm, each within 3%.
constexpr double turn_300_rpm_ms = 200.0;
constexpr double turn_360_rpm_ms = 1000.0 / 6;
// The two ranges do not meet: 194 to 206 ms, and about 161.7 to 171.7 ms.
constexpr double speed_tolerance = 0.03;

}  // namespace

std::vector<Finding> flux_findings(const std::vector<images::TrackFlux>& flux) {
  std::vector<Finding> found;
  std::vector<double> peaks, turns;
  int timed_tracks = 0, tracks_without_index = 0;
  for (const images::TrackFlux& track : flux) {
    // Taken before the check for turns, so a format without an index still has its density judged.
    if (const double peak = track.shortest_peak_ns(); peak > 0) peaks.push_back(peak);
    if (track.turn_ms.empty()) continue;  // a format that keeps no index (HFE): nothing is known
    ++timed_tracks;
    bool indexed = false;
    for (const double turn : track.turn_ms) {
      // A turn of 0 or less counts as an index not seen; one good turn is enough for the track to
      // count as indexed.
      if (turn <= 0) continue;
      indexed = true;
      turns.push_back(turn);
    }
    if (!indexed) ++tracks_without_index;
  }
  // The median keeps a few odd tracks from deciding. The limit of 2700 ns lies between the 3333 ns
  // of a 2DD disk at 360 rpm and the 2000 ns of a 2HD one.
  const double peak = median_of(peaks);
  // The shortest interval of MFM is two cells: 4 us at 250 kbit/s, 3.3 us in a drive of 360 rpm; half of these on a
  // 2HD disk (500 kbit/s).
  if (peak > 0 && peak < 2700) found.push_back({FindingKind::flux_of_2hd, {peak / 1000}, {}, ""});
  if (tracks_without_index > 0) {
    found.push_back({FindingKind::no_index,
                     {static_cast<double>(tracks_without_index), static_cast<double>(timed_tracks)},
                     {},
                     ""});
  }
  if (!turns.empty()) {
    const double turn = median_of(turns);
    // A median turn of 190 ms is 5% under 200 and 14% over 166.7, so it fits neither speed and is
    // reported.
    const bool at_300 = std::fabs(turn / turn_300_rpm_ms - 1) <= speed_tolerance;
    const bool at_360 = std::fabs(turn / turn_360_rpm_ms - 1) <= speed_tolerance;
    if (!at_300 && !at_360) found.push_back({FindingKind::speed_off, {turn}, {}, ""});
  }
  return found;
}

std::vector<std::string> flux_diagnosis(const std::vector<images::TrackFlux>& flux) {
  std::vector<std::string> said;
  for (const Finding& finding : flux_findings(flux)) said.push_back(page_words(finding));
  return said;
}

// Looks for a steady fall within one read. Each share is the part, 0 to 1, of sectors_each sectors
// that read well. Fewer than 8 shares give no answer, as a quarter would rest on a single one.
std::optional<Finding> clogging_along_the_read(const std::vector<double>& shares, int sectors_each) {
  constexpr int parts = 4;
  if (shares.size() < 2 * parts) return std::nullopt;
  std::vector<double> quarter(parts);
  Finding found{FindingKind::clogging_head, {}, {}, ""};
  for (int part = 0; part < parts; ++part) {
    // Whole-number division spreads the remainder and leaves no share out: 10 shares make quarters
    // of 2, 3, 2 and 3.
    const std::size_t from = shares.size() * part / parts, to = shares.size() * (part + 1) / parts;
    for (std::size_t i = from; i < to; ++i) quarter[part] += shares[i];
    // The quarter's sectors read well and its sectors, for the words: counts, not a rounded share.
    found.numbers.push_back(static_cast<double>(std::lround(quarter[part] * sectors_each)));
    found.numbers.push_back(static_cast<double>((to - from) * static_cast<std::size_t>(sectors_each)));
    // The sum becomes a mean only now, because the count of good sectors above needs the sum.
    quarter[part] /= static_cast<double>(to - from);
  }
  // A head that clogs gets worse and worse: every quarter of the read worse than the one before, from a good start
  // to a bad end. Damage in one place of a floppy falls once, and stays.
  for (int part = 1; part < parts; ++part) {
    // Means of 0.95, 0.85, 0.70 and 0.40 pass, each at least 0.05 lower; 0.95, 0.50, 0.50 and 0.40
    // do not, because the third does not fall.
    if (quarter[part] > quarter[part - 1] - 0.05) return std::nullopt;
  }
  if (quarter[0] < 0.7 || quarter[parts - 1] > 0.5) return std::nullopt;
  return found;
}

std::string fall_along_the_read(const std::vector<double>& shares) {
  const std::optional<Finding> finding = clogging_along_the_read(shares);
  return finding ? page_words(*finding) : "";
}

// Gives the index in shares at which the fall is established, not where it began, or -1. A
// negative share is left out of the comparison, but the result still counts it. With 0.98, 0.90,
// 0.85, 0.75 the third fall brings the loss to 0.23, so the answer is 3.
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
    // A step that falls by less than 0.03, or rises, starts the count again from 0.
    falls = shares[read[k]] <= shares[read[k - 1]] - 0.03 ? falls + 1 : 0;
    if (falls >= falls_needed && shares[read[k - falls_needed]] - shares[read[k]] >= 0.2)
      return static_cast<int>(read[k]);
  }
  return -1;
}

bool Finding::another_kind_of_disk() const { return kind == FindingKind::other_sectors; }

// Only neighbours are grouped, so the places must come ordered by cylinder, or a cylinder is named
// more than once. The text reads like "cylinder 3 sectors 1, 2 and 5; cylinder 4 sector 7".
std::string places_text(const std::vector<SectorPlace>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size();) {
    std::size_t end = i + 1;
    while (end < places.size() && places[end].cylinder == places[i].cylinder) ++end;
    text += (text.empty() ? "" : "; ") + std::string("cylinder ") + std::to_string(places[i].cylinder) +
            (end - i == 1 ? " sector " : " sectors ");
    for (std::size_t at = i; at < end; ++at) {
      text += (at == i ? "" : at + 1 == end ? " and " : ", ") + std::to_string(places[at].sector);
    }
    i = end;
  }
  return text;
}

std::string page_words(const Finding& finding) {
  const std::vector<double>& n = finding.numbers;
  // A finding with too few numbers reads as 0 there, instead of past the end of the list.
  const auto number = [&](std::size_t at) { return at < n.size() ? n[at] : 0.0; };
  const auto whole = [&](std::size_t at) { return std::to_string(std::lround(number(at))); };
  const auto status_text = [](int status) {
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02Xh", bios_status::meaning(static_cast<std::uint8_t>(status)),
                  status & 0xFF);
    return std::string(text);
  };
  char line[400];
  switch (finding.kind) {
    case FindingKind::not_opened: return finding.text;
    case FindingKind::blank:
      return "blank: no sector reads at all: the image holds no sectors, or the disk is not formatted";
    case FindingKind::read_broken_off: return "broken off: the read stopped before any sector was read";
    case FindingKind::head_one_only:
      return "head 1 only: only head 1 holds sectors: the image holds the other side of a disk";
    case FindingKind::other_sectors: {
      const long bytes = std::lround(number(0)), per_track = std::lround(number(1));
      // Finds the code whose size, 128 shifted left by it, holds the bytes: 256 gives 1, 512 gives
      // 2. It stops at 3, so anything above 1024 is shown as 3 too.
      int size_code = 0;
      while (size_code < 3 && (128L << size_code) < bytes) ++size_code;
      const bool two_hd = bytes == 256 && per_track > 16;
      return std::string(two_hd ? "2HD: " : "foreign geometry: ") +
             images::other_sectors_text(size_code, static_cast<int>(per_track));
    }
    case FindingKind::directory_unreadable: {
      std::snprintf(line, sizeof line,
                    "directory lost: other sectors read, but the directory's (cylinder 0, sectors 5 to 7) do not "
                    "(statuses %02Xh, %02Xh, %02Xh): another read of the disk may get them",
                    static_cast<int>(number(0)) & 0xFF, static_cast<int>(number(1)) & 0xFF,
                    static_cast<int>(number(2)) & 0xFF);
      return line;
    }
    case FindingKind::directory_sector_unread: {
      // Without a place, a default one stands in, since front() of an empty list is undefined.
      const SectorPlace at = finding.sectors.empty() ? SectorPlace{} : finding.sectors.front();
      return "directory sector " + std::to_string(at.sector) + " unread: the directory's sector " +
             std::to_string(at.sector) + " (cylinder 0) did not read (" + status_text(at.status) + "), so slots " +
             whole(0) + " to " + whole(1) +
             " are unknown: they may hold documents, or be empty. Read the floppy again for it, and --recover DIR "
             "DISK finds the text that no listed document reaches";
    }
    case FindingKind::foreign_signs: return "not a Rupo floppy, it seems: " + finding.text;
    case FindingKind::no_document: return "no document at all: a blank disk, or not a Rupo floppy";
    case FindingKind::no_code_table:
      return "converted without a code table (" + finding.text +
             " cannot be read): the codes it would replace stand as they are";
    case FindingKind::flux_of_2hd:
      std::snprintf(line, sizeof line,
                    "2HD: the flux's shortest interval is %.1f us, that of a 2HD disk (500 kbit/s); these floppies are "
                    "2DD (250 kbit/s, 4 us), so this is another kind of disk",
                    number(0));
      return line;
    case FindingKind::no_index:
      // The first number is the tracks without an index, the second the tracks that had timing at
      // all. When they are equal the pulse was never seen; 3 of 160 means it was lost now and
      // then.
      if (number(0) >= number(1)) {
        return "no index: no read of any track saw the index pulse; the drive's index sensor, or a capture made "
               "without the index, leaves the turns untimed";
      }
      return "no index on " + whole(0) + " of " + whole(1) + " tracks: the index pulse came and went";
    case FindingKind::speed_off:
      // 60000 ms in a minute divided by the turn gives the speed: 190 ms is shown as 316 rpm.
      std::snprintf(line, sizeof line,
                    "speed off: a turn takes %.1f ms (%.0f rpm), not 200 ms (300 rpm) nor 166.7 ms (360 rpm): the "
                    "drive's motor or belt needs looking at",
                    number(0), 60000 / number(0));
      return line;
    case FindingKind::clogging_head:
      // The eight numbers are pairs, good sectors and all sectors, quarter by quarter, in the
      // order clogging_along_the_read pushed them.
      return "a clogged head suspected: fewer and fewer sectors read well along the read (" + whole(0) + " of " +
             whole(1) + ", " + whole(2) + " of " + whole(3) + ", " + whole(4) + " of " + whole(5) + " and " + whole(6) +
             " of " + whole(7) +
             " by quarter), as when the drive's head clogs while it reads (a mouldy floppy); clean the head before "
             "the next floppy, and look at this one for mould";
    case FindingKind::read_cut_short:
      return "the read was cut short (" + finding.text + "): read the floppy again, and the read goes on";
    case FindingKind::sectors_to_read_again: {
      const std::size_t count = finding.sectors.size();
      return "another read is worth it: " + std::to_string(count) + (count == 1 ? " sector" : " sectors") +
             " of the documents did not read (" + places_text(finding.sectors) +
             "); read the floppy again (a board's read goes on from its capture) and give the reads together with "
             "--merge: each sector is taken from the read that got it";
    }
  }
  // Reached only by a kind without a case above; a new kind needs its case there to get words of
  // its own.
  return finding.text;
}

// Kinds without a shorter form here fall back to page_words, so a change to those sentences
// changes both places.
std::string index_words(const Finding& finding) {
  switch (finding.kind) {
    case FindingKind::not_opened:
    case FindingKind::foreign_signs: return finding.text;
    case FindingKind::directory_sector_unread: {
      const int sector = finding.sectors.empty() ? 0 : finding.sectors.front().sector;
      const auto slot = [&](std::size_t at) {
        return std::to_string(at < finding.numbers.size() ? std::lround(finding.numbers[at]) : 0L);
      };
      return "directory sector " + std::to_string(sector) + " unread: slots " + slot(0) + " to " + slot(1) + " unknown";
    }
    case FindingKind::read_cut_short: return "the read was cut short";
    default: return page_words(finding);
  }
}

// Both texts are built afresh from the findings, so calling it again does not double them. A
// clogging head goes to the notice with the page's name, and the other findings are joined in why,
// in their order.
void word_row(DiskRow& row) {
  row.why.clear();
  row.notice.clear();
  for (const Finding& finding : row.findings) {
    if (finding.kind == FindingKind::clogging_head)
      row.notice = row.page + ": " + page_words(finding);
    else
      row.why += (row.why.empty() ? "" : "; ") + index_words(finding);
  }
}

namespace {

// A new kind needs a row here, or finding_name gives nullptr for it and finding_kind_named cannot
// find it.
constexpr std::pair<FindingKind, const char*> finding_names[] = {
    {FindingKind::not_opened, "not_opened"},
    {FindingKind::blank, "blank"},
    {FindingKind::read_broken_off, "read_broken_off"},
    {FindingKind::head_one_only, "head_one_only"},
    {FindingKind::other_sectors, "other_sectors"},
    {FindingKind::directory_unreadable, "directory_unreadable"},
    {FindingKind::directory_sector_unread, "directory_sector_unread"},
    {FindingKind::foreign_signs, "foreign_signs"},
    {FindingKind::no_document, "no_document"},
    {FindingKind::no_code_table, "no_code_table"},
    {FindingKind::flux_of_2hd, "flux_of_2hd"},
    {FindingKind::no_index, "no_index"},
    {FindingKind::speed_off, "speed_off"},
    {FindingKind::clogging_head, "clogging_head"},
    {FindingKind::read_cut_short, "read_cut_short"},
    {FindingKind::sectors_to_read_again, "sectors_to_read_again"},
};

}  // namespace

const char* finding_name(FindingKind kind) {
  for (const auto& [named, name] : finding_names) {
    if (named == kind) return name;
  }
  return nullptr;
}

// The name must match exactly; for an unknown one kind is left as it was.
bool finding_kind_named(const std::string& name, FindingKind& kind) {
  for (const auto& [named, known] : finding_names) {
    if (name == known) {
      kind = named;
      return true;
    }
  }
  return false;
}

}  // namespace report
