#include "driver/menu.h"

#include "driver/console_output.h"
#include "driver/console_texts.h"
#include "platform/exit_status.h"

namespace driver {
namespace {

// What the E key types on a Japanese keyboard in kana mode (half-width katakana I): an end answer too.
constexpr unsigned char kana_e = 0xB2;

}  // namespace

std::int16_t parse_number(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
  }
  std::uint16_t value = 0;
  // The cast keeps the low 16 bits after each digit, so 65537 gives 1. Without a digit the value
  // stays 0.
  for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<std::uint16_t>(value * 10 + (*p - '0'));
  if (negative) value = static_cast<std::uint16_t>(-value);
  return static_cast<std::int16_t>(value);
}

void Menu::show_menu() {
  put(console_, console_text::clear_screen);
  put(console_, console_text::cursor_on);
  put(console_, console_text::menu_title);
  for (int k = 1; k <= menu_entries; ++k) {
    print(console_, console_text::menu_entry, k, directory_.name(k));
    // With three entries to a line, the feed follows entries 3, 6 and so on up to 21, so the last
    // row is closed too.
    if (k % entries_per_menu_line == 0) put(console_, console_text::line_feed);
  }
  put(console_, console_text::menu_end);
  print(console_, console_text::menu_question, menu_entries);
  put(console_, console_text::cursor_off);
}

int Menu::read_choice() {
  for (;;) {
    // The end of the input can give no answer any more: it ends the program
    // as the end answer does, instead of waiting for ever.
    if (console_.read_line(answer_.bytes, answer_line_bytes) == platform::LineRead::end_of_input) {
      termination_.end_program(exit_status::success);
    }
    const auto first = static_cast<unsigned char>(answer_.bytes[0]);
    if (first == 'E' || first == 'e' || first == kana_e) termination_.end_program(exit_status::success);
    const int number = parse_number(answer_.bytes);
    if (number >= 1 && number <= menu_entries) return number;
  }
}

}  // namespace driver
