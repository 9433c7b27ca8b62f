#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace images {

// Images are often kept packed (disk.imd.gz). gzip is unpacked here, in
// memory and within a size limit, so that a small crafted file cannot
// unpack into gigabytes; other packers are only named.

// The packer whose signature the file starts with ("gzip", "bzip2", ...), or nullptr.
const char* packer_of(const std::vector<std::uint8_t>& file);

// Unpacks a gzip file (every member of it) into image; false with the reason
// when it is damaged or would unpack to more than limit bytes.
bool gunzip(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& image, std::size_t limit,
            std::string& reason);

}  // namespace images
