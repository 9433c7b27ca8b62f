/*
 * Looks through a code table's bytes for lines that would be loaded but not do what their writer
 * meant, and gives back a message for each. The encoding of the whole table is judged first, then
 * its lines one by one, up to the number of slots. Nothing is changed or loaded here.
 */
#include "batch/table_check.h"

#include "convert/code_table.h"
#include "encoding/terminal_text.h"

namespace batch {
namespace {

// The line feed is missing because the lines are already split at it; the carriage return is there
// so that CRLF tables parse alike.
bool is_blank(char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\v' || byte == '\f'; }
bool is_hex(char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

}  // namespace

std::vector<std::string> table_problems(const std::string& table, const std::string& name) {
  std::vector<std::string> problems;
  bool beyond_ascii = false;
  // Pure ASCII is valid in both encodings and says nothing, so the UTF-8 test needs a byte of 0x80
  // or above.
  for (const char byte : table) beyond_ascii = beyond_ascii || static_cast<unsigned char>(byte) >= 0x80;
  // Shift_JIS text is almost never valid UTF-8 beyond ASCII: a table that is, was saved by a UTF-8 editor.
  if (beyond_ascii && encoding::valid_utf8(table) == table) {
    problems.push_back(name +
                       " is UTF-8 text, not Shift_JIS: its replacements would go into the files as UTF-8 "
                       "bytes; save it as Shift_JIS (iconv -f UTF-8 -t CP932 " +
                       name + " > " + name + ".sjis, then put that in its place)");
  }
  std::size_t at = 0;
  // Blank lines are counted too, since they use up a slot.
  for (int line_number = 1; at < table.size() && line_number <= convert::code_table_slots; ++line_number) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    const std::string line = table.substr(at, end - at);
    at = end + 1;
    std::size_t p = 0;
    while (p < line.size() && is_blank(line[p])) ++p;
    const std::size_t token = p;
    while (p < line.size() && !is_blank(line[p])) ++p;
    const std::size_t token_bytes = p - token;
    while (p < line.size() && is_blank(line[p])) ++p;
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) ++p;
    // The prefix is skipped only before a hexadecimal digit, as strtol does in base 16: "0x8140"
    // goes on at the 8, while in "0x" alone the 0 is itself the number.
    if (p + 2 < line.size() && line[p] == '0' && (line[p + 1] == 'x' || line[p + 1] == 'X') && is_hex(line[p + 2]))
      p += 2;
    const std::string where = name + ": line " + std::to_string(line_number);
    if (token_bytes == 0 || p >= line.size() || !is_hex(line[p])) {
      problems.push_back(where + " does not parse (a replacement and a code in hexadecimal, \"text 8140\"): " +
                         "it takes a slot and replaces nothing");
      continue;
    }
    // One byte of the slot is not available to the text, so 7 bytes pass and 8 are reported.
    if (token_bytes > static_cast<std::size_t>(convert::replacement_text_bytes - 1)) {
      problems.push_back(where + ": the replacement is " + std::to_string(token_bytes) +
                         " bytes long: only its first 7 (its whole characters) are written");
    }
  }
  return problems;
}

}  // namespace batch
