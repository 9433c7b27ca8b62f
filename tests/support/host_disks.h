#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/board_system.h"
#include "app/open_disk.h"
#include "images/disk_opener.h"
#include "platform/folders.h"
#include "posix/board_lines.h"
#include "posix/host_files.h"
#include "posix/host_folders.h"
#include "posix/host_paths.h"

namespace testing_support {

// The disks as the POSIX program opens them: its paths and its boards behind the one dispatcher.
struct HostDisks final : images::DiskOpener {
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return opener.open(name, reason, note);
  }
  // A board's files as the program's host reads them: regular files only.
  static bool read_regular_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                                std::string& why) {
    return posix::read_whole_file(path, most_bytes, true, bytes, why);
  }
  const std::unique_ptr<images::DiskHost> paths = posix::host_paths();
  platform::FoldersOpenedBy folders{posix::open_or_make_folder, posix::open_existing_folder};
  app::DiskNameOpener opener{*paths, [this] { return boards(); }};
  // A read on a board as the POSIX program makes it.
  std::unique_ptr<boards::BoardSystem> boards() {
    return app::board_system({*paths, folders, read_regular_file, posix::local_calendar}, posix::board_lines());
  }
};

}  // namespace testing_support
