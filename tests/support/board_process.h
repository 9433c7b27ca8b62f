#pragma once
// The board simulator (gwsim) as a process of its own, for the tests that run a program against it: its floppy
// the raw image floppy.img of a folder, its serial device the link "board" there, its log board.log.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

class BoardProcess {
 public:
  BoardProcess(const std::filesystem::path& folder, const std::vector<std::string>& options) : folder_(folder) {
    std::filesystem::remove(folder / "board.log");
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      if (!freopen("/dev/null", "w", stdout)) _exit(127);
      std::vector<std::string> arguments = {GWSIM_PROGRAM, "floppy.img", "board", "--log", "board.log"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(GWSIM_PROGRAM, argv.data());
      _exit(127);
    }
    // Until its device is there, or it ended without one: a slow machine only makes this longer.
    while (!std::filesystem::is_symlink(folder / "board") && waitpid(pid_, nullptr, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;
  ~BoardProcess() { stop(); }

  std::filesystem::path device() const { return folder_ / "board"; }
  std::string log() const {
    std::ifstream file(folder_ / "board.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Each command the simulator logs is work done: a program and a board that both do nothing for the hang guard's
  // time are taken to hang, however slow the machine.
  std::function<std::size_t()> work_done() const {
    return [log_path = folder_ / "board.log"] {
      std::error_code error;
      const auto size = std::filesystem::file_size(log_path, error);
      return error ? std::size_t{0} : static_cast<std::size_t>(size);
    };
  }
  // Waits until the log shows what is waited for, as long as the board works: it gives up only when the board
  // did nothing for the hang guard's time.
  bool wait_for_log(const std::function<bool(const std::string& log)>& shown) const {
    std::string seen = log();
    for (int idle_ms = 0; idle_ms < hang_guard_seconds * 1000; idle_ms += 5) {
      if (shown(seen)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::string now = log();
      if (now.size() != seen.size()) idle_ms = 0;
      seen = std::move(now);
    }
    return false;
  }
  // Ends the simulator; its log then holds every command and the drive's state at the end.
  std::string stop() {
    std::string hung;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // A simulator that does not end is a fault of the test tool, said in the log rather than hanging the run.
      int waited_ms = 0;
      while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (waited_ms >= hang_guard_seconds * 1000) {
          kill(pid_, SIGKILL);
          waitpid(pid_, nullptr, 0);
          hung = "gwsim did not end on SIGTERM\n";
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waited_ms += 10;
      }
      pid_ = -1;
    }
    return log() + hung;
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace testing_support
