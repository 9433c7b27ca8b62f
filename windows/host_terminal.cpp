/*
 * Turns on VT sequences and UTF-8 when the guard is made, and puts the console back once, at
 * restore or at the latest in the destructor. Each output stream is probed by take and undone by
 * give_back; one that is a file or a pipe is left alone. The code pages belong to the console
 * rather than to a stream, so they are saved once for both outputs.
 */
#include "windows/host_terminal.h"

#include <windows.h>

#include <string>

#include "windows/wide_text.h"

namespace windows {

ConsoleGuard::Screen ConsoleGuard::take(void* handle) {
  Screen screen;
  screen.handle = handle;
  DWORD mode = 0;
  screen.console = GetConsoleMode(static_cast<HANDLE>(handle), &mode) != 0;
  if (!screen.console) return screen;
  screen.mode = mode;
  // A console without VT sequences refuses the new mode; its colours and cursor are then saved for
  // give_back.
  screen.vt = SetConsoleMode(static_cast<HANDLE>(handle),
                             mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  CONSOLE_CURSOR_INFO cursor{};
  if (!screen.vt && GetConsoleScreenBufferInfo(static_cast<HANDLE>(handle), &buffer) &&
      GetConsoleCursorInfo(static_cast<HANDLE>(handle), &cursor)) {
    screen.attributes = buffer.wAttributes;
    screen.cursor_size = cursor.dwSize;
    screen.cursor_visible = cursor.bVisible != 0;
    screen.drawn = true;
  }
  return screen;
}

void ConsoleGuard::give_back(const Screen& screen) {
  if (!screen.console) return;
  if (screen.drawn) {
    SetConsoleTextAttribute(static_cast<HANDLE>(screen.handle), screen.attributes);
    const CONSOLE_CURSOR_INFO cursor{screen.cursor_size, screen.cursor_visible ? TRUE : FALSE};
    SetConsoleCursorInfo(static_cast<HANDLE>(screen.handle), &cursor);
  }
  SetConsoleMode(static_cast<HANDLE>(screen.handle), screen.mode);
}

// Output is taken before error, in the order the class declares them: on a shared console error_
// saves a mode that output_ has already changed.
ConsoleGuard::ConsoleGuard()
    : output_(take(GetStdHandle(STD_OUTPUT_HANDLE))),
      error_(take(GetStdHandle(STD_ERROR_HANDLE))),
      input_(GetStdHandle(STD_INPUT_HANDLE)),
      output_code_page_(GetConsoleOutputCP()),
      input_code_page_(GetConsoleCP()) {
  DWORD input_mode = 0;
  input_console_ = GetConsoleMode(static_cast<HANDLE>(input_), &input_mode) != 0;
  input_mode_ = input_mode;
  if (output_.console || error_.console) SetConsoleOutputCP(CP_UTF8);
  if (input_console_) SetConsoleCP(CP_UTF8);
}

void ConsoleGuard::restore() {
  if (restored_) return;
  restored_ = true;
  // Written while VT sequences are still on. The pointer given to set_farewell is read only here,
  // so its text must live until then.
  if (output_.vt && farewell_ != nullptr) {
    const std::wstring text = wide(farewell_);
    DWORD written = 0;
    WriteConsoleW(static_cast<HANDLE>(output_.handle), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  // Standard error first: when both are one console, its modes as found are those of standard output.
  give_back(error_);
  give_back(output_);
  if (output_.console || error_.console) SetConsoleOutputCP(output_code_page_);
  if (input_console_) {
    SetConsoleMode(static_cast<HANDLE>(input_), input_mode_);
    SetConsoleCP(input_code_page_);
  }
}

}  // namespace windows
