/*
 * Writes the program's last line and its error messages to standard error through a HandleSink,
 * and ends the process.
 */
#include "windows/host_termination.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "windows/host_console.h"

namespace windows {

void say_last(const std::string& line) {
  // Text still buffered in stdio goes out first, so that it stands before this line.
  std::fflush(stderr);
  HandleSink(StandardStream::error).emit(line.data(), line.size());
}

// ExitProcess unwinds no stack: a live ConsoleGuard's destructor does not run, so its restore has
// to come before.
void exit_program(int code) { ExitProcess(static_cast<UINT>(code)); }

void HostErrorReport::report_system_error(const char* message, int error_number) {
  HandleSink standard_error(StandardStream::error);
  standard_error.emit(message, std::strlen(message));
  standard_error.emit(": ", 2);
  const char* text = std::strerror(error_number);
  standard_error.emit(text, std::strlen(text));
  standard_error.emit("\r\n", 2);
}

void HostErrorReport::report_note(const char* message) {
  HandleSink standard_error(StandardStream::error);
  standard_error.emit(message, std::strlen(message));
  standard_error.emit("\r\n", 2);
}

}  // namespace windows
