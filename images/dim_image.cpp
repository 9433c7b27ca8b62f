/*
 * Recognises a DIM image by its signature, only to refuse it with a reason.
 */
#include <cstring>

#include "images/floppy_geometry.h"
#include "images/pc98_images.h"

namespace images {

Claim identify_dim(const std::vector<std::uint8_t>& file, std::string& reason) {
  // The size test covers the compare's last byte: 0xAB + 11 = 0xB6.
  if (file.size() >= 0xB6 && std::memcmp(file.data() + 0xAB, "DIFC HEADER", 11) == 0) {
    reason = std::string("a DIM image, which holds only 2HD disks") + geometry::other_geometry;
    return Claim::refused;
  }
  return Claim::not_mine;
}

}  // namespace images
