#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "boards/board_session.h"
#include "images/disk_host.h"
#include "images/disk_opener.h"
#include "images/floppy_unit.h"
#include "images/read_ahead.h"
#include "platform/work_lane.h"

namespace app {

// The boards of the system the program runs on, made for each read that names one (the read keeps it).
using BoardSystems = std::function<std::unique_ptr<boards::BoardSystem>()>;

// What a name given as a disk is, and the floppy it opens: a flux board (gw, gw:DEVICE, when no file goes by that
// name), a floppy drive, a folder of a KryoFlux set or one of its files, standard input ("-"), or an image file.
// A serial line is refused, for read as a file it would never end. On failure nullptr and the reason; a note is
// what the user should know of a disk that did open. Without rebuild, a flux sector that no read gave with a good
// CRC is damage, never rebuilt from its copies (a board's read has its own word in the board's options).
// An image file read ahead is taken from ahead.
std::unique_ptr<images::FloppyUnit> open_disk(const std::string& name, images::DiskHost& host,
                                              const BoardSystems& boards, const boards::BoardSettings& board,
                                              bool rebuild, std::string& reason, std::string& note,
                                              images::ReadAhead* ahead = nullptr);

// The disks the command line names, opened one by one through the host; with a lane to read on, the image the
// program opens next is read meanwhile.
class DiskNameOpener final : public images::DiskOpener {
 public:
  DiskNameOpener(images::DiskHost& host, BoardSystems boards, platform::WorkLane* reading = nullptr);
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return open_disk(name, host_, boards_, board, rebuild, reason, note, ahead_ ? &*ahead_ : nullptr);
  }
  // An image file, not a board, drive, folder or member of a set, is read ahead.
  void open_ahead(const std::string& name) override;
  boards::BoardSettings board;
  bool rebuild = true;

 private:
  images::DiskHost& host_;
  BoardSystems boards_;
  std::optional<images::ReadAhead> ahead_;
};

}  // namespace app
