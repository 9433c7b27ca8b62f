#include "app/open_disk.h"

#include "images/image_formats.h"

namespace app {

std::unique_ptr<images::FloppyUnit> open_disk(const std::string& name, images::DiskHost& host,
                                              const BoardSystems& boards, const boards::BoardSettings& board,
                                              bool rebuild, std::string& reason, std::string& note) {
  using Kind = images::DiskHost::Kind;
  const images::ImageReaders readers{nullptr, rebuild};
  std::unique_ptr<boards::BoardSystem> boards_here = boards();
  if (boards::names_a_board(name, *boards_here)) return boards::open_board(name, board, std::move(boards_here), reason);
  // "-" is standard input, as for any tool of the shell: a pipe of an image (zcat disk.d88.gz | rupotxt ... -).
  const Kind kind = name == "-" ? Kind::file : host.kind_of(name);
  if (kind == Kind::drive) return host.open_drive(name, reason);
  if (kind == Kind::serial_line) {
    reason = std::string(host.serial_line_noun()) + ": a flux board on it is named gw:" + name;
    return nullptr;
  }
  if (kind == Kind::folder) return images::open_file_set(host.folder_files(name), "", readers, reason, note);
  if (kind != Kind::missing && name != "-" && images::names_a_set_member(host.name_of(name))) {
    return images::open_file_set(host.folder_files(host.folder_of(name)), host.name_of(name), readers, reason, note);
  }
  std::vector<std::uint8_t> bytes;
  if (!host.read_file(name, images::largest_image, bytes, reason)) return nullptr;
  std::string sha256 = host.sha256(bytes.data(), bytes.size());
  return images::open_sourced_image(std::move(bytes), name, std::move(sha256), readers, reason, note);
}

}  // namespace app
