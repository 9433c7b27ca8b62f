/*
 * Lays out a SectorImage as an ImageDisk file in memory: the text header, then one block per
 * track. Two passes run over each track, the first picking the record numbers that belong to it,
 * the second writing a data record for each in that same order. The sector count and the numbering
 * map precede the data, so the choice has to be finished before any record is written.
 */
#include "images/imd_writer.h"

#include <algorithm>

#include "images/floppy_geometry.h"
#include "platform/bios_status.h"

namespace images {
namespace {

constexpr std::uint8_t mode_mfm_250_kbps = 5;
constexpr std::uint8_t size_256_bytes = 1;
constexpr std::uint8_t unavailable = 0;
constexpr std::uint8_t normal_record = 1;
constexpr std::uint8_t deleted_record = 3;
constexpr std::uint8_t data_error_record = 5;

}  // namespace

std::vector<std::uint8_t> imd_file(const SectorImage& floppy, int cylinders, int heads, const std::string& date,
                                   const std::string& comment, bool every_track) {
  const std::string header = "IMD 1.18: " + date + "\r\n" + comment;
  std::vector<std::uint8_t> file(header.begin(), header.end());
  file.push_back(0x1A);
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int head = 0; head < heads; ++head) {
      std::vector<int> records;
      bool any_put = false;
      for (int record = 1; record <= geometry::sectors_per_track; ++record) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        const bool put = floppy.get(cylinder, head, record, status, bytes);
        any_put = any_put || put;
        if (put && status == bios_status::no_data) continue;  // its ID is not on the track
        records.push_back(record);
      }
      // A track whose sectors were all put as no_data still counts as put, so it is written with a
      // sector count of 0.
      if (!any_put && !every_track) continue;
      // The head byte has neither map bit set, so a reader takes each sector's cylinder and head
      // from this header.
      file.insert(file.end(), {mode_mfm_250_kbps, static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                               static_cast<std::uint8_t>(records.size()), size_256_bytes});
      for (int record : records) file.push_back(static_cast<std::uint8_t>(record));
      for (int record : records) {
        std::uint8_t status = 0;
        const std::uint8_t* bytes = nullptr;
        std::uint8_t type = unavailable;
        if (floppy.get(cylinder, head, record, status, bytes)) {
          if (status == bios_status::normal_end) type = normal_record;
          if (status == bios_status::deleted_data) type = deleted_record;
          // Bytes that came with a CRC error are kept: they may be nearly right.
          if (status == bios_status::data_crc_error) type = data_error_record;
        }
        file.push_back(type);
        if (type == unavailable) continue;
        if (std::all_of(bytes, bytes + geometry::sector_bytes, [&](std::uint8_t b) { return b == bytes[0]; })) {
          // Even types stand for a single repeated byte: 1 becomes 2, 3 becomes 4, 5 becomes 6.
          file.back() = static_cast<std::uint8_t>(type + 1);  // compressed: the one byte
          file.push_back(bytes[0]);
        } else {
          file.insert(file.end(), bytes, bytes + geometry::sector_bytes);
        }
      }
    }
  }
  return file;
}

}  // namespace images
