#pragma once
#include <cstdio>
#include <string>

#include "platform/files.h"

namespace platform {

class HostTextReader final : public TextReader {
 public:
  void attach(std::FILE* file);
  bool in_use() const { return file_ != nullptr; }
  void read_line(char* line, int size) override;
  bool at_end() const override { return at_end_; }
  bool has_error() const override { return has_error_; }
  int error_number() const override { return error_number_; }
  void close() override;

 private:
  std::FILE* file_ = nullptr;
  bool at_end_ = false;
  bool has_error_ = false;
  int error_number_ = 0;
};

class HostTextWriter final : public TextWriter {
 public:
  void attach(std::FILE* file);
  bool in_use() const { return file_ != nullptr; }
  void write_string(const char* text) override;
  void flush() override;
  bool failed() const override { return failed_; }
  bool close() override;

 private:
  void note(bool ok);
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Names that the system gives in its own encoding, made into host names.
class FileNameTranslation {
 public:
  virtual ~FileNameTranslation() = default;
  // Writes the host name into host_name (capacity bytes, zero-terminated).
  virtual void to_host(const char* name, char* host_name, std::size_t capacity) = 0;
};

// The host file system, with a fixed pool of open files that termination closes.
class HostFileSystem final : public FileSystem {
 public:
  explicit HostFileSystem(FileNameTranslation* names = nullptr) : names_(names) {}
  TextReader* open_for_reading(const char* name, int& error) override;
  TextWriter* create_for_writing(const char* name, int& error) override;
  // Writes out and closes every file that is still open.
  void close_all();
  // Opens host_path wherever the system asks for the file of that name.
  void redirect(const char* system_name, const std::string& host_path) {
    redirected_name_ = system_name;
    redirected_path_ = host_path;
  }

 private:
  static constexpr int pool_size = 4;
  const char* host_name(const char* name);

  FileNameTranslation* names_;
  std::string redirected_name_;
  std::string redirected_path_;
  char host_name_[1024] = {};
  HostTextReader readers_[pool_size];
  HostTextWriter writers_[pool_size];
};

}  // namespace platform
