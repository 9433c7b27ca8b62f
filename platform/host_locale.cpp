#include "platform/host_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/cp932.h"

namespace platform {

bool host_locale_is_utf8() {
  // Only the character type: the system's error texts stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

void Utf8TypedLines::to_system(const char* typed, char* line, std::size_t capacity) {
  utf8_line_to_cp932(typed, line, capacity);
}

void Utf8FileNames::to_host(const char* name, char* host_name, std::size_t capacity) {
  const std::string converted = cp932_name_to_utf8(name);
  const std::size_t length = converted.size() < capacity - 1 ? converted.size() : capacity - 1;
  std::memcpy(host_name, converted.data(), length);
  host_name[length] = 0;
}

}  // namespace platform
