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

// What the walk met, for whoever reports on it.
struct WalkReport {
  int sectors_read = 0;
  int lines_written = 0;
  bool read_failed = false;
  int failed_cylinder = 0;
  int failed_sector = 0;
  int failed_status = 0;
  WalkPosition start = {0, 0};
};

class DocumentWalk {
 public:
  DocumentWalk(disk::DiskAccess& disk, convert::RunConverter& converter)
      : disk_(disk), converter_(converter) {}

  // Copies document n into the output file; 1 when a read failed, 0 otherwise.
  int convert_document(platform::TextWriter& output, int document);

  // Reads document n's start position again from the directory; 1 when that read failed.
  int read_start(int document, WalkPosition& start);

  const WalkReport& last_report() const { return report_; }

 private:
  int read(int cylinder, int sector);

  disk::DiskAccess& disk_;
  convert::RunConverter& converter_;
  WalkReport report_;
};

}  // namespace layout
