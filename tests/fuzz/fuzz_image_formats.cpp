// Fuzz target: the format identification in front of every reader. Every row
// answers for any bytes; the rows read here (packed, D88, CFI, raw) open what
// they claim and read it. LibDsk's rows are only asked, never opened: their
// reading is the libdsk_image target's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/cfi_image.h"
#include "images/compressed_image.h"
#include "images/image_formats.h"

namespace {

bool read_here(const char* format) {
  for (const char* ours : {"D88", "CFI", "raw sectors"}) {
    if (std::strcmp(format, ours) == 0) return true;
  }
  return false;
}

void read_through(images::FloppyUnit& unit) {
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

// LibDsk's rows are never opened here.
struct NoLibDsk final : images::LibDskReader {
  std::unique_ptr<images::SectorImage> read(const std::vector<std::uint8_t>&, const char*, std::string&) override {
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (const images::ImageFormat& format : images::image_formats()) {
    std::string reason;
    const images::Claim claim = format.identify(file, reason);
    if (claim == images::Claim::damaged && reason.empty()) std::abort();  // a refusal always says why
    if (claim != images::Claim::mine || !read_here(format.name)) continue;
    std::string note;
    NoLibDsk libdsk;
    if (auto unit = format.open(file, images::ImageReaders{libdsk}, reason, note)) read_through(*unit);
  }
  std::vector<std::uint8_t> unpacked;
  std::string reason;
  if (images::gunzip(file, unpacked, 1024 * 1024, reason) && unpacked.size() > 1024 * 1024) std::abort();
  if (images::unpack_cfi(file, unpacked) && unpacked.size() % (16 * 256) != 0) std::abort();
  return 0;
}
