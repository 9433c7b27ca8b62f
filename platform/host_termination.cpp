/*
 * Ends the program in a fixed order: open files are closed, standard output is flushed and the
 * terminal is restored before exit, which gets only the low eight bits of the status.
 */
#include "platform/host_termination.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host_console.h"

namespace platform {

void HostTermination::finish(int status) {
  files_.close_all();
  std::fflush(stdout);
  terminal_.restore();
  std::exit(status & 0xFF);
}

void HostErrorReport::report_system_error(const char* message, int error_number) {
  DescriptorSink standard_error(2);
  standard_error.emit(message, std::strlen(message));
  standard_error.emit(": ", 2);
  const char* text = std::strerror(error_number);
  standard_error.emit(text, std::strlen(text));
  standard_error.emit("\r\n", 2);
}

}  // namespace platform
