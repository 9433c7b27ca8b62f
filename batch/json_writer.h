#pragma once
#include <string>
#include <vector>

// The batch faces' JSON, in one layout: an object on one line, its members
// "key": value after each other; a list of objects one to a line.
namespace batch {

// A JSON string of valid UTF-8 text.
std::string json_string(const std::string& utf8);

class JsonObject {
 public:
  JsonObject& add(const char* key, const std::string& utf8_text);
  JsonObject& add(const char* key, const char* utf8_text) { return add(key, std::string(utf8_text)); }
  JsonObject& add(const char* key, long number);
  JsonObject& add(const char* key, int number) { return add(key, static_cast<long>(number)); }
  JsonObject& add(const char* key, bool value);
  JsonObject& add_null(const char* key);
  // A value that is JSON already: another object, a list.
  JsonObject& add_json(const char* key, const std::string& json);
  std::string text() const { return "{" + members_ + "}"; }

 private:
  JsonObject& member(const char* key, const std::string& json);
  std::string members_;
};

// "[\n  first,\n  second\n]": the items one to a line.
std::string json_lines(const std::vector<std::string>& items);

}  // namespace batch
