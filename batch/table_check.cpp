#include "batch/table_check.h"

#include "convert/code_table.h"

namespace batch {
namespace {

bool is_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f'; }
// A document character's key: a JIS X 0208 row from 20h to 7Fh and a cell of at most 7Fh.
bool can_be_key(std::uint16_t code) { return code >= 0x2000 && code <= 0x7F7F && (code & 0xFF) <= 0x7F; }

// "# words": the text "#" with no code, or one no character has. It takes a slot and replaces nothing, which is all
// a comment should do, so it is said nothing of.
bool is_comment(const std::string& line) {
  std::size_t p = 0;
  while (p < line.size() && is_blank(line[p])) ++p;
  if (p == line.size() || line[p] != '#') return false;
  convert::CodeTable::Entry entry;
  convert::scan_table_line(line.c_str(), entry);
  return !can_be_key(entry.code);
}

bool is_hex(char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

}  // namespace

std::vector<std::string> table_problems(const std::string& table, const std::string& name) {
  std::vector<std::string> problems;
  // The loader reads a UTF-8 table in Shift_JIS, and says so itself: its lines are checked as it reads them.
  const bool utf8 = convert::table_is_utf8(table);
  std::size_t at = 0;
  for (int line_number = 1; at < table.size() && line_number <= convert::code_table_slots; ++line_number) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    const std::string line =
        utf8 ? convert::table_line_from_utf8(table.substr(at, end - at)) : table.substr(at, end - at);
    at = end + 1;
    if (is_comment(line)) continue;
    std::size_t p = 0;
    while (p < line.size() && is_blank(line[p])) ++p;
    const std::size_t token = p;
    while (p < line.size() && !is_blank(line[p])) ++p;
    const std::size_t token_bytes = p - token;
    while (p < line.size() && is_blank(line[p])) ++p;
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) ++p;
    if (p + 2 < line.size() && line[p] == '0' && (line[p + 1] == 'x' || line[p + 1] == 'X') && is_hex(line[p + 2]))
      p += 2;
    const std::string where = name + ": line " + std::to_string(line_number);
    if (token_bytes == 0 || p >= line.size() || !is_hex(line[p])) {
      problems.push_back(where + " does not parse (a replacement and a code in hexadecimal, \"text 8140\"): " +
                         "it takes a slot and replaces nothing");
      continue;
    }
    if (token_bytes > static_cast<std::size_t>(convert::replacement_text_bytes - 1)) {
      problems.push_back(where + ": the replacement is " + std::to_string(token_bytes) +
                         " bytes long: only its first 7 (its whole characters) are written");
    }
  }
  return problems;
}

}  // namespace batch
