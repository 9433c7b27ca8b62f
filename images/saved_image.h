#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "images/floppy_unit.h"
#include "images/sector_image.h"

// A sector image of any floppy the program reads (flux, a board, a merged
// set, an emulator image): what the disk BIOS reads of its 256-byte sectors,
// kept in a file of a format that other tools read too.
namespace images {

enum class SavedFormat { raw, imd, d88, none };

// The format a file name's ending asks for: .img .ima raw, .imd ImageDisk, .d88 .d77 .d98 .88d D88.
SavedFormat saved_format_of(const std::string& file_name);

// Every sector of 256 bytes, 1 to 16, of every track the floppy has, as it reads.
struct ReadDisk {
  SectorImage sectors;
  int cylinders = 0;  // the tracks that hold any sector: cylinders 0 to cylinders - 1
  int heads = 1;
};
ReadDisk read_whole_disk(FloppyUnit& floppy);

struct SavedImage {
  std::vector<std::uint8_t> bytes;
  int not_read_well = 0;  // the sectors of the tracks the file holds that it holds as not read well
  int cut_cylinders = 0;  // a raw image: the cylinders past 80 it could not hold
};

// The file of the disk in that format. A raw image holds no status: a sector that does not read well (lost, or
// damaged with its bytes) becomes the lost sector's filler (raw_image.h), which reads back as nothing kept; it has
// 77 or 80 cylinders. ImageDisk keeps data errors, deleted marks and missing data as records of their own and
// leaves out IDs that are not there; D88 keeps each sector's status byte. In any of them, a sector of a track the
// file holds that is not on the floppy counts as not read well.
SavedImage saved_image(const ReadDisk& disk, SavedFormat format, const std::string& comment);

}  // namespace images
