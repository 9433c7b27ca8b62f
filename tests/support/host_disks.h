#pragma once
#include <memory>
#include <string>

#include "app/open_disk.h"
#include "images/disk_opener.h"
#include "posix/board_system.h"
#include "posix/host_paths.h"

namespace testing_support {

// The disks as the POSIX program opens them: its paths and its boards behind the one dispatcher.
struct HostDisks final : images::DiskOpener {
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    return opener.open(name, reason, note);
  }
  const std::unique_ptr<images::DiskHost> paths = posix::host_paths();
  app::DiskNameOpener opener{*paths, [] { return posix::board_system(); }};
};

}  // namespace testing_support
