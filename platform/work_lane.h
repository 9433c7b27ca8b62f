#pragma once
#include <functional>

namespace platform {

// Work the program hands off its main thread, done in the order it is given: files are written while the next
// document converts. A task says nothing on the program's streams; it leaves its result where the caller looks
// after wait().
class WorkLane {
 public:
  virtual ~WorkLane() = default;
  virtual void post(std::function<void()> task) = 0;
  // Returns when every task posted so far is done.
  virtual void wait() = 0;
};

// The lane of a host with no thread to spare: each task is done as it is posted.
class SameThreadLane final : public WorkLane {
 public:
  void post(std::function<void()> task) override { task(); }
  void wait() override {}
};

}  // namespace platform
