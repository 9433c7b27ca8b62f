// Fuzz target: the whole walk of one document over an arbitrary floppy:
// any directory entry, any sectors, any status. It must end, and its file
// must hold exactly the non-empty lines that the conversion gave.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/text_run.h"
#include "disk/disk_access.h"
#include "layout/document_walk.h"
#include "tests/support/table_converter.h"

namespace {

// Sectors come from the fuzzer's bytes, repeated; a status byte per sector decides failures.
class FuzzedBios final : public platform::DiskBios {
 public:
  FuzzedBios(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t interrupt_1bh(platform::DiskBiosRegisters& r) override {
    if (++calls_ > 2000) std::abort();  // more reads than one document can ever need
    const std::size_t sector_index = static_cast<std::size_t>(r.cl) * 16 + r.dl;
    const std::uint8_t status = size_ == 0 ? 0 : data_[sector_index % size_];
    if (status > 0xF8) return status;  // now and then a failed read
    for (std::size_t i = 0; i < r.bx; ++i) r.es_bp[i] = size_ == 0 ? 0 : data_[(sector_index * 256 + i) % size_];
    return 0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  int calls_ = 0;
};

// Remembers every non-empty line that the real conversion returns.
class RecordingConverter final : public convert::RunConverter {
 public:
  explicit RecordingConverter(convert::RunConverter& inner) : inner_(inner) {}
  const char* convert_run(const std::uint8_t* pairs, std::int16_t available) override {
    if (available <= 0 || available > 256 || available % 2 != 0) std::abort();
    const char* line = inner_.convert_run(pairs, available);
    if (line[0] != 0) lines += line;
    return line;
  }
  std::string lines;

 private:
  convert::RunConverter& inner_;
};

struct StringWriter final : platform::TextWriter {
  void write_string(const char* text) override {
    if (text[0] == 0) std::abort();  // an empty line is never written
    content += text;
  }
  void flush() override {}
  bool failed() const override { return false; }
  bool close() override { return true; }
  std::string content;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int document = 1 + data[0] % 21;
  FuzzedBios bios(data + 1, size - 1);
  disk::DiskAccess disk(bios);
  // One converter for every input: its table holds the same line throughout, and deciding every pair costs more
  // than many a walk.
  static testing_support::TableConverter converter({{"1234567 2121\n"}, {"", true}});
  RecordingConverter recording(converter.converter);
  layout::DocumentWalk walk(disk, recording);
  StringWriter output;
  walk.convert_document(output, document);
  if (output.content != recording.lines) std::abort();
  return 0;
}
