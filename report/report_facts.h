#pragma once
#include <string>
#include <vector>

#include "images/track_flux.h"

// The rescue report: what was read of each disk, as pages a person opens in a browser.
namespace report {

inline constexpr int cylinders = 77;  // the cylinders a document can reach
inline constexpr int sectors = 16;

// How a sector of head 0 read, as the grid colours it. Its letter is the one --map prints.
enum class SectorState : char {
  in_document = 'D',  // read well, and a document's walk crosses it
  unused = '.',       // read well, in no document
  rebuilt = '*',      // no read of it was good: rebuilt from its damaged copies, consistent with its CRC
  damaged = '?',      // damaged, its bytes kept (--salvage converts them)
  lost = '#',         // damaged or missing, nothing kept
  not_read = ' ',     // never read: not in the capture
};
SectorState state_of_letter(char letter);  // lost for a letter of no state
// The one classification of a sector read, for --map, its JSON and the report alike: by its read's status,
// whether it was rebuilt from its damaged copies, and whether a document's walk crosses it.
SectorState state_of_read(int status, bool rebuilt, bool in_a_document);

struct SectorFacts {
  SectorState state = SectorState::not_read;
  int status = 0;         // the disk BIOS status of its read
  int document = 0;       // 1 to 21, whose walk crosses it; 0 for none
  int copies = 0;         // for a rebuilt sector: the damaged copies it was rebuilt from
  int bits_in_doubt = 0;  // and the bits of it that their vote left in doubt
  std::string reads;      // for several reads of one floppy: those that read it well
};

// The 77 x 16 sectors of one read, or of several merged.
struct SectorGrid {
  std::string title;
  SectorFacts at[cylinders][sectors];
  // The letters of the states, cylinder by cylinder (77 x 16): what the index keeps of a disk.
  std::string letters() const;
  int count(SectorState state) const;
  // Of the sectors read at all, the share read well (rebuilt ones too); -1 when none was read.
  double share_read_well() const;
};

// The lines of a document around one of its marker lines, numbered as in the file (from 1).
struct Excerpt {
  int first_line = 1;
  std::vector<std::string> lines;  // UTF-8
  std::vector<bool> marker;        // per line: a marker line, which stands for a sector that did not read
};

struct DocumentFacts {
  int number = 0;
  std::string name;  // UTF-8
  long lines = 0;
  long bytes = 0;   // of the file as exported
  int sectors = 0;  // that its walk crosses
  int damaged_sectors = 0;
  int lost_sectors = 0;  // of the damaged ones, those of which nothing is kept
  int rebuilt_sectors = 0;
  std::string damage;  // "damaged at cylinder 3 sector 4 (CRC error, B0h)"; empty for a whole document
  std::vector<Excerpt> excerpts;
  bool whole() const { return damage.empty(); }
};

enum class DiskState { whole, damaged, not_rupo, not_read };
const char* state_name(DiskState state);  // "whole", "damaged", "not a Rupo floppy", "not read"

// What a read tells of the disk and of the drive, as facts: the page, the index and the terminal each word it.
enum class FindingKind {
  not_opened,               // text: why the disk did not open
  blank,                    // no sector reads at all
  read_broken_off,          // the read stopped before any sector was read
  head_one_only,            // only head 1 holds sectors: the other side of a disk
  other_sectors,            // numbers: the bytes of a sector, the sectors of a track; a 2HD disk when 256 and > 16
  directory_unreadable,     // numbers: the statuses of the directory's sectors 5, 6 and 7
  directory_sector_unread,  // numbers: the first and last slot it hides; sectors: the directory's sector
  foreign_signs,            // text: what says the disk is another machine's
  no_document,              // every slot of the directory empty
  no_code_table,            // text: the table that did not read
  flux_of_2hd,              // numbers: the flux's shortest interval, in us
  no_index,                 // numbers: the tracks without an index pulse, the tracks timed
  speed_off,                // numbers: a turn's time in ms
  clogging_head,            // numbers: the share read well of each quarter of the read
  read_cut_short,           // text: how the read was cut short
  sectors_to_read_again,    // sectors: those of the documents that did not read
};

struct SectorPlace {
  int cylinder = 0;
  int sector = 1;  // 1 to 16
  int status = 0;  // the disk BIOS status of its read
};

struct Finding {
  FindingKind kind = FindingKind::blank;
  std::vector<double> numbers;
  std::vector<SectorPlace> sectors;
  std::string text;
  // For the disk's kind: a disk that holds no Rupo floppy's sectors, or a Rupo floppy whose directory alone is lost.
  bool another_kind_of_disk() const;
  bool directory_alone_lost() const { return kind == FindingKind::directory_unreadable; }
};

// One row of the index: what stays of a disk once its page is written, kept for later runs into the same folder.
struct DiskRow {
  std::string page;      // the page's file name without ".html"
  std::string source;    // what was read, as named
  std::string identity;  // tells this source from another of the same name
  DiskState state = DiskState::not_read;
  // What the index says of the disk, as facts: why it was not read, what says it is another machine's, the slots
  // of the directory unknown, a read cut short, a head that clogged along the read.
  std::vector<Finding> findings;
  // The same in the index's words (an index of an earlier version has these words alone).
  std::string why;  // what the state needs said: why not read, what says another machine's disk
  struct Document {
    int number = 0;
    std::string name;
    bool whole = true;
  };
  std::vector<Document> documents;
  std::string notice;   // what a person should act on before the next floppy; empty for nothing
  std::string letters;  // SectorGrid::letters(); empty when nothing was read
  double share_read_well = -1;
};

// For a read that went on from earlier captures, or several reads merged: the reads the disk's own grid is of
// together, each sector as its best read gave it.
struct GridSources {
  std::vector<std::string> reads;  // in the order read; empty for a single read
  std::string holds_all;           // the file of their sectors together, to give --merge with a later read; empty:
                                   // the reads themselves
};

// Everything a disk's page shows.
struct DiskFacts {
  DiskRow row;
  std::string format;                   // of the source, as the format table names it
  std::vector<SectorGrid> grids;        // the disk's own first; for several reads, one per read after it
  std::vector<images::TrackFlux> flux;  // for a disk read from its flux, in the order read
  GridSources captures;
  std::vector<DocumentFacts> documents;
  std::vector<Finding> findings;  // what the read tells of the disk and the drive
};

}  // namespace report
