/*
 * Recognises an 86F image by its leading signature and refuses it, telling the user which formats
 * to convert it to.
 */
#include "images/bytes.h"
#include "images/flux/flux_images.h"

namespace images::flux {

Claim identify_86f(const std::vector<std::uint8_t>& file, std::string& reason) {
  if (!starts_with(file, "86BF")) return Claim::not_mine;
  reason =
      "an 86Box 86F image, which this program does not read: convert it to HFE or ImageDisk, or read the "
      "floppy again";
  return Claim::refused;
}

}  // namespace images::flux
