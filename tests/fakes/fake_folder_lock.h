#pragma once
#include <cerrno>
#include <memory>

#include "platform/folders.h"

namespace platform {

// The lock of a fake folder: one holder at a time. Asked for while it is held, it is refused (EDEADLK) instead of
// waiting for ever, so that a run taking its own lock twice fails its test; every taking is counted.
class FakeFolderLocks {
 public:
  std::unique_ptr<platform::FolderLock> lock(int& error) {
    if (held_) {
      error = EDEADLK;
      return nullptr;
    }
    held_ = true;
    ++taken_;
    return std::make_unique<Held>(held_);
  }
  bool held() const { return held_; }
  int taken() const { return taken_; }

 private:
  struct Held final : platform::FolderLock {
    explicit Held(bool& held) : held_(held) {}
    ~Held() override { held_ = false; }
    bool& held_;
  };
  bool held_ = false;
  int taken_ = 0;
};

}  // namespace platform
