/*
 * Reads the terminal's character set from the environment's locale, and converts typed lines from
 * UTF-8 to CP932 and file names from CP932 to UTF-8.
 */
#include "platform/posix/host_locale.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstring>
#include <string>

#include "encoding/cp932.h"

namespace platform {

encoding::TerminalCodeset host_codeset() {
  // Only the character type: the system's error texts stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0) return encoding::TerminalCodeset::utf8;
  // Shift_JIS goes by several names, matched here in upper or lower case.
  for (const char* shift_jis : {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J"}) {
    if (strcasecmp(codeset, shift_jis) == 0) return encoding::TerminalCodeset::shift_jis;
  }
  return encoding::TerminalCodeset::other;
}

void Utf8TypedLines::to_system(const char* typed, char* line, std::size_t capacity) {
  encoding::utf8_line_to_cp932(typed, line, capacity);
}

void Utf8FileNames::to_host(const char* name, char* host_name, std::size_t capacity) {
  const std::string converted = encoding::cp932_name_to_utf8(name);
  // capacity must be at least 1, for the terminator: with 8, at most 7 bytes of the name are
  // copied and the rest is cut.
  const std::size_t length = converted.size() < capacity - 1 ? converted.size() : capacity - 1;
  std::memcpy(host_name, converted.data(), length);
  host_name[length] = 0;
}

}  // namespace platform
