#pragma once
// Fuzz targets of one image reader: its row of the format table identifies
// the bytes, opens what it claims, and every sector is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "images/image_formats.h"
#include "images/sector_image.h"
#include "images/work_meter.h"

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

// The work a reader may do for the bytes it read: 64 units for each, beyond what a whole floppy's sectors take
// (each sector of every track of a drive that holds the most, and those of other sizes a floppy keeps).
inline std::uint64_t most_work(std::uint64_t bytes_read) {
  constexpr std::uint64_t whole_floppy = images::SectorImage::max_cylinders * images::SectorImage::heads *
                                             images::SectorImage::records * (1 + images::SectorImage::sector_bytes) +
                                         images::SectorImage::most_other_sectors * (1 + 1024);
  return 64 * bytes_read + whole_floppy;
}

inline int fuzz_format_row(const char* name, const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  for (const images::ImageFormat& format : images::image_formats()) {
    if (std::strcmp(format.name, name) != 0) continue;
    std::string reason;
    const images::Claim claim = format.identify(file, reason);
    if ((claim == images::Claim::damaged || claim == images::Claim::refused) && reason.empty()) std::abort();
    if (claim != images::Claim::mine) return 0;
    if (format.open == nullptr) return 0;
    std::string note;
    images::WorkMeter meter;
    if (auto unit = format.open(file, images::ImageReaders{&meter}, reason, note)) read_through(*unit);
    if (meter.visited + meter.bytes_made > most_work(size + meter.bytes_unpacked)) std::abort();
    return 0;
  }
  std::abort();  // no such row
}

}  // namespace fuzzing
