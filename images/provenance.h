#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where a floppy's sectors came from, for the record an export keeps beside the files it makes.
namespace images {

// A file (or a device) that sectors were read from.
struct SourceFile {
  std::string path;  // as given
  std::uint64_t size = 0;
  std::string sha256;  // lowercase hex; empty where nothing was read whole as a file (a drive, a board's read)
  std::string format;  // the format's name, as the format table has it
};

struct Provenance {
  SourceFile source;
  std::vector<SourceFile> reads;    // for several reads of one floppy: each of them
  std::vector<SourceFile> kept;     // for a floppy read now: the files the read was kept in
  std::vector<SourceFile> earlier;  // and the captures of earlier reads of it that the read went on from
  // What tells one floppy's source from another's: its bytes' hash, else what it is (a board's capture by its
  // name, a drive by its path).
  std::string identity() const;
};

}  // namespace images
