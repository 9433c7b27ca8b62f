#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/sector_image.h"

namespace posix {

// Reads disk images in LibDsk's formats, for the tests that hold the program's own readers to LibDsk's: never
// LibDsk in the test itself. Some damaged images crash LibDsk or make it loop, and it
// unpacks compressed data into temporary files of its own. So a child process
// gets a private copy of the image in a private temporary folder (a name of
// ours: LibDsk gives meaning to names such as "fork:..." and "serial:..."),
// a file size limit and a time limit, reads every sector once and sends them
// through a pipe; the folder is removed whatever happens to the child.
class LibDskChildReader {
 public:
  // driver: LibDsk's name for the format ("imd", "tele", "ldbs", "dsk", ...).
  std::unique_ptr<images::SectorImage> read(const std::vector<std::uint8_t>& image, const char* driver,
                                            std::string& reason);
};

}  // namespace posix
