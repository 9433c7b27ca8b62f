#pragma once
#include <memory>
#include <string>

#include "images/floppy_unit.h"

namespace images {

// Opens what the user named as a floppy: an image file of a format the
// program knows, or a drive. On failure nullptr and the reason; a note is
// something the user should know about a disk that did open.
class DiskOpener {
 public:
  virtual ~DiskOpener() = default;
  virtual std::unique_ptr<FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) = 0;
  // The name the program opens after the disk it works on now: an opener may start reading it meanwhile.
  virtual void open_ahead(const std::string& /*name*/) {}
};

}  // namespace images
