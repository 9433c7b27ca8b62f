// Fuzz target: the TeleDisk reader, from its row of the format table.
#include "tests/fuzz/format_row.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzing::fuzz_format_row("TeleDisk", data, size);
}
