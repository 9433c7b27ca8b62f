// Fuzz target: a raw sector image of any size.
#include <cstdint>
#include <string>
#include <vector>

#include "images/raw_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Whole tracks are needed; the fuzzer's short inputs stand for their first bytes, the rest zero.
  std::vector<std::uint8_t> file(data, data + size);
  if (!file.empty() && file[0] % 2 == 0) file.resize((file.size() + 4095) / 4096 * 4096, 0);
  std::string reason;
  auto image = images::RawImage::open(std::move(file), reason);
  if (!image) return 0;
  std::uint8_t buffer[1024];
  for (int cylinder = 0; cylinder < 90; cylinder += 3) {
    for (int head = 0; head < 3; ++head) {
      for (int record = 0; record <= 17; ++record) {
        image->read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                            static_cast<std::uint8_t>(record), 1},
                           buffer);
      }
    }
  }
  return 0;
}
