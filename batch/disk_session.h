#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_parts.h"
#include "driver/program.h"
#include "encoding/console_sink.h"
#include "images/disk_opener.h"
#include "images/unit_disk_bios.h"
#include "report/report_facts.h"

namespace batch {

struct StreamText;

// One disk in the unit while a face works on it: its read, its directory, what its sectors say of it when the
// directory does not read (the diagnosis), and whose walk crosses each sector (the grid). A face opens a disk
// through it and asks it what the disk is; the next disk of a box is read ahead from here.
class DiskSession {
 public:
  // Lines of the face's report, on standard error.
  using Report = std::function<void(const std::string& line)>;
  DiskSession(driver::Program& program, images::UnitDiskBios& bios, images::DiskOpener& disks, Report report)
      : program_(program), bios_(bios), disks_(disks), report_(std::move(report)) {}

  // The system that reads the disk in the unit: its directory, its walks, its conversion.
  driver::Program& program() { return program_; }
  // A line of the face's report.
  void report(const std::string& line) { report_(line); }

  // Opens the disk into unit 0, saying on said why it cannot be (kept in not_read) or what the user should know.
  bool insert(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy, const StreamText& err,
              encoding::ConsoleSink& said);
  // The status of a disk insert refused: another machine's disk is not a Rupo floppy, whatever image holds it.
  int not_inserted() const;
  // A floppy made of the disks already read (the reads merged) in the unit, as a disk inserted is.
  void put_in_unit(images::FloppyUnit* floppy) {
    bios_.attach(0, floppy);
    in_unit = floppy;
  }
  // The disk in the unit gone (its face is done with it, or it went with an unwinding): no unit points to it.
  void forget() {
    bios_.attach(0, nullptr);
    in_unit = nullptr;
  }

  // Loads the names of the disk just inserted; says so when its directory cannot be read, and what the
  // disk appears to hold instead.
  bool read_directory(const std::string& disk, const StreamText& err);
  // A directory that does not read: a damaged disk, or for a floppy read in a drive, one that could not be opened
  // (or a read that the board broke off before it).
  int directory_failure(const images::FloppyUnit& floppy);
  // Whether the floppy's read in a drive was broken off by the board before any of its sectors was read.
  bool read_broken_off(const images::FloppyUnit& floppy);
  // The status of a face's work on a disk, with its read cut short said over a success or damage.
  static int with_read_cut_short(int status, const images::FloppyUnit& floppy);

  // Why a directory that does not read does not: what the disk holds instead, or the directory's sectors alone lost.
  report::Finding directory_finding();
  // The same, as the terminal says it; kept as the last disk's finding for its page.
  std::string diagnosis();
  // Says that the disk's directory cannot be read, and why.
  void say_directory_not_read(const std::string& disk, const StreamText& err);
  // What says that a disk whose directory reads is not a Rupo floppy all the same (another geometry, names
  // that are no text, starts past the last cylinder, no document at all); empty for a Rupo floppy, worn or not.
  std::string foreign_signs();
  static constexpr const char* every_slot_empty = "every slot of its directory is empty";
  // How the diagnosis of a Rupo floppy whose directory alone is damaged begins.
  static constexpr const char* directory_damaged_only = "other sectors read, but the directory's do not (statuses ";

  // An entry with no name that starts on the directory itself: what an empty slot holds.
  bool is_empty_slot(int document) { return batch::is_empty_slot(program_.directory, program_.walk, document); }
  // Marks the sectors that the walks of the directory's documents cross.
  void mark_walked_sectors(int (&owner)[layout::last_cylinder + 1][layout::sectors_per_track],
                           SectorDocuments* crossing = nullptr) {
    batch::mark_walked_sectors(program_.directory, program_.walk, owner, crossing);
  }
  // For a sector of head 0 rebuilt from its damaged copies, what from; no copies for any other.
  images::Rebuilt rebuilt(int cylinder, int sector) const {
    return in_unit == nullptr
               ? images::Rebuilt{}
               : in_unit->rebuilt({static_cast<std::uint8_t>(cylinder), 0, static_cast<std::uint8_t>(sector), 1});
  }
  // The sectors of the last walk that were rebuilt from their damaged copies: how many, and each as JSON (its
  // place, copies and bits in doubt).
  int rebuilt_in_walk(const layout::WalkReport& walk) const;
  std::vector<std::string> rebuilt_sectors_json(const layout::WalkReport& walk) const;

  images::FloppyUnit* in_unit = nullptr;  // the disk in the unit, while its face works on it
  std::string read_ahead;                 // the disk a face opens after the one it inserts, when there is one
  bool follow_nothing = false;            // every sector is needed (recovering text that no walk reaches)
  std::string not_read;                   // why the last disk could not be opened, or its directory read
  std::string foreign;                    // the last disk's foreign_signs()
  bool partial_directory = false;         // the last directory read lacks the entries of a sector that did not read
  report::Finding last_directory_finding;
  // The directory's sectors that did not read when the others did, each hiding its slots.
  std::vector<report::SectorPlace> unread_directory_sectors;

 private:
  // The entries of the directory's sectors that read, when one or two do not: said, with the documents lost.
  bool read_partial_directory(const std::string& disk, const StreamText& err);
  // What one track of the disk holds, by size code, of the sectors whose read status counts.
  struct TrackCensus {
    static constexpr int highest_record = 36;  // a 2.88 MB disk's
    static constexpr int size_codes = 4;       // 128 to 1024 bytes
    int of_size[size_codes] = {};
    int own = 0;               // sectors 1 to 16 of 256 bytes
    int other_numbers = 0;     // sectors of 256 bytes numbered otherwise
    int last_other_size = -1;  // the size code of the last sector of another size, by number
  };
  TrackCensus census(int cylinder, int head, bool (*counts)(int status));

  driver::Program& program_;
  images::UnitDiskBios& bios_;
  images::DiskOpener& disks_;
  Report report_;
};

}  // namespace batch
