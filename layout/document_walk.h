#pragma once
#include <cstdint>

#include "convert/text_run.h"
#include "disk/disk_access.h"
#include "platform/files.h"

namespace layout {

inline constexpr int sectors_per_track = 16;
inline constexpr int last_cylinder = 76;
// More empty runs in a row than this is the document's end mark.
inline constexpr int end_mark_runs = 256;

struct WalkPosition {
  int cylinder;
  int sector;
};

// The start position W counts the sectors of head 0 from cylinder 0, sector 5.
WalkPosition decode_start(std::uint8_t high, std::uint8_t low);

// True for a start on the directory itself, which is where empty entries point (W = 0).
bool starts_on_directory(const WalkPosition& start);

// What the walk does at a sector that does not read. The dialogue stops
// there, as the system always has; the batch face goes on past it, with a
// marker line in its place, or with the bytes the disk still gave for it.
enum class DamagePolicy { stop, mark, salvage };

// The words of a marker line, after the two geta marks and a blank: for a sector that did not read, and for one
// converted as it read.
inline constexpr const char* unreadable_marker = "unreadable sector";
inline constexpr const char* salvaged_marker = "damaged sector, converted as read (it may hold errors)";

// The walk position of the longest walk there is: from the directory's first sector to the end of cylinder 76,
// and one track more for a start above it.
inline constexpr int most_walked_sectors = (last_cylinder + 2) * sectors_per_track;

struct DamagedSector {
  int cylinder;
  int sector;
  int status;
};

// What the walk met, for whoever reports on it.
struct WalkReport {
  int sectors_read = 0;
  int lines_written = 0;
  bool read_failed = false;  // the first sector that did not read:
  int failed_cylinder = 0;
  int failed_sector = 0;
  int failed_status = 0;
  int sectors_marked = 0;    // unreadable sectors the walk went past
  int sectors_salvaged = 0;  // damaged sectors converted as the disk gave them
  WalkPosition start = {0, 0};
  WalkPosition visited[most_walked_sectors] = {};  // every sector the walk asked for, in order
  int visited_count = 0;
  DamagedSector damaged[most_walked_sectors] = {};  // every one of them that did not read, in order
  int damaged_count = 0;
};

class DocumentWalk {
 public:
  DocumentWalk(disk::DiskAccess& disk, convert::RunConverter& converter) : disk_(disk), converter_(converter) {}

  // Copies document n into the output file; 1 when a read failed, 0 otherwise.
  int convert_document(platform::TextWriter& output, int document, DamagePolicy damage = DamagePolicy::stop);

  // The same walk from a position of the walk's own order, for text that no directory entry reaches any more.
  int convert_from(platform::TextWriter& output, WalkPosition start, DamagePolicy damage);

  // Reads document n's start position again from the directory; 1 when that read failed.
  int read_start(int document, WalkPosition& start);

  const WalkReport& last_report() const { return report_; }

 private:
  int read(int cylinder, int sector);
  // The line that stands in the file for a sector that did not read (or that was read as it is).
  void write_marker(platform::TextWriter& output, const WalkPosition& at, int status, bool salvaged);

  disk::DiskAccess& disk_;
  convert::RunConverter& converter_;
  WalkReport report_;
};

}  // namespace layout
