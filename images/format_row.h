#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "images/floppy_unit.h"
#include "images/work_meter.h"

// What a format's reader gives the table of formats, and takes from it.
namespace images {

// No floppy image is larger: a bigger file, or one that unpacks bigger, is something else.
inline constexpr std::size_t largest_image = 64u * 1024 * 1024;

// What a format row says of a file, from its structure.
enum class Claim {
  not_mine,
  mine,
  damaged,  // mine, but it cannot be read; the reason says why
  refused,  // a file this program tells apart and does not read (another packer, another disk); the reason says why
};

// What a format's reader is given besides the bytes: where the work it does is counted, if anywhere, and whether
// a flux sector that no read gave with a good CRC may be rebuilt from its damaged copies (else it is damage).
struct ImageReaders {
  WorkMeter* meter = nullptr;
  bool rebuild = true;
};

// A file of a folder, for a format of several files: read when its reader asks, at most most_bytes, else false
// and why.
struct FolderFile {
  std::string name;
  std::function<bool(std::size_t most_bytes, std::vector<std::uint8_t>& bytes, std::string& why)> read;
};

// One row of the ordered format table. Formats with a signature or a
// structure to check come first; a raw image, known only by its size, last.
struct ImageFormat {
  const char* name;
  const char* files;       // the usual file names, for the user
  const char* written_by;  // the tools that write it, for the user
  Claim (*identify)(const std::vector<std::uint8_t>& file, std::string& reason);
  // Called only for a file the row claimed; nullptr where a claim is always a refusal.
  std::unique_ptr<FloppyUnit> (*open)(std::vector<std::uint8_t> file, const ImageReaders& readers, std::string& reason,
                                      std::string& note);
  // A format of several files (a folder of them): whether a file's name is one of a set, and the opening of the
  // set from the folder's files: the set of the file named, or with named empty, the folder's.
  bool (*is_member_name)(const std::string& file_name) = nullptr;
  std::unique_ptr<FloppyUnit> (*open_set)(const std::vector<FolderFile>& files, const std::string& named,
                                          const ImageReaders& readers, std::string& reason,
                                          std::string& note) = nullptr;
  // A format the program reads, not one it only tells apart to refuse it.
  bool is_read() const { return open != nullptr || open_set != nullptr; }
};

}  // namespace images
