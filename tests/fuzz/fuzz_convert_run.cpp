// Fuzz target: convert_run on any bytes and any available count, held to its promises.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/text_run.h"
#include "platform/fake/fake_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int16_t available = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  // The first byte's low bits choose a table with long texts, so full lines can overflow the fill limit.
  platform::FakeFileSystem files;
  if (data[2] & 1) {
    files.add_file("MOJITAB.FIL", {{"1234567 2121\n"}, {"a 2122\n"}, {"%x%#xyz 3021\n"}, {"", true}});
  } else {
    files.add_file("MOJITAB.FIL", {{"", true}});
  }
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  convert::CodeTable table;
  auto line = std::make_unique<convert::LineBuffer>();  // alone on the heap: a write past it is caught
  convert::CodeTableLoader loader(table, *line, files, errors, termination);
  convert::TextRunConverter converter(table, loader, *line);
  // The given bytes exactly, so that a read past them is caught too.
  const std::size_t given = size - 3;
  std::unique_ptr<std::uint8_t[]> pairs(new std::uint8_t[given == 0 ? 1 : given]);
  std::memcpy(pairs.get(), data + 3, given);
  const std::int16_t usable = available > static_cast<std::int16_t>(given) ? static_cast<std::int16_t>(given) : available;
  const char* result = converter.convert_run(pairs.get(), usable);
  const int length = convert::line_length(result);
  const int consumed = convert::consumed_count(result);
  if (length + 3 > convert::line_buffer_bytes) std::abort();
  if (consumed % 2 != 0 || consumed < 0 || (usable > 0 && consumed > usable) || (usable <= 0 && consumed != 0)) {
    std::abort();
  }
  if (length > 0 && consumed < 2) std::abort();
  return 0;
}
