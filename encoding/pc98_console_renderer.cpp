#include "encoding/pc98_console_renderer.h"

#include <cstring>

#include "encoding/utf8.h"

namespace encoding {
namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned replacement_character = 0xFFFD;
// A PC-9801 sequence is a few bytes; anything longer is not one of them.
constexpr std::size_t longest_sequence = 16;

struct Translation {
  const char* parameters_and_final;
  const char* terminal;
};

// The PC-9801 console's sequences that the program writes, in xterm's words.
// The PC-9801 homes the cursor on a clear, has the cursor switch the other
// way round, and resets the attributes at every colour sequence.
constexpr Translation translations[] = {
    {"2J", "\x1b[2J\x1b[H"},
    {">5l", "\x1b[?25h"},
    {">5h", "\x1b[?25l"},
    {"s",
     "\x1b"
     "7"},
    {"u",
     "\x1b"
     "8"},
    {"31m", "\x1b[0;31m"},
    {"37m", "\x1b[0;37m"},
    {"36;5m", "\x1b[0;36;5m"},
};

bool passes_through(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' || byte == '\a';
}

}  // namespace

const char Pc98ConsoleRenderer::farewell[] = "\x1b[0m\x1b[?25h";

void Pc98ConsoleRenderer::emit(const char* bytes, std::size_t length) {
  out_.clear();
  for (std::size_t i = 0; i < length; ++i) take(static_cast<unsigned char>(bytes[i]));
  if (!out_.empty()) terminal_.emit(out_.data(), out_.size());
}

// C0 controls as their control pictures (U+2400 on), DEL as U+2421.
void Pc98ConsoleRenderer::show_control(unsigned char byte) { append_utf8(out_, byte == 0x7F ? 0x2421 : 0x2400 + byte); }

void Pc98ConsoleRenderer::show_inert_sequence() {
  show_control(escape);
  for (char c : sequence_) text_byte(static_cast<unsigned char>(c));
  sequence_.clear();
}

void Pc98ConsoleRenderer::finish_sequence(unsigned char final_byte) {
  sequence_ += static_cast<char>(final_byte);
  for (const Translation& translation : translations) {
    if (sequence_ == std::string("[") + translation.parameters_and_final) {
      out_ += translation.terminal;
      sequence_.clear();
      return;
    }
  }
  show_inert_sequence();
}

void Pc98ConsoleRenderer::put_character(const char* utf8, std::size_t length) {
  if (utf8 != nullptr && !is_c1_control(utf8, length)) {
    out_.append(utf8, length);  // CP932 keeps 5Ch and 7Eh as backslash and tilde
  } else {
    append_utf8(out_, replacement_character);
  }
}

void Pc98ConsoleRenderer::end_character() {
  text_.finish(
      [this](const char* utf8, std::size_t length, const unsigned char*, std::size_t) { put_character(utf8, length); });
}

void Pc98ConsoleRenderer::text_byte(unsigned char byte) {
  if (byte < 0x20 || byte == 0x7F) {
    end_character();  // a control byte is never the trail of a character
    if (passes_through(byte)) {
      out_ += static_cast<char>(byte);
    } else {
      show_control(byte);
    }
    return;
  }
  text_.take(byte, [this](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    put_character(utf8, length);
  });
}

void Pc98ConsoleRenderer::take(unsigned char byte) {
  switch (state_) {
    case State::escape:
      if (byte == '[') {
        sequence_.clear();
        sequence_.push_back('[');
        state_ = State::control_sequence;
        return;
      }
      state_ = State::text;
      show_control(escape);
      take(byte);
      return;
    case State::control_sequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::text;
        finish_sequence(byte);
        return;
      }
      if (byte >= 0x20 && byte <= 0x3F && sequence_.size() < longest_sequence) {
        sequence_ += static_cast<char>(byte);
        return;
      }
      state_ = State::text;
      show_inert_sequence();
      take(byte);
      return;
    case State::text:
      if (byte == escape) {
        end_character();
        state_ = State::escape;
        return;
      }
      text_byte(byte);
      return;
  }
}

}  // namespace encoding
