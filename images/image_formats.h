#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_unit.h"
#include "images/format_row.h"

namespace images {

// The formats in the order they are tried.
const std::vector<ImageFormat>& image_formats();

// Opens the bytes of an image file as a floppy, through the first row that
// claims them; nullptr with the reason when none does or the file is damaged.
std::unique_ptr<FloppyUnit> open_image(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                       std::string& note, std::string* format_name = nullptr);

// The file of that path as a floppy that says where it came from: its path, size, SHA-256 (the host's) and format.
std::unique_ptr<FloppyUnit> open_sourced_image(std::vector<std::uint8_t> file, const std::string& path,
                                               std::string sha256, const ImageReaders& readers, std::string& reason,
                                               std::string& note);

// Whether a file's name makes it one of a set of files (a KryoFlux track), which opens with its folder's files.
bool names_a_set_member(const std::string& file_name);

// Opens a set of files of the folder (see FolderFile); nullptr with the reason when no set is there.
std::unique_ptr<FloppyUnit> open_file_set(const std::vector<FolderFile>& files, const std::string& named,
                                          const ImageReaders& readers, std::string& reason, std::string& note);

}  // namespace images
