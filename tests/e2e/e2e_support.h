#pragma once
// End-to-end tests: the built program on image files in a temporary directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/expected_texts.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"

namespace e2e {

using fixture::shift_jis;

// A case's words as the name of a parameterised test.
inline std::string test_name(const char* words) {
  std::string name = words;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

inline std::string crlf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

inline fixture::Bytes pairs_of(const std::string& utf8) {
  fixture::Bytes pairs;
  if (!fixture::encode_text(utf8, pairs)) ADD_FAILURE() << "no Shift_JIS form: " << utf8;
  return pairs;
}

// The pairs of a text of that many lines, each the line given (with its line feed).
inline fixture::Bytes lines_of(const std::string& line, int count) {
  fixture::Bytes text;
  const fixture::Bytes pairs = pairs_of(line);
  for (int i = 0; i < count; ++i) text.insert(text.end(), pairs.begin(), pairs.end());
  return text;
}

// A document of a fixture floppy: its slot, its name's bytes (Shift_JIS, up to 8), where its walk starts, its text.
struct Document {
  int slot;
  std::string name;
  std::uint16_t start;
  fixture::Bytes text;
};

// A floppy of these documents, each at its start; damage and the rest are the test's own.
inline fixture::Floppy floppy_of(const std::vector<Document>& documents, int cylinders = 77) {
  fixture::Floppy floppy(cylinders);
  for (const Document& document : documents) {
    floppy.set_entry(document.slot, document.name, document.start);
    if (!document.text.empty()) floppy.write_document(document.start, document.text);
  }
  return floppy;
}

using expected::cannot_open;
using expected::cut_short;
using expected::menu;
using expected::no_floppy;
using expected::progress_and_end;
using expected::prompt;
using expected::question;
using expected::replace_question;

// A temporary directory to run the program in, with its disks and files.
class Workspace {
 public:
  void put(const std::string& name, const fixture::Bytes& bytes) const {
    dir.write(name, std::string(bytes.begin(), bytes.end()));
  }
  void put(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  testing_support::ProgramRun run(const std::vector<std::string>& arguments, const std::string& input,
                                  int timeout_seconds = testing_support::hang_guard_seconds) const {
    return testing_support::run_program(RUPOTXT_PROGRAM, arguments, input, dir.path().string(), timeout_seconds);
  }
  testing_support::ProgramRun run_in_locale(const std::string& locale, const std::vector<std::string>& arguments,
                                            const std::string& input) const {
    return testing_support::run_program(RUPOTXT_PROGRAM, arguments, input, dir.path().string(),
                                        testing_support::hang_guard_seconds, false, {"LC_ALL=" + locale});
  }
  // Under limits of the system's resources (RLIMIT_FSIZE, RLIMIT_AS...), each to that value.
  testing_support::ProgramRun run_limited(const std::vector<std::pair<int, rlim_t>>& limits,
                                          const std::vector<std::string>& arguments,
                                          const std::function<std::size_t()>& work_done = {}) const {
    return testing_support::run_program(RUPOTXT_PROGRAM, arguments, "", dir.path().string(),
                                        testing_support::hang_guard_seconds, false, {"LC_ALL=C"}, limits, work_done);
  }
  // While a device it talks to works (a simulated board, whose work_done grows): hung only when neither does.
  testing_support::ProgramRun run_while(const std::function<std::size_t()>& work_done,
                                        const std::vector<std::string>& arguments, const std::string& input) const {
    return testing_support::run_program(RUPOTXT_PROGRAM, arguments, input, dir.path().string(),
                                        testing_support::hang_guard_seconds, false, {"LC_ALL=C"}, {}, work_done);
  }
  std::string read(const std::string& name) const { return dir.read(name); }
  bool exists(const std::string& name) const { return dir.exists(name); }
  std::string path(const std::string& name) const { return dir.file(name); }

  testing_support::TempDir dir;
};

// The most memory a run of the program took, in kilobytes, or -1.
inline long peak_kilobytes(const Workspace& workspace, const std::vector<std::string>& arguments) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(workspace.dir.path().c_str()) != 0) _exit(127);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    // The address sanitizer keeps what is freed for a while, to catch its later use: not here, where the peak is
    // what is measured.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
    std::vector<char*> argv = {const_cast<char*>(RUPOTXT_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(RUPOTXT_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace e2e
