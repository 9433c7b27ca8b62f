#include "convert/code_table.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "convert/jis_arithmetic.h"
#include "encoding/cp932.h"
#include "encoding/terminal_text.h"

namespace convert {
namespace {

// The white space of formatted input; 0Dh never reaches the scan in text mode.
bool is_blank(unsigned char byte) { return byte == ' ' || (byte >= 0x09 && byte <= 0x0D); }

int hex_digit_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Copies the token [begin, end) into text, keeping whole Shift_JIS
// characters only, so that a cut never leaves half a character behind.
void store_text(const unsigned char* begin, const unsigned char* end, char* text) {
  int length = 0;
  const unsigned char* p = begin;
  while (p < end) {
    const int width = (is_shift_jis_lead(*p) && p + 1 < end) ? 2 : 1;
    if (length + width > replacement_text_bytes - 1) break;
    for (int i = 0; i < width; ++i) text[length++] = static_cast<char>(p[i]);
    p += width;
  }
  text[length] = 0;
}

// Shift_JIS as a table is written: single bytes below 80h and two-byte characters. UTF-8 Japanese read as
// Shift_JIS almost always breaks that, or leaves half-width katakana among the pairs, which tables hardly hold.
bool reads_as_full_width_shift_jis(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) continue;
    if (!is_shift_jis_lead(byte) || i + 1 == bytes.size()) return false;
    const auto trail = static_cast<unsigned char>(bytes[++i]);
    if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool table_is_utf8(const std::string& bytes) {
  bool beyond_ascii = false;
  for (const char byte : bytes) beyond_ascii = beyond_ascii || static_cast<unsigned char>(byte) >= 0x80;
  return beyond_ascii && encoding::valid_utf8(bytes) == bytes && !reads_as_full_width_shift_jis(bytes);
}

std::string table_line_from_utf8(const std::string& line) {
  // Shift_JIS never takes more bytes than UTF-8 for a character.
  std::string converted(line.size() + 1, '\0');
  encoding::utf8_line_to_cp932(line.c_str(), converted.data(), converted.size());
  converted.resize(std::char_traits<char>::length(converted.c_str()));
  return converted;
}

int CodeTable::scan_for(std::uint16_t key) const {
  for (int slot = 0; slot < count; ++slot) {
    if (entries[slot].code == key) return slot;
  }
  return -1;
}

void CodeTable::index_entries() {
  for (std::uint16_t& slot : slot_of_code_) slot = 0;
  // From the last slot to the first, so that the first of several lines with one code wins.
  for (int slot = count - 1; slot >= 0; --slot)
    slot_of_code_[entries[slot].code] = static_cast<std::uint16_t>(slot + 1);
  indexed_ = true;
}

void scan_table_line(const char* line, CodeTable::Entry& entry) {
  const auto* p = reinterpret_cast<const unsigned char*>(line);
  while (is_blank(*p)) ++p;
  if (*p == 0) return;
  const unsigned char* token = p;
  while (*p != 0 && !is_blank(*p)) ++p;
  store_text(token, p, entry.text);

  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit_value(p[2]) >= 0) p += 2;
  if (hex_digit_value(*p) < 0) return;
  std::uint16_t value = 0;
  for (int digit; (digit = hex_digit_value(*p)) >= 0; ++p) {
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  entry.code = negative ? static_cast<std::uint16_t>(-value) : value;
}

void CodeTableLoader::load_code_table() {
  if (table_.loaded) return;
  int error = 0;
  platform::TextReader* file = source_.open(error);
  if (file == nullptr) fail("Error No ", " file", error);

  int slot = 0;
  // Each slot's line as read, to be read again should the whole table be UTF-8.
  std::string lines[code_table_slots];
  while (slot < code_table_slots) {
    file->read_line(line_.bytes, table_line_piece);
    scan_table_line(line_.bytes, table_.entries[slot]);
    lines[slot] = line_.bytes;
    if (file->at_end()) break;
    if (file->has_error()) fail("Error No data in ", "", file->error_number());
    ++slot;
  }
  file->close();
  read_utf8_table(lines, slot);
  table_.count = static_cast<std::uint16_t>(slot);
  table_.index_entries();
  table_.loaded = true;
}

void CodeTableLoader::read_utf8_table(const std::string* lines, int slots) {
  std::string whole;
  for (int slot = 0; slot < slots; ++slot) whole += lines[slot];
  if (!table_is_utf8(whole)) return;
  for (int slot = 0; slot < slots; ++slot) {
    table_.entries[slot] = {};
    scan_table_line(table_line_from_utf8(lines[slot]).c_str(), table_.entries[slot]);
  }
  char note[1100];
  std::snprintf(note, sizeof note,
                "rupotxt: %s is UTF-8 text, not Shift_JIS: it is read as UTF-8, and its replacements go into the "
                "files in Shift_JIS",
                source_.name());
  errors_.report_note(note);
}

void CodeTableLoader::fail(const char* before_name, const char* after_name, int error_number) {
  // An error without a number would end the program with status 0, as if all went well.
  if (error_number == 0) error_number = EIO;
  char message[1100];
  std::snprintf(message, sizeof message, "%s%s%s", before_name, source_.name(), after_name);
  errors_.report_system_error(message, error_number);
  termination_.end_program(error_number);
}

}  // namespace convert
