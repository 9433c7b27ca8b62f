#pragma once
#include <cstdint>
#include <string>

#include "convert/line_buffer.h"
#include "platform/code_table_source.h"
#include "platform/termination.h"

namespace convert {

inline constexpr int code_table_slots = 256;
inline constexpr int replacement_text_bytes = 8;  // 7 bytes and a terminator
inline constexpr char code_table_file_name[] = "MOJITAB.FIL";
// Table lines are read at most this many bytes at a time; longer lines come in pieces.
inline constexpr int table_line_piece = 256;

struct CodeTable {
  struct Entry {
    std::uint16_t code = 0;
    char text[replacement_text_bytes] = {};
  };
  Entry entries[code_table_slots];
  std::uint16_t count = 0;
  bool loaded = false;

  // The slot of the first entry whose code is the key, or -1.
  int find_slot(std::uint16_t key) const {
    if (!indexed_) return scan_for(key);
    return slot_of_code_[key] - 1;
  }
  // The text of the first entry whose code is the key, or nullptr.
  const char* find_replacement(std::uint16_t key) const {
    const int slot = find_slot(key);
    return slot < 0 ? nullptr : entries[slot].text;
  }
  // Makes every later lookup one step: the first slot of each code, by code.
  void index_entries();

 private:
  int scan_for(std::uint16_t key) const;
  // 1 + the first slot whose code is the key, 0 for none; used once indexed.
  std::uint16_t slot_of_code_[65536] = {};
  bool indexed_ = false;
};

// Scans one table line as "%s %x" would: the replacement text (cut to the
// whole Shift_JIS characters that fit in 7 bytes), then a hexadecimal code
// whose low 16 bits are kept. A field that is not found is left untouched.
void scan_table_line(const char* line, CodeTable::Entry& entry);

// A table saved by a UTF-8 editor: its bytes are UTF-8 beyond ASCII, and not Shift_JIS text of full-width
// characters. A table that reads both ways is Shift_JIS, as tables always were.
bool table_is_utf8(const std::string& bytes);
// Such a table's line, for the scan: each character in its Shift_JIS form, "_" for one Shift_JIS does not have.
std::string table_line_from_utf8(const std::string& line);

class CodeTableLoader {
 public:
  // source: where the table comes from, "MOJITAB.FIL" unless the user named another.
  CodeTableLoader(CodeTable& table, LineBuffer& line, platform::CodeTableSource& source, platform::ErrorReport& errors,
                  platform::Termination& termination)
      : table_(table), line_(line), source_(source), errors_(errors), termination_(termination) {}

  // Reads the table once per run; a file that cannot be opened or read
  // ends the program with the system error number as its status. Reading
  // stops once every slot is filled: a file that never ends (a device, a
  // pipe) cannot hold the program.
  void load_code_table();
  // For walks that only count: the table is taken as loaded and empty, and no file is read.
  void do_without_table() { table_.loaded = true; }

 private:
  // The message names the file: "Error No MOJITAB.FIL file", "Error No data in MOJITAB.FIL".
  [[noreturn]] void fail(const char* before_name, const char* after_name, int error_number);
  // A table saved as UTF-8 is read again from its lines (those of the first slots), each made Shift_JIS.
  void read_utf8_table(const std::string* lines, int slots);

  CodeTable& table_;
  LineBuffer& line_;
  platform::CodeTableSource& source_;
  platform::ErrorReport& errors_;
  platform::Termination& termination_;
};

}  // namespace convert
