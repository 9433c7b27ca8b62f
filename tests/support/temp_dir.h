/*
 * Gives tests a scratch directory with whole-file binary reads and writes, and a guard that
 * switches the process-wide current directory; declare the guard after the directory it enters, so
 * that it leaves before the removal.
 */
#pragma once
// A fresh directory for one test, removed afterwards.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rupotxt-test-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, hence the writable string.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // Without the owner's rights, had a test taken them away, the entries could not be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    // A file that cannot be opened reads as empty; exists() tells a missing one apart.
    std::ifstream input(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(input), {});
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

// Makes a directory the current one for as long as it lives.
class InDirectory {
 public:
  // The old directory is saved before the body changes it.
  explicit InDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace testing_support
