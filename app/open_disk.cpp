/*
 * Turns a name given for a disk into an opened floppy by trying the kinds of source in a fixed
 * order, with a plain image read whole into memory as the last. Each branch returns its own
 * result, so a later test sees just the names the earlier ones let through. DiskNameOpener holds
 * the host, the boards and an optional read-ahead: open_ahead queues an image there, and a later
 * open of the same name can take its bytes and sum from it.
 */
#include "app/open_disk.h"

#include "images/image_formats.h"

namespace app {

std::unique_ptr<images::FloppyUnit> open_disk(const std::string& name, images::DiskHost& host,
                                              const BoardSystems& boards, const boards::BoardSettings& board,
                                              bool rebuild, std::string& reason, std::string& note,
                                              images::ReadAhead* ahead) {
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
  // Standard input has no folder around it, so "-" skips the set test.
  if (kind != Kind::missing && name != "-" && images::names_a_set_member(host.name_of(name))) {
    return images::open_file_set(host.folder_files(host.folder_of(name)), host.name_of(name), readers, reason, note);
  }
  std::vector<std::uint8_t> bytes;
  std::string sha256;
  // A take that succeeds fills both bytes and sha256; otherwise both are made here.
  if (ahead == nullptr || !ahead->take(name, bytes, sha256)) {
    if (!host.read_file(name, images::largest_image, bytes, reason)) return nullptr;
    sha256 = host.sha256(bytes.data(), bytes.size());
  }
  return images::open_sourced_image(std::move(bytes), name, std::move(sha256), readers, reason, note);
}

DiskNameOpener::DiskNameOpener(images::DiskHost& host, BoardSystems boards, platform::WorkLane* reading)
    : host_(host), boards_(std::move(boards)) {
  if (reading == nullptr) return;
  // Both functions hold the host by reference, so it must outlive this opener.
  ahead_.emplace(
      *reading,
      [&host](const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
        return host.read_file(path, images::largest_image, bytes, reason);
      },
      [&host](const std::uint8_t* bytes, std::size_t length) { return host.sha256(bytes, length); });
}

void DiskNameOpener::open_ahead(const std::string& name) {
  std::uint64_t size = 0;
  // regular_file fills size before it is compared. A name turned away here is still read by open
  // itself.
  if (!ahead_ || name == "-" || !host_.regular_file(name, size) || size > images::ReadAhead::most_bytes ||
      images::names_a_set_member(host_.name_of(name)))
    return;
  ahead_->expect(name);
}

}  // namespace app
