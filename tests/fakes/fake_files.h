/*
 * Stands in for disk, process exit and error output, so that a test can script what the program
 * reads and inspect what it did. A test sets up names and failures on the file system first; the
 * program then opens readers and writers by name and gets plain pointers to objects the file
 * system owns. Those objects outlive their own close, so the test can look at their contents and
 * counters afterwards.
 */
#pragma once
// Test fakes: files in memory, with scripted reads and failures, and a
// termination that unwinds to the test instead of ending the process.
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/termination.h"

namespace platform {

// One read_line result: the bytes, and whether the stream then stands at its end or in error.
struct ScriptedRead {
  std::string bytes;
  bool at_end = false;
  int error = 0;        // the error number the stream then reports
  bool failed = false;  // in error even without a number
};

class FakeTextReader final : public TextReader {
 public:
  explicit FakeTextReader(std::deque<ScriptedRead> reads) : reads_(std::move(reads)) {}
  void read_line(char* line, int size) override {
    ++reads_made;
    // Once the script is used up, each further read gives an empty line at end of input, so a loop
    // that reads to the end stops.
    ScriptedRead next = reads_.empty() ? ScriptedRead{"", true, 0} : reads_.front();
    if (!reads_.empty()) reads_.pop_front();
    // Keeps one byte for the terminator, so size must be at least 1. What does not fit is dropped,
    // not kept for the next call: "abcdef" read with size 4 gives "abc", and the next read takes
    // the next scripted entry.
    const std::string bytes = next.bytes.substr(0, static_cast<std::size_t>(size - 1));
    bytes.copy(line, bytes.size());
    line[bytes.size()] = 0;
    at_end_ = next.at_end;
    error_ = next.error;
    failed_ = next.failed || next.error != 0;
  }
  bool at_end() const override { return at_end_; }
  bool has_error() const override { return failed_; }
  int error_number() const override { return error_; }
  void close() override { closed = true; }

  int reads_made = 0;
  bool closed = false;

 private:
  std::deque<ScriptedRead> reads_;
  bool at_end_ = false;
  int error_ = 0;
  bool failed_ = false;
};

class FakeTextWriter final : public TextWriter {
 public:
  void write_string(const char* text) override {
    if (fail_writes) {
      // Stays set for the writer's life, so close reports failure even if fail_writes is cleared
      // later.
      failed_ = true;
      return;
    }
    content += text;
  }
  void flush() override {
    ++flushes;
    // Content beyond this length was written after the last flush.
    flushed_length = content.size();
  }
  bool failed() const override { return failed_; }
  bool close() override {
    closed = true;
    return !fail_close && !failed_;
  }

  std::string content;
  std::size_t flushed_length = 0;
  int flushes = 0;
  bool closed = false;
  bool fail_writes = false;
  bool fail_close = false;

 private:
  bool failed_ = false;
};

class FakeFileSystem final : public FileSystem {
 public:
  void add_file(const std::string& name, std::deque<ScriptedRead> reads) {
    readers_[name] = std::make_unique<FakeTextReader>(std::move(reads));
  }
  void refuse(const std::string& name, int error) { refused_[name] = error; }

  // A name with a script opens even if it is also refused. Opening it again gives the same reader,
  // which goes on where its script stood.
  TextReader* open_path_for_reading(const char* name, int& error) override {
    ++opens_for_reading;
    auto found = readers_.find(name);
    if (found == readers_.end()) {
      error = refused_.count(name) ? refused_[name] : ENOENT;
      return nullptr;
    }
    return found->second.get();
  }
  int path_read_error(const char* name) override {
    if (readers_.count(name) != 0) return 0;
    return refused_.count(name) ? refused_[name] : ENOENT;
  }
  TextWriter* create_for_writing(const char* name, int& error) override {
    if (refused_.count(name)) {
      error = refused_[name];
      return nullptr;
    }
    created.push_back(name);
    auto& writer = writers_[name];
    // Creating a name again destroys its earlier writer and content, so older pointers to it
    // dangle.
    writer = std::make_unique<FakeTextWriter>();
    // Copied at creation: fail_writes_to has no effect on a writer that already exists.
    writer->fail_writes = failing_writes_.count(name) != 0;
    return writer.get();
  }
  void fail_writes_to(const std::string& name) { failing_writes_.insert(name); }
  bool would_replace(const char* name) override { return existing.count(name) != 0 || writers_.count(name) != 0; }
  // Names that stand in the folder before the program runs.
  std::set<std::string> existing;

  FakeTextReader* reader(const std::string& name) { return readers_.at(name).get(); }
  FakeTextWriter* writer(const std::string& name) {
    auto found = writers_.find(name);
    return found == writers_.end() ? nullptr : found->second.get();
  }

  std::deque<std::string> created;
  int opens_for_reading = 0;

 private:
  std::map<std::string, std::unique_ptr<FakeTextReader>> readers_;
  std::map<std::string, std::unique_ptr<FakeTextWriter>> writers_;
  std::map<std::string, int> refused_;
  std::set<std::string> failing_writes_;
};

// Thrown by the fake termination, so that a test sees how the program ended.
struct ProgramEnded {
  int status;
};

class FakeTermination final : public Termination {
 public:
 protected:
  // Throwing keeps the call from returning to the program, and destructors run on the way up to
  // the test.
  void finish(int status) override { throw ProgramEnded{status}; }
};

class FakeErrorReport final : public ErrorReport {
 public:
  void report_system_error(const char* message, int error_number) override {
    text += std::string(message) + ": " + std::strerror(error_number) + "\n";
  }
  void report_note(const char* message) override { text += std::string(message) + "\n"; }
  std::string text;
};

}  // namespace platform
