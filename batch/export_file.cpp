#include "batch/export_file.h"

#include <cstdio>
#include <cstring>

#include "driver/export_dialogue.h"
#include "platform/text_mode.h"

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

void ExportFile::put_line_end() {
  ++lines_;
  content_ += newline_ == Newline::crlf ? "\r\n" : "\n";
}

void ExportFile::put_character(const char* utf8, std::size_t length) {
  if (utf8 != nullptr) {
    content_.append(utf8, length);
  } else {
    ++replaced_;
    content_ += "\xEF\xBF\xBD";
  }
}

void ExportFile::write_string(const char* text) {
  if (encoding_ == Encoding::shift_jis) {
    // The system's bytes as they are; only the line ends are chosen.
    platform::split_at_line_feeds(
        text, std::strlen(text), [this](const char* bytes, std::size_t length) { content_.append(bytes, length); },
        [this] { put_line_end(); });
    return;
  }
  // A character's trail byte may come with the next line, as in the Shift_JIS file.
  const auto character = [this](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    put_character(utf8, length);
  };
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // The common case at once: a whole character in this line, with nothing waiting before it.
    if (!text_.waiting()) {
      if (*p < 0x80 && *p != '\n') {
        content_.push_back(static_cast<char>(*p));
        continue;
      }
      char utf8[8];
      std::size_t length = 0;
      if (encoding::is_shift_jis_lead(*p) && p[1] != 0 && encoding::decode_cp932(p, 2, utf8, length)) {
        content_.append(utf8, length);
        ++p;
        continue;
      }
    }
    if (*p == '\n') {
      text_.finish(character);
      put_line_end();
    } else {
      text_.take(*p, character);
    }
  }
}

bool ExportFile::close() {
  text_.finish([this](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    put_character(utf8, length);
  });
  return true;
}

}  // namespace batch
