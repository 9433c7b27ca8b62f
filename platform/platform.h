#pragma once
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/disk_bios.h"
#include "platform/files.h"
#include "platform/termination.h"

namespace platform {

// Everything the system needs of the machine it runs on.
struct Platform {
  DiskBios& disk_bios;
  Console& console;
  Clock& clock;
  FileSystem& files;
  ErrorReport& errors;
  Termination& termination;
};

}  // namespace platform
