// Fuzz target: the format identification in front of every reader. Every row
// answers for any bytes; the rows read here (packed, D88, CFI, raw) open what
// they claim and read it. LibDsk's rows are only asked, never opened: their
// reading is the libdsk_image target's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cfi_image.h"
#include "platform/compressed_image.h"
#include "platform/image_formats.h"

namespace {

bool read_here(const char* format) {
  for (const char* ours : {"D88", "CFI", "raw sectors"}) {
    if (std::strcmp(format, ours) == 0) return true;
  }
  return false;
}

void read_through(platform::FloppyUnit& unit) {
  std::uint8_t buffer[1024];
  for (int cylinder = 0; cylinder < 90; cylinder += 1 + cylinder / 8) {
    for (int head = 0; head < 2; ++head) {
      for (int record = 0; record <= 17; ++record) {
        for (std::uint8_t size_code : {0, 1, 2}) {
          unit.read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                            static_cast<std::uint8_t>(record), size_code},
                           buffer);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (const platform::ImageFormat& format : platform::image_formats()) {
    std::string reason;
    const platform::Claim claim = format.identify(file, reason);
    if (claim == platform::Claim::damaged && reason.empty()) std::abort();  // a refusal always says why
    if (claim != platform::Claim::mine || !read_here(format.name)) continue;
    std::string note;
    if (auto unit = format.open(file, reason, note)) read_through(*unit);
  }
  std::vector<std::uint8_t> unpacked;
  std::string reason;
  if (platform::gunzip(file, unpacked, 1024 * 1024, reason) && unpacked.size() > 1024 * 1024) std::abort();
  if (platform::unpack_cfi(file, unpacked) && unpacked.size() % (16 * 256) != 0) std::abort();
  return 0;
}
