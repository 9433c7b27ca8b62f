// Fuzz target: floppy text on its way to a terminal. Names shown inert, in
// every character set, never hold a control; the PC-9801 console renderer
// lets out no escape but the translations of the program's own sequences.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "encoding/pc98_console_renderer.h"
#include "encoding/terminal_text.h"

namespace {

struct CapturingSink final : encoding::ConsoleSink {
  void emit(const char* bytes, std::size_t length) override { text.append(bytes, length); }
  std::string text;
};

// No C0 control, DEL or (in UTF-8) C1 control in what goes to a UTF-8 terminal.
void expect_no_control(const std::string& shown) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c == 0x7F) std::abort();
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0) std::abort();
  }
}

// The escapes the renderer may write: the xterm forms of the PC-9801 sequences.
bool is_translation_at(const std::string& out, std::size_t at) {
  for (const char* allowed : {"\x1b[2J\x1b[H", "\x1b[?25h", "\x1b[?25l",
                              "\x1b"
                              "7",
                              "\x1b"
                              "8",
                              "\x1b[0;31m", "\x1b[0;37m", "\x1b[0;36;5m", "\x1b[H"}) {
    if (out.compare(at, std::strlen(allowed), allowed) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  expect_no_control(encoding::inert_system_text(bytes, size, encoding::TerminalCodeset::utf8));
  const std::string sjis = encoding::inert_system_text(bytes, size, encoding::TerminalCodeset::shift_jis);
  for (unsigned char c : sjis) {
    if (c < 0x20 || c == 0x7F) std::abort();
  }
  const std::string other = encoding::inert_system_text(bytes, size, encoding::TerminalCodeset::other);
  for (unsigned char c : other) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) std::abort();
  }
  const std::string host(bytes, size);
  expect_no_control(encoding::inert_host_text(host, encoding::TerminalCodeset::utf8));
  for (unsigned char c : encoding::inert_host_text(host, encoding::TerminalCodeset::other)) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) std::abort();
  }

  CapturingSink terminal;
  encoding::Pc98ConsoleRenderer renderer(terminal);
  // In two writes, so that state carried across writes is fuzzed too.
  renderer.emit(bytes, size / 2);
  renderer.emit(bytes + size / 2, size - size / 2);
  const std::string& out = terminal.text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B && !is_translation_at(out, i)) std::abort();
    if (c < 0x20 && c != 0x1B && c != '\r' && c != '\n' && c != '\b' && c != '\t' && c != '\a') std::abort();
    if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0) std::abort();
  }
  return 0;
}
