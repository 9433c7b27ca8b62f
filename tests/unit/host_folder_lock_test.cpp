// The host's folder calls that runs into one folder rely on: the lock that makes them take turns, a rename that
// never replaces, a removal, and the cleaning of what a killed run left.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

#include "windows/host_folders.h"
namespace host = windows;
#else
#include <sys/wait.h>
#include <unistd.h>

#include "posix/host_folders.h"
namespace host = posix;
#endif

namespace {

// A folder of the test's own, removed after it.
struct OwnFolder {
  OwnFolder() {
    static int made = 0;
#if defined(_WIN32)
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    path = std::filesystem::temp_directory_path() /
           ("rupotxt-folder-" + std::to_string(process) + "-" + std::to_string(++made));
    std::filesystem::create_directories(path);
  }
  ~OwnFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::unique_ptr<platform::Folder> open() const {
    int error = 0;
    return host::open_existing_folder(path.string(), error);
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::filesystem::path path;
};

// The second taker of a folder's lock, through a folder opened apart as another run's is, has it only once the
// first has let it go: what the first did while it held it is all there for the second.
TEST(HostFolderLock, RunsTakeTurns) {
  OwnFolder own;
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    const std::unique_ptr<platform::Folder> first = own.open(), second = own.open();
    ASSERT_TRUE(first && second);
    int error = 0;
    std::unique_ptr<platform::FolderLock> held = first->lock(error);
    ASSERT_TRUE(held) << error;
    std::atomic<int> done_while_held{0};
    std::atomic<int> seen_by_second{-1};
    std::thread other([&] {
      int other_error = 0;
      const std::unique_ptr<platform::FolderLock> turn = second->lock(other_error);
      seen_by_second = turn ? done_while_held.load() : -2;
    });
    done_while_held = 1;
    held.reset();
    other.join();
    EXPECT_EQ(seen_by_second.load(), 1);
  }
  // The lock leaves nothing in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(own.path));
}

TEST(HostFolder, RenamesWithoutReplacingAndRemoves) {
  OwnFolder own;
  const std::unique_ptr<platform::Folder> folder = own.open();
  ASSERT_TRUE(folder);
  own.put("index.json", "old");
  own.put("taken.json", "taken");
  int error = 0;
  EXPECT_FALSE(folder->rename_new("index.json", "taken.json", error));
  EXPECT_EQ(error, EEXIST);
  std::string bytes;
  ASSERT_TRUE(folder->read("taken.json", 100, bytes));
  EXPECT_EQ(bytes, "taken");
  EXPECT_TRUE(folder->rename_new("index.json", "aside.json", error)) << error;
  EXPECT_FALSE(folder->has("index.json"));
  ASSERT_TRUE(folder->read("aside.json", 100, bytes));
  EXPECT_EQ(bytes, "old");
  EXPECT_TRUE(folder->remove("aside.json", error)) << error;
  EXPECT_FALSE(folder->has("aside.json"));
  EXPECT_FALSE(folder->remove("aside.json", error));
  EXPECT_EQ(error, ENOENT);
}

// Only a folder that open_folder made is taken to hold nothing but what the run puts into it.
TEST(HostFolder, KnowsTheFoldersItMade) {
  OwnFolder own;
  const std::unique_ptr<platform::Folder> top = own.open();
  ASSERT_TRUE(top);
  EXPECT_FALSE(top->made_now());
  std::filesystem::create_directory(own.path / "standing");
  const struct {
    const char* name;
    bool made;
  } cases[] = {{"new", true}, {"new", false}, {"standing", false}};
  for (const auto& opened : cases) {
    SCOPED_TRACE(opened.name);
    std::unique_ptr<platform::Folder> folder;
    int error = 0;
    ASSERT_EQ(top->open_folder(opened.name, folder, error), platform::Folder::Opened::opened) << error;
    EXPECT_EQ(folder->made_now(), opened.made);
  }
}

// A hidden file that an ended run left goes; one that a run still writes, and any other file, stay.
TEST(HostFolder, LeftoversOfEndedRunsAreRemoved) {
  OwnFolder own;
  const std::unique_ptr<platform::Folder> folder = own.open();
  ASSERT_TRUE(folder);
  int error = 0;
#if defined(_WIN32)
  const std::string left = ".rupotxt-0000000a0001";
#else
  // A process that has ended: its pid names no run.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const std::string left = ".rupotxt-" + std::to_string(ended) + "-0.tmp";
  own.put(".rupotxt-" + std::to_string(getpid()) + "-0.tmp", "this run's");
#endif
  own.put(left, "left");
  own.put(".rupotxt-notes", "mine");
  own.put("index.json", "{}");
  std::unique_ptr<platform::PendingFile> pending = folder->create_pending(error);
  ASSERT_TRUE(pending) << error;
  ASSERT_TRUE(pending->write("x", 1, error));
  folder->remove_leftovers();
  EXPECT_FALSE(folder->has(left));
  EXPECT_TRUE(folder->has("index.json"));
#if !defined(_WIN32)
  EXPECT_TRUE(folder->has(".rupotxt-notes"));
  EXPECT_TRUE(folder->has(".rupotxt-" + std::to_string(getpid()) + "-0.tmp"));
#endif
  EXPECT_TRUE(pending->place_new("placed.txt", error)) << error;
  EXPECT_TRUE(folder->has("placed.txt"));
}

}  // namespace
