#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "images/sector_image.h"

namespace images {

// The sectors read of a floppy as an ImageDisk file, which keeps what a
// read found: every track of the cylinders and heads given, 16 sectors of
// 256 bytes in MFM at 250 kbps; a sector that read well as a normal record
// (compressed when all its bytes are one), a data error as a data-error
// record with the bytes read, a deleted mark as a deleted record, and a
// sector not read at all as unavailable, and an ID that is not on the track
// (C0h) left out of it. Header: "IMD 1.18: " the date, then the comment,
// ended by 1Ah. Without every_track, a track with no sector put is left out.
std::vector<std::uint8_t> imd_file(const SectorImage& floppy, int cylinders, int heads, const std::string& date,
                                   const std::string& comment, bool every_track = true);

}  // namespace images
