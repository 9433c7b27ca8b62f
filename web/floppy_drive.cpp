// No floppy drive on a PC's own controller is reached from a browser or from node: a board or an image is.
#include "posix/libdsk_unit.h"

namespace posix {

std::unique_ptr<LibDskUnit> LibDskUnit::open_drive(const std::string&, std::string& reason) {
  reason = "a floppy drive of the PC is not read here: name an image of the floppy, or gw for a board";
  return nullptr;
}

LibDskUnit::~LibDskUnit() = default;

std::uint8_t LibDskUnit::read_sector(const images::SectorId&, std::uint8_t*) { return 0; }

}  // namespace posix
