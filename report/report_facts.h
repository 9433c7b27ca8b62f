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
  int rebuilt_sectors = 0;
  std::string damage;  // "damaged at cylinder 3 sector 4 (CRC error, B0h)"; empty for a whole document
  std::vector<Excerpt> excerpts;
  bool whole() const { return damage.empty(); }
};

enum class DiskState { whole, damaged, not_rupo, not_read };
const char* state_name(DiskState state);  // "whole", "damaged", "not a Rupo floppy", "not read"

// One row of the index: what stays of a disk once its page is written, kept for later runs into the same folder.
struct DiskRow {
  std::string page;      // the page's file name without ".html"
  std::string source;    // what was read, as named
  std::string identity;  // tells this source from another of the same name
  DiskState state = DiskState::not_read;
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

// Everything a disk's page shows.
struct DiskFacts {
  DiskRow row;
  std::string format;                   // of the source, as the format table names it
  std::vector<SectorGrid> grids;        // the disk's own first; for several reads, one per read after it
  std::vector<images::TrackFlux> flux;  // for a disk read from its flux, in the order read
  std::vector<DocumentFacts> documents;
  std::vector<std::string> diagnosis;  // what the read tells of the disk and the drive, a sentence each
};

}  // namespace report
