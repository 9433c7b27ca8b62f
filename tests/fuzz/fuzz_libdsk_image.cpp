// Fuzz target: a whole file through the program's image opening (signature,
// LibDsk's drivers for ImageDisk, TeleDisk, LDBS, CPCEMU, CopyQM), then reads.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/disk_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/rupotxt-fuzz-image-XXXXXX";
    const int descriptor = mkstemp(name);
    if (descriptor >= 0) close(descriptor);
    return std::string(name);
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::string reason;
  std::string note;
  auto unit = platform::open_disk(path, reason, note);
  if (!unit) return 0;
  std::uint8_t buffer[1024];
  for (int cylinder = 0; cylinder < 80; cylinder += 1 + cylinder / 4) {
    for (int head = 0; head < 2; ++head) {
      for (int record = 0; record <= 17; record += 1) {
        unit->read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                           static_cast<std::uint8_t>(record), 1},
                          buffer);
      }
    }
  }
  return 0;
}
