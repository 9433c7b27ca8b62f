#pragma once
#include <functional>
#include <memory>
#include <string>

#include "boards/board_session.h"
#include "images/disk_host.h"
#include "images/disk_opener.h"
#include "images/floppy_unit.h"

namespace app {

// The boards of the system the program runs on, made for each read that names one (the read keeps it).
using BoardSystems = std::function<std::unique_ptr<boards::BoardSystem>()>;

// What a name given as a disk is, and the floppy it opens: a flux board (gw, gw:DEVICE, when no file goes by that
// name), a floppy drive, a folder of a KryoFlux set or one of its files, standard input ("-"), or an image file.
// A serial line is refused, for read as a file it would never end. On failure nullptr and the reason; a note is
// what the user should know of a disk that did open. Without rebuild, a flux sector that no read gave with a good
// CRC is damage, never rebuilt from its copies (a board's read has its own word in the board's options).
std::unique_ptr<images::FloppyUnit> open_disk(const std::string& name, images::DiskHost& host,
                                              const BoardSystems& boards, const boards::BoardSettings& board,
                                              bool rebuild, std::string& reason, std::string& note);

// The disks the command line names, opened one by one through the host.
class DiskNameOpener final : public images::DiskOpener {
 public:
  DiskNameOpener(images::DiskHost& host, BoardSystems boards) : host_(host), boards_(std::move(boards)) {}
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return open_disk(name, host_, boards_, board, rebuild, reason, note);
  }
  boards::BoardSettings board;
  bool rebuild = true;

 private:
  images::DiskHost& host_;
  BoardSystems boards_;
};

}  // namespace app
