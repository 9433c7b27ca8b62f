#pragma once
// Runs the built program as a user would: arguments, piped standard input,
// a working directory; returns what it wrote and how it ended. A program
// that does nothing for timeout_seconds is taken to hang and killed; what it
// does is its output, and the work_done count where one is given (a
// simulated board's log), so that a slow machine only makes it slower.
// The guard is for a hang only: a sanitized program on a machine loaded many
// times over may well be silent for a minute.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Silence that is taken as a hang.
inline constexpr int hang_guard_seconds = 300;

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
};

inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& input, const std::string& directory,
                              int timeout_seconds = hang_guard_seconds, bool close_input = false,
                              const std::vector<std::string>& environment = {"LC_ALL=C"},
                              const std::vector<std::pair<int, rlim_t>>& limits = {},
                              const std::function<std::size_t()>& work_done = {}) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    for (const auto& [resource, most] : limits) {
      const rlimit limit = {most, most};
      if (setrlimit(resource, &limit) != 0) _exit(127);
    }
    // The tests choose the locale: the user's own would change what the program does with names.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (close_input) close(0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  ProgramRun run;
  std::size_t written = 0;
  int input_fd = in_pipe[1];
  if (input.empty()) {
    close(input_fd);
    input_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  std::size_t work = work_done ? work_done() : 0;
  std::size_t output = 0;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3] = {
        {out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}, {input_fd, POLLOUT, 0}};
    const int left_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left_ms <= 0) {
      run.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    poll(fds, input_fd >= 0 ? 3 : 2, std::min(left_ms, 200));
    const std::size_t work_now = work_done ? work_done() : 0;
    if (work_now != work || run.out.size() + run.err.size() != output) {
      work = work_now;
      output = run.out.size() + run.err.size();
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    }
    char chunk[65536];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? run.out : run.err).append(chunk, static_cast<std::size_t>(got));
      }
    }
    if (input_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = write(input_fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      if (put < 0 || written == input.size()) {
        close(input_fd);
        input_fd = -1;
      }
    }
  }
  if (input_fd >= 0) close(input_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) {
    run.status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    run.signal = WTERMSIG(wait_status);
  }
  return run;
}

}  // namespace testing_support
