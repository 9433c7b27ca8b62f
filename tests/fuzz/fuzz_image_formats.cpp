// Fuzz target: the format identification in front of every reader. Every row
// answers for any bytes; the rows read here open what they claim and read it.
// LibDsk's rows are only asked, never opened: their reading is the
// libdsk_image target's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/cfi_image.h"
#include "images/compressed_image.h"
#include "tests/fuzz/format_row.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (const images::ImageFormat& format : images::image_formats()) {
    if (format.open == nullptr) continue;
    fuzzing::fuzz_format_row(format.name, data, size);
  }
  std::vector<std::uint8_t> unpacked;
  std::string reason;
  if (images::gunzip(file, unpacked, 1024 * 1024, reason) && unpacked.size() > 1024 * 1024) std::abort();
  if (images::unpack_cfi(file, unpacked) && unpacked.size() % (16 * 256) != 0) std::abort();
  return 0;
}
