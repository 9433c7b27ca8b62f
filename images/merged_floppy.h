#pragma once
#include <memory>
#include <string>
#include <vector>

#include "images/disk_opener.h"
#include "images/floppy_unit.h"

namespace images {

// Several reads of one floppy (images in any formats) as one: per sector the
// good copy; where good copies differ, the one more reads agree on (a
// conflict, said), and where no copy has more reads than another, a data
// error (the sector is in doubt, said with the reads); where no read is
// good, the first read's status with the bytes of a read that kept any. Reads whose directories differ are not of
// the same floppy and are refused. The note says what came from which read. Without rebuild, a copy that a read
// rebuilt from its damaged copies is not a good one.
std::unique_ptr<FloppyUnit> merge_reads(std::vector<std::unique_ptr<FloppyUnit>> reads,
                                        const std::vector<std::string>& names, std::string& reason, std::string& note,
                                        bool rebuild = true);

// The reads opened, as one floppy that says where it came from: merge_reads, and each read's source.
std::unique_ptr<FloppyUnit> merge_sourced_reads(std::vector<std::unique_ptr<FloppyUnit>> reads,
                                                const std::vector<std::string>& names, std::string& reason,
                                                std::string& note, bool rebuild = true);

// Opens the reads named on the command line, all of them, as one floppy,
// whatever single name it is asked for.
class MergingOpener final : public DiskOpener {
 public:
  MergingOpener(DiskOpener& each, std::vector<std::string> reads, bool rebuild = true)
      : each_(each), reads_(std::move(reads)), rebuild_(rebuild) {}
  std::unique_ptr<FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override;

 private:
  DiskOpener& each_;
  std::vector<std::string> reads_;
  bool rebuild_;
};

}  // namespace images
