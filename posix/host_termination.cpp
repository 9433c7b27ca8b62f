/*
 * Carries the program's last words to the console, settles whether its standard output really
 * arrived, and puts error reports on standard error, passing the message through inert_host_text
 * when a terminal codeset was given.
 */
#include "posix/host_termination.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix/host_console.h"

namespace posix {

void say_last(const std::string& line) { std::fputs(line.c_str(), stderr); }

void exit_program(int code) { std::exit(code); }

// The return value alone tells success: error is set to EIO when no number is known, even if all
// went well.
bool standard_output_written(int& error) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // An error the sink recorded earlier goes before errno, which later calls may have changed.
  error = StreamSink::first_standard_output_error() != 0 ? StreamSink::first_standard_output_error() : errno;
  const bool closed = std::fclose(stdout) == 0;
  if (flushed && !closed) error = errno;
  if (error == 0) error = EIO;
  return flushed && closed;
}

void HostErrorReport::emit_message(const char* message) {
  DescriptorSink standard_error(2);
  const std::string shown =
      terminal_ != nullptr ? encoding::inert_host_text(message, *terminal_) : std::string(message);
  standard_error.emit(shown.data(), shown.size());
}

void HostErrorReport::report_note(const char* message) {
  emit_message(message);
  DescriptorSink(2).emit("\r\n", 2);
}

void HostErrorReport::report_system_error(const char* message, int error_number) {
  emit_message(message);
  DescriptorSink standard_error(2);
  standard_error.emit(": ", 2);
  const char* text = std::strerror(error_number);
  standard_error.emit(text, std::strlen(text));
  standard_error.emit("\r\n", 2);
}

}  // namespace posix
