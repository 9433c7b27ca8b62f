#include "windows/host_console.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "encoding/cp932.h"
#include "encoding/terminal_text.h"
#include "windows/wide_text.h"

namespace windows {

HandleSink::HandleSink(StandardStream which)
    : handle_(GetStdHandle(which == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE)) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, which is what tells one from a file or a pipe; a
  // process may also have no such stream, hence the null test.
  console_ =
      handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(static_cast<HANDLE>(handle_), &mode) != 0;
}

void HandleSink::emit(const char* bytes, std::size_t length) {
  if (!console_) {
    // A write may take only part of the bytes, so the rest is tried again. The first error sticks:
    // later calls write nothing more to this file or pipe.
    while (length > 0 && error_ == 0) {
      DWORD written = 0;
      if (!WriteFile(static_cast<HANDLE>(handle_), bytes, static_cast<DWORD>(length > (1u << 30) ? (1u << 30) : length),
                     &written, nullptr)) {
        error_ = errno_of_last_error();
        break;
      }
      bytes += written;
      length -= written;
    }
    return;
  }
  // Whole UTF-8 characters only: a character cut by the end of one emit waits for the next.
  pending_.append(bytes, length);
  // Steps back over at most three continuation bytes to the last lead byte. With E3 81 pending,
  // back is 1 and E3 needs 3 bytes but has 2, so whole drops to 0 and both wait. Once 82 arrives,
  // back is 2, the 3 bytes suffice, and all are written.
  std::size_t whole = pending_.size();
  std::size_t back = 0;
  while (back < 3 && back < whole && (static_cast<unsigned char>(pending_[whole - 1 - back]) & 0xC0) == 0x80) ++back;
  if (back < whole) {
    const unsigned char lead = static_cast<unsigned char>(pending_[whole - 1 - back]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (needed > back + 1) whole -= back + 1;
  }
  const std::wstring text = wide(pending_.substr(0, whole));
  pending_.erase(0, whole);
  DWORD written = 0;
  if (!text.empty() &&
      !WriteConsoleW(static_cast<HANDLE>(handle_), text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
    error_ = errno_of_last_error();
}

// The colours are read before this sink sets any, so that colour 0 can return to them. If standard
// output is no console, attributes_ keeps its default.
LegacyConsoleSink::LegacyConsoleSink(HandleSink& text) : text_(text), handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  if (GetConsoleScreenBufferInfo(static_cast<HANDLE>(handle_), &buffer)) attributes_ = buffer.wAttributes;
}

namespace {

// The renderer's sequences, as the steps a console without VT sequences takes for them.
struct ObeyedSequence {
  const char* sequence;  // after ESC [
  LegacyConsoleSink::Step::Kind kind;
  int colour;
};
using StepKind = LegacyConsoleSink::Step::Kind;
constexpr ObeyedSequence obeyed_sequences[] = {
    {"2J", StepKind::clear, 0},         {"H", StepKind::home, 0},          {"?25h", StepKind::show_cursor, 0},
    {"?25l", StepKind::hide_cursor, 0}, {"0m", StepKind::colour, 0},       {"0;31m", StepKind::colour, 31},
    {"0;37m", StepKind::colour, 37},    {"0;36;5m", StepKind::colour, 36},
};
// Counted from the ESC. The longest entry above, "0;36;5m", makes 9 bytes with ESC and "[", so a
// new entry has to fit within this as well.
constexpr std::size_t longest_sequence = 16;

}  // namespace

std::vector<LegacyConsoleSink::Step> LegacyConsoleSink::steps_of(std::string& pending, const char* bytes,
                                                                 std::size_t length) {
  using Kind = Step::Kind;
  // Bytes held back are parsed again with the new ones. "ab", ESC, "[0;3" gives the text "ab" and
  // keeps the rest; a following "1m" completes "0;31m" and gives colour 31.
  pending.append(bytes, length);
  std::vector<Step> steps;
  std::size_t at = 0;
  const auto text_until = [&](std::size_t end) {
    if (end > at) steps.push_back({Kind::text, pending.substr(at, end - at)});
  };
  while (at < pending.size()) {
    const std::size_t escape = pending.find('\x1b', at);
    text_until(escape == std::string::npos ? pending.size() : escape);
    if (escape == std::string::npos) {
      at = pending.size();
      break;
    }
    at = escape;
    // at stays on the ESC, so the erase at the end keeps it for the next call.
    if (at + 1 >= pending.size()) break;  // cut by the end: wait for the rest
    const char second = pending[at + 1];
    if (second == '7' || second == '8') {
      steps.push_back({second == '7' ? Kind::save_cursor : Kind::restore_cursor, ""});
      at += 2;
      continue;
    }
    if (second != '[') {
      at += 2;  // no sequence of the renderer's
      continue;
    }
    // Starts past the "[", which itself lies in the range of final bytes and would end the search
    // at once.
    std::size_t end = at + 2;
    while (end < pending.size() && !(pending[end] >= 0x40 && pending[end] <= 0x7E)) ++end;
    if (end >= pending.size()) {
      // Longer than any of the renderer's, it is none of them: dropped, not waited on.
      if (end - at > longest_sequence) at = end;
      break;
    }
    // The final letter is included, as in the table: for ESC, "[2J" this is "2J". Without a match
    // no step is made, and the sequence is gone because at has already moved on.
    const std::string sequence = pending.substr(at + 2, end + 1 - (at + 2));
    at = end + 1;
    for (const ObeyedSequence& obeyed : obeyed_sequences) {
      if (sequence == obeyed.sequence) steps.push_back({obeyed.kind, "", obeyed.colour});
    }
  }
  // Whatever lies before at has become steps or was dropped; only an unfinished sequence remains.
  pending.erase(0, at);
  return steps;
}

void LegacyConsoleSink::emit(const char* bytes, std::size_t length) {
  for (const Step& step : steps_of(pending_, bytes, length)) take(step);
}

void LegacyConsoleSink::take(const Step& step) {
  using Kind = Step::Kind;
  const HANDLE console = static_cast<HANDLE>(handle_);
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  CONSOLE_CURSOR_INFO cursor{};
  switch (step.kind) {
    case Kind::text: text_.emit(step.text.data(), step.text.size()); return;
    case Kind::clear:
      if (GetConsoleScreenBufferInfo(console, &buffer)) {
        // The whole buffer, with the part scrolled out of view, and not just the window: 80
        // columns by 300 rows are 24000 cells. The cursor stays where it is, as moving it is a
        // step of its own.
        const DWORD cells = static_cast<DWORD>(buffer.dwSize.X) * static_cast<DWORD>(buffer.dwSize.Y);
        DWORD done = 0;
        FillConsoleOutputCharacterW(console, L' ', cells, COORD{0, 0}, &done);
        FillConsoleOutputAttribute(console, buffer.wAttributes, cells, COORD{0, 0}, &done);
      }
      return;
    case Kind::home: SetConsoleCursorPosition(console, COORD{0, 0}); return;
    case Kind::show_cursor:
    case Kind::hide_cursor:
      // Read first, because setting the visibility also sets the cursor's size, which must stay
      // the same.
      if (GetConsoleCursorInfo(console, &cursor)) {
        cursor.bVisible = step.kind == Kind::show_cursor ? TRUE : FALSE;
        SetConsoleCursorInfo(console, &cursor);
      }
      return;
    case Kind::save_cursor:
      if (GetConsoleScreenBufferInfo(console, &buffer)) {
        saved_column_ = buffer.dwCursorPosition.X;
        saved_row_ = buffer.dwCursorPosition.Y;
      }
      return;
    case Kind::restore_cursor: SetConsoleCursorPosition(console, COORD{saved_column_, saved_row_}); return;
    case Kind::colour: {
      // The console's own background kept: only the letters' colour changes.
      const WORD background = attributes_ & 0xF0;
      // With 0x1E found at the start, the background is 0x10: colour 31 gives 0x1C, and colour 0
      // gives 0x1E again.
      const WORD colour = step.colour == 31   ? FOREGROUND_RED | FOREGROUND_INTENSITY
                          : step.colour == 36 ? FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY
                          : step.colour == 37 ? FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE
                                              : attributes_ & 0x0F;
      SetConsoleTextAttribute(console, static_cast<WORD>(background | colour));
      return;
    }
  }
}

namespace {

// A key that is no key of its own, as a terminal sends none for it: Shift, Ctrl, Alt, the Windows keys, the locks,
// and the Japanese keyboard's input-method switches (eisu, half/full width, kana, conversion).
bool only_shifts_or_switches(WORD key) {
  static constexpr WORD keys[] = {VK_SHIFT,      VK_CONTROL,  VK_MENU,     VK_LSHIFT,  VK_RSHIFT,  VK_LCONTROL,
                                  VK_RCONTROL,   VK_LMENU,    VK_RMENU,    VK_LWIN,    VK_RWIN,    VK_CAPITAL,
                                  VK_NUMLOCK,    VK_SCROLL,   VK_KANA,     VK_KANJI,   VK_CONVERT, VK_NONCONVERT,
                                  VK_PROCESSKEY, VK_OEM_ATTN, VK_OEM_AUTO, VK_OEM_ENLW};
  // Holding Shift for a capital letter sends its own key-down first; without this list it would
  // already count as the answer.
  for (const WORD shift : keys)
    if (key == shift) return true;
  return false;
}

// The dialogue's console: output through the sink, answers read from the console (lines of UTF-16, made the
// system's Shift_JIS) or from a pipe (the bytes as they come).
class HostConsole final : public platform::Console {
 public:
  // Names read off a floppy go to names, when it is given, made inert text of the console's own (UTF-8), past
  // the output's renderer; to the output as the system's bytes otherwise.
  HostConsole(ConsoleGuard& console, encoding::ConsoleSink& output, encoding::ConsoleSink* names)
      : console_(console), output_(output), names_(names) {}
  void write(const char* bytes, std::size_t length) override {
    // The system's line feeds, as a console and a text file of Windows take them.
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
      if (bytes[i] != '\n') continue;
      output_.emit(bytes + start, i - start);
      output_.emit("\r\n", 2);
      start = i + 1;
    }
    output_.emit(bytes + start, length - start);
  }
  void write_name(const char* bytes, std::size_t length) override {
    if (names_ == nullptr) {
      write(bytes, length);
      return;
    }
    const std::string shown = encoding::inert_system_text(bytes, length, encoding::TerminalCodeset::utf8);
    names_->emit(shown.data(), shown.size());
  }
  void read_key() override {
    if (console_.input_is_console()) {
      // One key, without echo: the console's key events, until a key goes down.
      const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
      INPUT_RECORD record;
      DWORD got = 0;
      while (ReadConsoleInputW(input, &record, 1, &got) && got == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            !only_shifts_or_switches(record.Event.KeyEvent.wVirtualKeyCode))
          return;
      }
      ended_ = true;
      return;
    }
    if (at_ >= input_.size() && !fill()) return;
    ++at_;
  }
  platform::LineRead read_line(char* line, std::size_t capacity) override {
    std::string typed;
    bool read_any = false;
    for (;;) {
      if (at_ >= input_.size() && !fill()) break;
      const char byte = input_[at_++];
      if (byte == 0x1A) {  // ends the input, as at the end of a redirected file
        ended_ = true;
        at_ = input_.size();
        break;
      }
      read_any = true;
      if (byte == '\n') break;
      if (byte == '\r' || static_cast<unsigned char>(byte) < 0x20) continue;
      typed += byte;
    }
    line[0] = 0;
    if (!read_any) return platform::LineRead::end_of_input;
    if (console_.input_is_console()) {
      encoding::utf8_line_to_cp932(typed.c_str(), line, capacity);
    } else {
      std::snprintf(line, capacity, "%s", typed.c_str());
    }
    return platform::LineRead::line;
  }

 private:
  bool fill() {
    if (ended_) return false;
    input_.erase(0, at_);
    at_ = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (console_.input_is_console()) {
      // A line as the console edits it, in UTF-16: made UTF-8, then the system's Shift_JIS where it is read.
      wchar_t typed[1024];
      DWORD got = 0;
      if (!ReadConsoleW(input, typed, 1024, &got, nullptr) || got == 0) {
        ended_ = true;
        return false;
      }
      input_ += utf8_of(typed, static_cast<int>(got));
      return true;
    }
    char chunk[4096];
    DWORD got = 0;
    if (!ReadFile(input, chunk, sizeof chunk, &got, nullptr) || got == 0) {
      ended_ = true;
      return false;
    }
    input_.append(chunk, got);
    return true;
  }
  ConsoleGuard& console_;
  encoding::ConsoleSink& output_;
  encoding::ConsoleSink* names_;
  std::string input_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<platform::Console> host_console(ConsoleGuard& console, encoding::ConsoleSink& output,
                                                encoding::ConsoleSink* names) {
  return std::make_unique<HostConsole>(console, output, names);
}

}  // namespace windows
