#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "images/format_row.h"

namespace images {

// FDI, the image of the Anex86 PC-98 emulator: a header, then the sectors as
// they lie, cylinder by cylinder, side by side. All fields little-endian:
//   00-03  0
//   04-07  FDD type (10h or 70h: 2DD; 90h: 2HD; 30h: 2HD 1.44 MB)
//   08-0B  header size (usually 4096)
//   0C-0F  data size
//   10-13  bytes per sector
//   14-17  sectors per track
//   18-1B  surfaces (heads)
//   1C-1F  cylinders
// A file is FDI when the header's sizes add up to the file's exactly.
Claim identify_fdi(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_fdi(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                     std::string& note);

}  // namespace images
