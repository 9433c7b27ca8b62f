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

void ExportFile::put_utf8_of(const unsigned char* bytes, std::size_t length) {
  char utf8[8];
  std::size_t utf8_length = 0;
  if (bytes[0] < 0x80) {
    content_ += static_cast<char>(bytes[0]);
  } else if (decoder_.decode(bytes, length, utf8, utf8_length)) {
    content_.append(utf8, utf8_length);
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
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (pending_lead_ >= 0) {
      const unsigned char pair[2] = {static_cast<unsigned char>(pending_lead_), *p};
      pending_lead_ = -1;
      char utf8[8];
      std::size_t utf8_length = 0;
      if (decoder_.decode(pair, 2, utf8, utf8_length)) {
        content_.append(utf8, utf8_length);
        continue;
      }
      put_utf8_of(pair, 1);  // not a character: the lead alone, and the byte on its own
    }
    if (*p == '\n') {
      put_line_end();
    } else if (platform::is_cp932_lead(*p)) {
      pending_lead_ = *p;  // its trail may come with the next line, as in the Shift_JIS file
    } else {
      put_utf8_of(p, 1);
    }
  }
}

bool ExportFile::close() {
  if (pending_lead_ >= 0) {
    const unsigned char lead = static_cast<unsigned char>(pending_lead_);
    pending_lead_ = -1;
    put_utf8_of(&lead, 1);
  }
  return true;
}

}  // namespace batch
