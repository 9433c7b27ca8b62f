#include "platform/thread_lane.h"

namespace platform {

ThreadLane::~ThreadLane() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  posted_.notify_one();
  thread_.join();
}

void ThreadLane::post(std::function<void()> task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: the work is done here, in its order.
      std::deque<std::function<void()>> tasks;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks.swap(tasks_);
      }
      for (std::function<void()>& waiting : tasks) waiting();
      return;
    }
    return;  // the new thread finds the task
  }
  posted_.notify_one();
}

void ThreadLane::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void ThreadLane::work() {
  if (prepare_thread_ != nullptr) prepare_thread_();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // ending, with nothing left to do
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    task();  // a task catches what it throws: the caller gets its result, not the thread's end
    lock.lock();
    busy_ = false;
    if (tasks_.empty()) done_.notify_all();
  }
}

}  // namespace platform
