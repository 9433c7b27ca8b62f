// Fuzz target: a whole D88 file, opened and read at every address a walk can ask for.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "images/d88_image.h"

// Refused input ends the run early; otherwise the statuses read are ignored, as only a crash or
// hang counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string reason;
  auto image = images::D88Image::open(std::vector<std::uint8_t>(data, data + size), reason);
  if (!image) return 0;
  // Room for the largest sector asked for: size code 3 is 128 << 3 = 1024 bytes.
  std::vector<std::uint8_t> buffer(1024);
  // Steps widen to save time: 0 to 8 singly, then 10, 12, and at the end 64, 73, 83.
  for (int cylinder = 0; cylinder < 86; cylinder += 1 + cylinder / 8) {
    for (int head = 0; head < 3; ++head) {
      for (int record = 0; record <= 17; ++record) {
        for (int size_code = 0; size_code <= 3; ++size_code) {
          image->read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                              static_cast<std::uint8_t>(record), static_cast<std::uint8_t>(size_code)},
                             buffer.data());
        }
      }
    }
  }
  return 0;
}
