// Fuzz target: a whole "MOJITAB.FIL", loaded through the host's text-mode reading, and checked for what the
// loader takes without a word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch/table_check.h"
#include "convert/code_table.h"
#include "posix/host_files.h"

namespace {

// The loader opens the file by its path; this file system hands it the fuzzer's bytes.
class MemoryFileSystem final : public platform::FileSystem {
 public:
  MemoryFileSystem(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
  platform::TextReader* open_path_for_reading(const char*, int& error) override {
    std::FILE* file = fmemopen(bytes_.empty() ? nullptr : bytes_.data(), bytes_.size(), "rb");
    if (file == nullptr) file = std::fopen("/dev/null", "rb");
    if (file == nullptr) {
      error = 24;
      return nullptr;
    }
    reader_.attach(file);
    return &reader_;
  }
  platform::TextWriter* create_for_writing(const char*, int& error) override {
    error = 13;
    return nullptr;
  }
  bool would_replace(const char*) override { return false; }
  int path_read_error(const char*) override { return 0; }

 private:
  std::vector<std::uint8_t> bytes_;
  posix::HostTextReader reader_;
};

struct Ended {};
class ThrowingTermination final : public platform::Termination {
 protected:
  void finish(int) override { throw Ended{}; }
};
class SilentErrors final : public platform::ErrorReport {
 public:
  void report_system_error(const char*, int) override {}
  void report_note(const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // At most a word for the whole file and one for each line the loader reads.
  const auto problems = batch::table_problems(std::string(data, data + size), "T");
  if (problems.size() > convert::code_table_slots + 1) std::abort();
  MemoryFileSystem files(data, size);
  SilentErrors errors;
  ThrowingTermination termination;
  auto table = std::make_unique<convert::CodeTable>();
  auto line = std::make_unique<convert::LineBuffer>();
  platform::CodeTableSource source(files, convert::code_table_file_name);
  convert::CodeTableLoader loader(*table, *line, source, errors, termination);
  try {
    loader.load_code_table();
  } catch (const Ended&) {
    return 0;
  }
  if (!table->loaded || table->count > convert::code_table_slots) std::abort();
  for (int slot = 0; slot < table->count; ++slot) {
    if (std::strlen(table->entries[slot].text) > 7) std::abort();
  }
  for (std::uint32_t key = 0x2000; key <= 0x7F7F; key += 0x0101)
    table->find_replacement(static_cast<std::uint16_t>(key));
  return 0;
}
