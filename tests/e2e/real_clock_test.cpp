// The program as shipped, on the real clock: a pause of the dialogue lasts
// as long as it says and costs the processor nothing. (Every other
// end-to-end test runs the variant of virtual time.)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

TEST(RealClock, APauseLastsItsSecondsAndSleeps) {
  Workspace workspace;
  fixture::Floppy floppy;
  floppy.set_entry(1, "MEMO", 0x0003);
  workspace.put("disk.d88", floppy.d88());
  workspace.put("MOJITAB.FIL", std::string());
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(workspace.dir.path().c_str()) != 0) _exit(127);
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    execl(RUPOTXT_REAL_PROGRAM, RUPOTXT_REAL_PROGRAM, "disk.d88", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // A file that cannot be opened: the red message stays for 3 seconds of the clock.
  const std::string answers = "\n1\nno/such/folder/x.txt\nE\n";
  ASSERT_EQ(write(input[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  close(input[1]);
  int status = 0;
  struct rusage usage;
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double processor_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(seconds, 2.0);  // more than 3 - 1 seconds of a clock of whole seconds
  // Not minutes (seconds taken for milliseconds, or a pause counted twice); a loaded machine may well add seconds
  // to the program's own start and end, so that is all the wall clock can say here.
  EXPECT_LT(seconds, 60.0);
  // A pause that polled the clock would spend the whole 3 seconds on the processor; a sleeping one
  // spends only the program's own start and end, which a sanitized build on a busy machine makes slow.
  EXPECT_LT(processor_ms, 500.0);
}

}  // namespace
}  // namespace e2e
