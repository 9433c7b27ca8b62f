/*
 * Claims an FDI file when its header's geometry, data size and file size agree, and hands the
 * sectors to RawImage. Both entry points parse the header through read_header; a consistent image
 * with another sector size is refused with a reason.
 */
#include "images/fdi_image.h"

#include "images/bytes.h"
#include "images/floppy_geometry.h"
#include "images/raw_image.h"

namespace images {
namespace {

struct FdiHeader {
  std::uint32_t header_bytes, data_bytes, sector_bytes, sectors, surfaces, cylinders;
};

constexpr std::size_t fdi_header_fields = 32;

bool read_header(const std::vector<std::uint8_t>& file, FdiHeader& header) {
  if (file.size() < fdi_header_fields || get_u32le(file.data()) != 0) return false;
  header = {get_u32le(file.data() + 0x08), get_u32le(file.data() + 0x0C), get_u32le(file.data() + 0x10),
            get_u32le(file.data() + 0x14), get_u32le(file.data() + 0x18), get_u32le(file.data() + 0x1C)};
  // Zero fields would make an empty geometry, and the upper limits keep the 64-bit product below
  // from overflowing.
  if (header.header_bytes < fdi_header_fields || header.sector_bytes == 0 || header.sectors == 0 ||
      header.surfaces == 0 || header.cylinders == 0 || header.sectors > 255 || header.surfaces > 2 ||
      header.cylinders > 255) {
    return false;
  }
  const std::uint64_t geometry_bytes =
      std::uint64_t{header.sector_bytes} * header.sectors * header.surfaces * header.cylinders;
  // For example, 256 * 16 * 2 * 80 = 655360 data bytes after a 4096-byte header need a file of
  // 659456.
  return geometry_bytes == header.data_bytes && std::uint64_t{header.header_bytes} + header.data_bytes == file.size();
}

}  // namespace

Claim identify_fdi(const std::vector<std::uint8_t>& file, std::string& reason) {
  FdiHeader header{};
  if (!read_header(file, header)) return Claim::not_mine;
  if (header.sector_bytes != static_cast<std::uint32_t>(geometry::sector_bytes)) {
    reason = "an FDI image of sectors of " + std::to_string(header.sector_bytes) + " bytes" + geometry::other_geometry;
    return Claim::refused;
  }
  return Claim::mine;
}

std::unique_ptr<FloppyUnit> open_fdi(std::vector<std::uint8_t> file, const ImageReaders&, std::string&, std::string&) {
  FdiHeader header{};
  // The result is not looked at: the caller must have had this file claimed by identify_fdi.
  read_header(file, header);
  return RawImage::open_with_geometry(std::move(file), header.header_bytes, static_cast<int>(header.cylinders),
                                      static_cast<int>(header.surfaces), static_cast<int>(header.sectors));
}

}  // namespace images
