/*
 * Checks that work posted to a lane runs in order and off the caller's thread, and that a
 * read-ahead built on a lane hands over just the image it was told to expect. The lane tests post
 * closures that write to plain locals of the test, and read these back only after wait() or after
 * the lane is destroyed. The read-ahead test runs one table of cases twice, on a same-thread lane
 * and on a real thread, with a fake reader that records the paths it gets in a shared list.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "images/read_ahead.h"
#include "platform/thread_lane.h"
#include "platform/work_lane.h"

#ifndef _WIN32
#include <csignal>

#include "posix/host_terminal.h"
#endif

namespace {

TEST(WorkLanes, TasksAreDoneInTheirOrderOffTheCallersThreadAndAllByWait) {
  platform::ThreadLane lane;
  std::vector<int> done;
  // Starts true and is only ever lowered, so a single task run on the caller's thread is enough to
  // fail the check at the end.
  std::atomic<bool> elsewhere{true};
  const std::thread::id caller = std::this_thread::get_id();
  for (int task = 0; task < 1000; ++task) {
    lane.post([&done, &elsewhere, caller, task] {
      if (std::this_thread::get_id() == caller) elsewhere = false;
      done.push_back(task);
    });
  }
  lane.wait();
  ASSERT_EQ(done.size(), 1000u);
  for (int task = 0; task < 1000; ++task) EXPECT_EQ(done[task], task);
  EXPECT_TRUE(elsewhere);
  lane.post([&done] { done.push_back(1000); });  // a lane goes on after a wait
  lane.wait();
  EXPECT_EQ(done.size(), 1001u);
}

TEST(WorkLanes, ALaneThatGoesFinishesWhatWasPostedFirst) {
  // Declared outside the inner block so that it outlives the lane, whose tasks may still be
  // writing to it while the lane is being destroyed.
  std::vector<int> done;
  {
    platform::ThreadLane lane;
    for (int task = 0; task < 100; ++task) lane.post([&done, task] { done.push_back(task); });
  }
  EXPECT_EQ(done.size(), 100u);
}

#ifndef _WIN32
// Ctrl-C reaches the main thread, whose handler puts the terminal back and removes the files not yet named.
TEST(WorkLanes, TheProgramsSignalsReachOnlyTheMainThread) {
  platform::ThreadLane lane(posix::keep_signals_off_this_thread);
  std::vector<int> blocked;
  lane.post([&blocked] {
    sigset_t mask;
    // With a null new set the call changes nothing and just fetches the lane thread's own mask,
    // whatever the first argument says.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
      if (sigismember(&mask, signal_number) == 1) blocked.push_back(signal_number);
  });
  lane.wait();
  EXPECT_EQ(blocked.size(), 5u);
}
#endif

// A reader of files named "good*" (their name as their bytes) and of no other; the paths it was asked for.
std::vector<std::string> asked;
bool read_named(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& reason) {
  asked.push_back(path);
  // A search that may start only at position 0 is a prefix test: "good2.d88" passes, "bad.d88"
  // does not.
  if (path.rfind("good", 0) != 0) {
    reason = "no such file";
    return false;
  }
  bytes.assign(path.begin(), path.end());
  return true;
}
std::string size_as_sum(const std::uint8_t*, std::size_t length) { return "sum of " + std::to_string(length); }

TEST(ReadAhead, OnlyTheImageExpectedIsTakenAndOnlyOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> expected;  // in order
    std::string taken;
    bool read_ahead;
  };
  const Case cases[] = {
      {"the one expected", {"good.d88"}, "good.d88", true},
      {"another one", {"good.d88"}, "good2.d88", false},
      {"a file that did not read is read again", {"bad.d88"}, "bad.d88", false},
      {"the last expectation is the one kept", {"good.d88", "good2.d88"}, "good.d88", false},
      {"nothing expected", {}, "good.d88", false},
  };
  for (const bool threaded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threaded ? ", on a thread" : ", at once"));
      // The list is a global that outlives each pass, so it is emptied before the comparison with
      // this case's expectations.
      asked.clear();
      platform::SameThreadLane same_thread;
      platform::ThreadLane thread;
      platform::WorkLane& lane = threaded ? static_cast<platform::WorkLane&>(thread) : same_thread;
      images::ReadAhead ahead(lane, read_named, size_as_sum);
      for (const std::string& path : c.expected) ahead.expect(path);
      std::vector<std::uint8_t> bytes;
      std::string sum;
      EXPECT_EQ(ahead.take(c.taken, bytes, sum), c.read_ahead);
      // Also shows that take() asks for nothing itself, even when it refuses. With two
      // expectations both paths were read, though only the second image is kept.
      EXPECT_EQ(asked, c.expected);
      if (c.read_ahead) {
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.taken);
        EXPECT_EQ(sum, "sum of " + std::to_string(c.taken.size()));
        EXPECT_FALSE(ahead.take(c.taken, bytes, sum));  // its bytes were given away
      } else {
        EXPECT_TRUE(bytes.empty());
      }
    }
  }
}

}  // namespace
