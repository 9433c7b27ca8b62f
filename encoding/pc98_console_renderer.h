#pragma once
#include <cstddef>
#include <string>

#include "encoding/console_sink.h"
#include "encoding/cp932.h"

namespace encoding {

// Plays the PC-9801 console on a UTF-8 terminal: Shift_JIS text becomes
// UTF-8, the PC-9801's escape sequences become their xterm forms, and every
// other control byte or sequence is shown, never obeyed: names read off a
// floppy reach the screen, and a hostile image must not drive the terminal.
// Its state lasts across writes, so a character or a sequence may be split.
class Pc98ConsoleRenderer final : public ConsoleSink {
 public:
  explicit Pc98ConsoleRenderer(ConsoleSink& terminal) : terminal_(terminal) {}
  void emit(const char* bytes, std::size_t length) override;

  // What puts the terminal back as it was: attributes reset, cursor shown.
  static const char farewell[];

 private:
  enum class State { text, escape, control_sequence };
  void take(unsigned char byte);
  void put_character(const char* utf8, std::size_t length);
  // Ends a character still waiting for its trail byte: it is none.
  void end_character();
  void text_byte(unsigned char byte);
  void finish_sequence(unsigned char final_byte);
  void show_inert_sequence();
  void show_control(unsigned char byte);

  ConsoleSink& terminal_;
  Cp932Stream text_;
  State state_ = State::text;
  std::string sequence_;  // the parameter bytes of a control sequence so far
  std::string out_;
};

}  // namespace encoding
