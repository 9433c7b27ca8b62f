#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_unit.h"
#include "images/format_row.h"

namespace images {

// What opening a disk by the name the user gave needs of the system the program runs on: what a path names, a
// file's bytes, a folder's files, a SHA-256 and the system's own floppy drives. Paths are UTF-8, as typed; no type
// of an operating system shows through, so that any host (a browser's page among them) can answer it.
class DiskHost {
 public:
  // What a path names, as far as opening a disk cares.
  enum class Kind {
    missing,      // nothing goes by that name
    file,         // anything read for its bytes: a file, a pipe, a device that is neither of the two below
    folder,       // a folder, whose files are a set (a KryoFlux stream)
    drive,        // a floppy drive of the system's own
    serial_line,  // a terminal or a COM port: read as a file it would never end
  };

  virtual ~DiskHost() = default;

  virtual Kind kind_of(const std::string& path) = 0;
  // True when anything goes by that path, a link that points nowhere too: the link itself is asked of, never
  // followed.
  virtual bool names_anything(const std::string& path) = 0;
  // The whole file, at most most_bytes of it; "-" is standard input. False with the reason otherwise.
  virtual bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                         std::string& reason) = 0;
  // Whether the path names a regular file (not a pipe, a device or a folder), and its size: what may be read ahead.
  virtual bool regular_file(const std::string& path, std::uint64_t& size) = 0;
  // The files of the folder, each read only when its reader asks (and then only a regular file: a FIFO would wait
  // for its writer, a terminal read the keyboard).
  virtual std::vector<FolderFile> folder_files(const std::string& folder) = 0;
  // The folder a file's path is in ("." when the path names none), and the file's own name, split as the system
  // splits paths.
  virtual std::string folder_of(const std::string& path) = 0;
  virtual std::string name_of(const std::string& path) = 0;
  // Where the file's own name starts in the path as it is written, after the last separator the system takes; 0
  // when it names no folder. The path's words stay the user's, where folder_of and name_of may give the system's.
  virtual std::size_t name_start(const std::string& path) const = 0;
  // The SHA-256 of the bytes, in lowercase hex.
  virtual std::string sha256(const std::uint8_t* bytes, std::size_t length) = 0;
  // The system's own floppy drive of that path (a kind drive), or of unit 0 to 3 when it has them; nullptr with
  // the reason when it cannot be opened or the system has none.
  virtual std::unique_ptr<FloppyUnit> open_drive(const std::string& path, std::string& reason) = 0;
  virtual std::unique_ptr<FloppyUnit> own_drive(int unit) = 0;
  // How the words that refuse a serial line name one here: "a serial device", "a serial port".
  virtual const char* serial_line_noun() const = 0;
};

}  // namespace images
