#include <cstring>

#include "images/pc98_images.h"

namespace images {

Claim identify_dim(const std::vector<std::uint8_t>& file, std::string& reason) {
  if (file.size() >= 0xB6 && std::memcmp(file.data() + 0xAB, "DIFC HEADER", 11) == 0) {
    reason = "a DIM image, which holds only 2HD disks: this program reads 2DD floppies of 16 sectors of 256 bytes";
    return Claim::refused;
  }
  return Claim::not_mine;
}

}  // namespace images
