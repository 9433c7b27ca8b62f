#pragma once
#include <cstdint>

#include "layout/directory.h"
#include "platform/console.h"
#include "platform/document_slots.h"
#include "platform/termination.h"

namespace driver {

inline constexpr int menu_entries = platform::document_slots;
inline constexpr int entries_per_menu_line = 3;
inline constexpr int answer_line_bytes = 130;  // 129 bytes and a terminator

struct AnswerLine {
  char bytes[answer_line_bytes] = {};
};

// Blanks, one optional sign, decimal digits in 16-bit arithmetic that wraps.
std::int16_t parse_number(const char* line);

class Menu {
 public:
  Menu(platform::Console& console, platform::Termination& termination, const layout::Directory& directory,
       AnswerLine& answer)
      : console_(console), termination_(termination), directory_(directory), answer_(answer) {}

  void show_menu();
  // A document number from 1 to 21; the end answer ends the program with status 0.
  int read_choice();

 private:
  platform::Console& console_;
  platform::Termination& termination_;
  const layout::Directory& directory_;
  AnswerLine& answer_;
};

}  // namespace driver
