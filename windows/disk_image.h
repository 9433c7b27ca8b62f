#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "boards/board_session.h"
#include "images/disk_opener.h"
#include "images/floppy_unit.h"
#include "images/read_ahead.h"
#include "platform/thread_lane.h"

namespace platform {

// Opens what a command-line argument names as a floppy: a disk image in a format the program knows, a folder of a
// KryoFlux set, or "-" for standard input. On failure: nullptr and the reason. Without rebuild, a sector of a flux
// file that no read gave with a good CRC is damage, never rebuilt from its copies (a board's read has its own word
// in the board's options).
// An image read ahead is taken from ahead.
std::unique_ptr<images::FloppyUnit> open_disk(const std::string& path, const boards::BoardSettings& board,
                                              std::string& reason, std::string& note, bool rebuild = true,
                                              images::ReadAhead* ahead = nullptr);

// Reads the whole file, at most most_bytes of it; "-" is standard input.
bool read_whole_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                     std::string& reason);

// An image file of the command line, read whole.
bool read_image_file(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason);

// The SHA-256 of the bytes, in lowercase hex (Windows' own CNG).
std::string sha256_of(const std::uint8_t* bytes, std::size_t length);

class HostDiskOpener final : public images::DiskOpener {
 public:
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return open_disk(name, board, reason, note, rebuild, &ahead_);
  }
  // An image file, not a board, drive, folder or member of a set, is read ahead.
  void open_ahead(const std::string& name) override;
  boards::BoardSettings board;
  bool rebuild = true;

 private:
  ThreadLane lane_;
  images::ReadAhead ahead_{lane_, read_image_file, sha256_of};
};

}  // namespace platform
