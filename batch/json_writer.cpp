/*
 * Builds JSON by appending text: strings are quoted and escaped, and every typed add ends in
 * member(), which writes the separator, the quoted key and a value that is JSON by then. A key
 * added twice appears twice.
 */
#include "batch/json_writer.h"

#include <cstdio>

namespace batch {

std::string json_string(const std::string& utf8) {
  std::string quoted;
  quoted.reserve(utf8.size() + 2);
  quoted += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Bytes from 0x80 up count as plain, so UTF-8 sequences stay whole. Plain bytes wait from
    // plain_from on and are copied as one run at the next escape or at the end.
    if (c != '"' && c != '\\' && c >= 0x20 && c != 0x7F) continue;
    quoted.append(utf8, plain_from, i - plain_from);
    plain_from = i + 1;
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    }
  }
  quoted.append(utf8, plain_from, std::string::npos);
  quoted += '"';
  return quoted;
}

JsonObject& JsonObject::member(const char* key, const std::string& json) {
  if (!members_.empty()) members_ += ", ";
  members_.append(json_string(key)).append(": ").append(json);
  return *this;
}

JsonObject& JsonObject::add(const char* key, const std::string& utf8_text) {
  return member(key, json_string(utf8_text));
}
JsonObject& JsonObject::add(const char* key, long number) { return member(key, std::to_string(number)); }
JsonObject& JsonObject::add(const char* key, bool value) { return member(key, value ? "true" : "false"); }
JsonObject& JsonObject::add_null(const char* key) { return member(key, "null"); }
JsonObject& JsonObject::add_json(const char* key, const std::string& json) { return member(key, json); }

std::string json_lines(const std::vector<std::string>& items) {
  std::string lines = "[";
  // An empty list gives "[", a line end and "]".
  for (std::size_t i = 0; i < items.size(); ++i) lines.append(i == 0 ? "\n  " : ",\n  ").append(items[i]);
  return lines + "\n]";
}

}  // namespace batch
