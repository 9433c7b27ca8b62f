#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/format_row.h"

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

// The rows of packed files: gzip, unpacked and opened as what it holds; any other packer, refused by its name.
Claim identify_gzip(const std::vector<std::uint8_t>& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_gzip(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                      std::string& note);
Claim identify_other_packer(const std::vector<std::uint8_t>& file, std::string& reason);

}  // namespace images
