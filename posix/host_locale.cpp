#include "posix/host_locale.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encoding/cp932.h"

namespace posix {

namespace {

encoding::TerminalCodeset codeset_named(const std::string& name) {
  std::string folded;
  for (char c : name) {
    if (c != '-' && c != '_') folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (folded == "UTF8") return encoding::TerminalCodeset::utf8;
  for (const char* shift_jis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI"}) {
    if (folded == shift_jis) return encoding::TerminalCodeset::shift_jis;
  }
  for (const char* euc_jp : {"EUCJP", "UJIS"}) {
    if (folded == euc_jp) return encoding::TerminalCodeset::euc_jp;
  }
  return encoding::TerminalCodeset::other;
}

// The locale the environment names for the character type, as POSIX looks it up.
std::string locale_named() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != 0) return value;
  }
  return "";
}

}  // namespace

encoding::TerminalCodeset host_codeset(std::string* assumed) {
  const std::string named = locale_named();
  // Only the character type: the system's error texts stay those of the C locale.
  const bool installed = std::setlocale(LC_CTYPE, "") != nullptr;
  const std::string codeset = installed ? nl_langinfo(CODESET) : "";
  // The C locale says nothing of the terminal (containers, ssh, cron have it), nor does a
  // locale that is not installed: UTF-8, unless the name itself says another codeset.
  const bool says_nothing = !installed || codeset == "ANSI_X3.4-1968" || codeset.empty();
  if (!says_nothing) return codeset_named(codeset);
  const std::size_t dot = named.find('.');
  const std::string named_codeset =
      dot == std::string::npos ? "" : named.substr(dot + 1, named.find('@', dot) - dot - 1);
  if (assumed != nullptr && !installed) *assumed = named;
  return named_codeset.empty() ? encoding::TerminalCodeset::utf8 : codeset_named(named_codeset);
}

void Utf8TypedLines::to_system(const char* typed, char* line, std::size_t capacity) {
  encoding::utf8_line_to_cp932(typed, line, capacity);
}

void LocaleFileNames::to_host(const char* name, char* host_name, std::size_t capacity) {
  const std::string converted = encoding::host_file_name(name, file_system_);
  const std::size_t length = converted.size() < capacity - 1 ? converted.size() : capacity - 1;
  std::memcpy(host_name, converted.data(), length);
  host_name[length] = 0;
}

void EucJpTypedLines::to_system(const char* typed, char* line, std::size_t capacity) {
  std::size_t written = 0;
  iconv_t converter = iconv_open("CP932", "EUC-JP");
  if (converter != reinterpret_cast<iconv_t>(-1)) {
    char* in = const_cast<char*>(typed);
    std::size_t in_left = std::strlen(typed);
    char* out = line;
    std::size_t out_left = capacity - 1;
    while (in_left > 0 && out_left > 0) {
      if (iconv(converter, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) break;  // cut to fit, at a whole character
      // A byte that begins no EUC-JP character: dropped.
      ++in;
      --in_left;
    }
    written = static_cast<std::size_t>(out - line);
    iconv_close(converter);
  }
  line[written] = 0;
}

TerminalTranscoder::TerminalTranscoder(encoding::ConsoleSink& terminal, const char* codeset)
    : terminal_(terminal), codeset_(codeset) {}

TerminalTranscoder::~TerminalTranscoder() {
  if (converter_ != nullptr && converter_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(converter_));
}

void TerminalTranscoder::emit(const char* bytes, std::size_t length) {
  // Opened at the first text: a program that never writes to such a terminal never loads the converter.
  if (converter_ == nullptr) converter_ = iconv_open(codeset_, "UTF-8");
  if (converter_ == reinterpret_cast<void*>(-1)) {
    terminal_.emit(bytes, length);
    return;
  }
  pending_.append(bytes, length);
  char* in = pending_.data();
  std::size_t in_left = pending_.size();
  std::string converted;
  char chunk[1024];
  while (in_left > 0) {
    char* out = chunk;
    std::size_t out_left = sizeof chunk;
    const std::size_t result = iconv(static_cast<iconv_t>(converter_), &in, &in_left, &out, &out_left);
    converted.append(chunk, static_cast<std::size_t>(out - chunk));
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    if (errno == EINVAL) break;  // a character cut short: the rest comes with the next text
    // A character the terminal's set lacks (or a byte of no character): one "?" for all its bytes.
    converted += '?';
    std::size_t skip = 1;
    while (skip < in_left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    in += skip;
    in_left -= skip;
  }
  pending_.erase(0, pending_.size() - in_left);
  terminal_.emit(converted.data(), converted.size());
}

}  // namespace posix
