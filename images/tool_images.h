#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/format_row.h"

// The images of other disk tools, each read here from its format's documentation: every sector under its ID, with
// the status a controller's read of it would give (a CRC error, a deleted mark, an ID without data).
namespace images {

using ImageBytes = std::vector<std::uint8_t>;

// ImageDisk (imd_image.cpp).
Claim identify_imd(const ImageBytes& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_imd(ImageBytes file, const ImageReaders&, std::string& reason, std::string& note);
// TeleDisk, with its advanced compression (teledisk_image.cpp).
Claim identify_teledisk(const ImageBytes& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_teledisk(ImageBytes file, const ImageReaders&, std::string& reason, std::string& note);
// CPCEMU and extended CPCEMU (cpcemu_image.cpp).
Claim identify_cpcemu(const ImageBytes& file, std::string& reason);
Claim identify_extended_cpcemu(const ImageBytes& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_cpcemu(ImageBytes file, const ImageReaders&, std::string& reason, std::string& note);
// CopyQM (copyqm_image.cpp).
Claim identify_copyqm(const ImageBytes& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_copyqm(ImageBytes file, const ImageReaders&, std::string& reason, std::string& note);
// APRIDISK (apridisk_image.cpp).
Claim identify_apridisk(const ImageBytes& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_apridisk(ImageBytes file, const ImageReaders&, std::string& reason, std::string& note);
// LibDsk's block store, LDBS (ldbs_image.cpp).
Claim identify_ldbs(const ImageBytes& file, std::string& reason);
std::unique_ptr<FloppyUnit> open_ldbs(ImageBytes file, const ImageReaders&, std::string& reason, std::string& note);

}  // namespace images
