#pragma once
#include <memory>
#include <string>

#include "platform/floppy_unit.h"

namespace platform {

// Opens what a command-line argument names as a floppy: a disk image in a
// format the program knows. On failure: nullptr and the reason. A note is
// something the user should know about a disk that did open.
std::unique_ptr<FloppyUnit> open_disk(const std::string& path, std::string& reason, std::string& note);

// The host's own floppy drive /dev/fdN, when there is one; nullptr otherwise.
std::unique_ptr<FloppyUnit> open_host_drive(int unit);

}  // namespace platform
