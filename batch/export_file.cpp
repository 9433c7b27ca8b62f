#include "batch/export_file.h"

#include <cstdio>
#include <cstring>

#include "driver/export_dialogue.h"

namespace batch {

std::string numbered_name(const std::string& name, int try_number) {
  if (try_number == 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, split) + "~" + std::to_string(try_number) + name.substr(split);
}

std::string export_name(const char* slot, int document) {
  char default_name[driver::output_name_bytes];
  driver::build_default_name(slot, default_name);
  std::string name = default_name;
  for (char& byte : name) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '_';
  }
  if (name[0] == '.') {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", document);
    name = number + name;
  }
  return name;
}

}  // namespace batch
