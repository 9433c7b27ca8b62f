#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/work_lane.h"

namespace platform {

// A lane of one thread of its own, started with the first task and joined when the lane goes. The host's
// prepare_thread runs first on that thread: where the host's signals must reach the main thread alone, it
// blocks them there.
class ThreadLane final : public WorkLane {
 public:
  explicit ThreadLane(void (*prepare_thread)() = nullptr) : prepare_thread_(prepare_thread) {}
  ~ThreadLane() override;
  ThreadLane(const ThreadLane&) = delete;
  ThreadLane& operator=(const ThreadLane&) = delete;

  void post(std::function<void()> task) override;
  void wait() override;

 private:
  void work();

  void (*prepare_thread_)();
  std::mutex mutex_;
  std::condition_variable posted_;
  std::condition_variable done_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace platform
