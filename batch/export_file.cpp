#include "batch/export_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "batch/batch_parts.h"
#include "driver/export_dialogue.h"
#include "encoding/cp932.h"
#include "encoding/shift_jis.h"

namespace batch {

std::string numbered_name(const std::string& name, int try_number) {
  if (try_number == 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, split) + "~" + std::to_string(try_number) + name.substr(split);
}

namespace {

// Whether the bytes are one CP932 character, which every host names the same way.
bool is_character(const char* bytes, std::size_t length) {
  char utf8[8];
  std::size_t utf8_length = 0;
  return encoding::decode_cp932(reinterpret_cast<const unsigned char*>(bytes), length, utf8, utf8_length);
}

}  // namespace

std::string export_name(const char* slot, int document) {
  char default_name[driver::output_name_bytes];
  driver::build_default_name(slot, default_name);
  const std::string built = default_name;
  // Split into characters first, then each made safe: a lead byte whose next byte makes no character with it is
  // a bad character of its own (the next byte begins the next one), as is a byte that begins none; each keeps a
  // place in the name.
  std::string name;
  for (std::size_t at = 0; at < built.size(); ++at) {
    const char byte = built[at];
    if (encoding::is_shift_jis_lead(static_cast<unsigned char>(byte))) {
      if (at + 1 < built.size() && is_character(&built[at], 2)) {
        name.append(built, at, 2);  // a trail byte may be '\\' or '|', and is no character of its own
        ++at;
      } else {
        name += '_';
      }
    } else if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F || !is_character(&byte, 1)) {
      name += '_';
    } else if (const char* full_width = full_width_of(byte, true)) {
      name += full_width;
    } else {
      name += byte;
    }
  }
  if (name[0] == '.') {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", document);
    name = number + name;
  }
  // A device's name stays one whatever its extension: CON.TXT is CON on Windows.
  const std::size_t stem_end = std::min(name.find('.'), name.size());
  if (!is_device_name(name.substr(0, stem_end))) return name;
  // Appended, not inserted: GCC 12 warns falsely (-Wrestrict) on std::string::insert here.
  std::string marked = name.substr(0, stem_end);
  return marked.append("_").append(name, stem_end, std::string::npos);
}

}  // namespace batch
