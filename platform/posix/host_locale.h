#pragma once
#include <cstddef>

#include "platform/posix/host_console.h"
#include "platform/posix/host_files.h"
#include "encoding/terminal_text.h"

namespace platform {

// Takes the character encoding from the environment (for the character type only).
encoding::TerminalCodeset host_codeset();

// Lines typed on a UTF-8 terminal, in the system's Shift_JIS.
class Utf8TypedLines final : public LineTranscoder {
 public:
  void to_system(const char* typed, char* line, std::size_t capacity) override;
};

// The system's Shift_JIS file names as names of a UTF-8 file system.
class Utf8FileNames final : public FileNameTranslation {
 public:
  void to_host(const char* name, char* host_name, std::size_t capacity) override;
};

}  // namespace platform
