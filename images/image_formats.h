#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_unit.h"
#include "images/libdsk_reader.h"

namespace images {

// No floppy image is larger: a bigger file, or one that unpacks bigger, is something else.
inline constexpr std::size_t largest_image = 64u * 1024 * 1024;

// What a format row says of a file, from its structure.
enum class Claim {
  not_mine,
  mine,
  damaged,  // mine, but it cannot be read; the reason says why
};

// What a format's reader may need besides the bytes.
struct ImageReaders {
  LibDskReader& libdsk;
};

// One row of the ordered format table. Formats with a signature or a
// structure to check come first; a raw image, known only by its size, last.
struct ImageFormat {
  const char* name;
  const char* files;       // the usual file names, for the user
  const char* written_by;  // the tools that write it, for the user
  Claim (*identify)(const std::vector<std::uint8_t>& file, std::string& reason);
  // Called only for a file the row claimed; nullptr where a claim is always a refusal.
  std::unique_ptr<FloppyUnit> (*open)(std::vector<std::uint8_t> file, const ImageReaders& readers,
                                      std::string& reason, std::string& note);
};

// The formats in the order they are tried.
const std::vector<ImageFormat>& image_formats();

// Opens the bytes of an image file as a floppy, through the first row that
// claims them; nullptr with the reason when none does or the file is damaged.
std::unique_ptr<FloppyUnit> open_image(std::vector<std::uint8_t> file, const ImageReaders& readers,
                                       std::string& reason, std::string& note);

}  // namespace images
