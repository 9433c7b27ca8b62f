// Fuzz target: convert_run on any bytes and any available count, held to its promises.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "convert/text_run.h"
#include "tests/support/table_converter.h"

namespace {

// A converter for each table, made once: deciding every pair costs more than a run.
testing_support::TableConverter& converter_with(bool long_texts) {
  static testing_support::TableConverter with_long_texts(
      {{"1234567 2121\n"}, {"a 2122\n"}, {"%x%#xyz 3021\n"}, {"", true}});
  static testing_support::TableConverter with_no_table;
  return long_texts ? with_long_texts : with_no_table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::int16_t available = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  // The third byte's low bit chooses a table with long texts, so full lines can overflow the fill limit.
  convert::TextRunConverter& converter = converter_with((data[2] & 1) != 0).converter;
  // The given bytes exactly, so that a read past them is caught too.
  const std::size_t given = size - 3;
  std::unique_ptr<std::uint8_t[]> pairs(new std::uint8_t[given == 0 ? 1 : given]);
  std::memcpy(pairs.get(), data + 3, given);
  const std::int16_t usable =
      available > static_cast<std::int16_t>(given) ? static_cast<std::int16_t>(given) : available;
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
