#pragma once
// Fuzz targets of one image reader: its row of the format table identifies
// the bytes, opens what it claims, and every sector is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/image_formats.h"

namespace fuzzing {

inline void read_through(images::FloppyUnit& unit) {
  std::uint8_t buffer[1024];
  for (int cylinder = 0; cylinder < 90; ++cylinder) {
    for (int head = 0; head < 2; ++head) {
      for (int record = 0; record <= 27; ++record) {
        for (std::uint8_t size_code : {0, 1, 3}) {
          unit.read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                            static_cast<std::uint8_t>(record), size_code},
                           buffer);
        }
      }
    }
  }
}

inline int fuzz_format_row(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (const images::ImageFormat& format : images::image_formats()) {
    if (std::strcmp(format.name, name) != 0) continue;
    std::string reason;
    const images::Claim claim = format.identify(file, reason);
    if (claim == images::Claim::damaged && reason.empty()) std::abort();
    if (claim != images::Claim::mine) return 0;
    if (format.open == nullptr) return 0;
    std::string note;
    if (auto unit = format.open(file, images::ImageReaders{}, reason, note)) read_through(*unit);
    return 0;
  }
  std::abort();  // no such row
}

}  // namespace fuzzing
