// Fuzz target: the names an export gives its files, from any slot bytes:
// never a control byte, a "/", a hidden or an empty name, and the collision
// number always before the extension.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "batch/export_file.h"
#include "encoding/cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  char slot[9] = {};
  const std::size_t name_length = size - 1 < 8 ? size - 1 : 8;
  std::memcpy(slot, data + 1, name_length);
  const int document = 1 + data[0] % 21;
  const std::string system_name = batch::export_name(slot, document);
  for (const std::string& name : {system_name, encoding::cp932_name_to_utf8(system_name.c_str())}) {
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) std::abort();
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F) std::abort();
    }
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".TXT") != 0) std::abort();
    const std::string second = batch::numbered_name(name, 2);
    if (second.compare(second.size() - 4, 4, ".TXT") != 0 || second.find("~2.TXT") == std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
