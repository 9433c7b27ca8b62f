#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/libdsk_reader.h"

namespace platform {

// Reads disk images in LibDsk's formats without ever running LibDsk in the
// program itself. Some damaged images crash LibDsk or make it loop, and it
// unpacks compressed data into temporary files of its own. So a child process
// gets a private copy of the image in a private temporary folder (a name of
// ours: LibDsk gives meaning to names such as "fork:..." and "serial:..."),
// a file size limit and a time limit, reads every sector once and sends them
// through a pipe; the folder is removed whatever happens to the child.
class LibDskChildReader final : public images::LibDskReader {
 public:
  std::unique_ptr<images::SectorImage> read(const std::vector<std::uint8_t>& image, const char* driver,
                                            std::string& reason) override;
};

}  // namespace platform
