#pragma once
#include <cstddef>
#include <string>

#include "encoding/terminal_text.h"
#include "posix/host_console.h"
#include "posix/host_files.h"

namespace posix {

// Takes the character encoding of the terminal and the file names from the
// environment (for the character type only). The C locale, or a locale that
// is not installed, is taken as UTF-8 unless its name says another
// codeset; assumed then gets the name of the locale that is not installed.
encoding::TerminalCodeset host_codeset(std::string* assumed = nullptr);

// Lines typed on a UTF-8 terminal, in the system's Shift_JIS.
class Utf8TypedLines final : public LineTranscoder {
 public:
  void to_system(const char* typed, char* line, std::size_t capacity) override;
};

// Lines typed on an EUC-JP terminal, in the system's Shift_JIS (through iconv).
class EucJpTypedLines final : public LineTranscoder {
 public:
  void to_system(const char* typed, char* line, std::size_t capacity) override;
};

// The system's Shift_JIS file names as names of a file system of the locale's character set.
class LocaleFileNames final : public FileNameTranslation {
 public:
  explicit LocaleFileNames(encoding::TerminalCodeset file_system) : file_system_(file_system) {}
  void to_host(const char* name, char* host_name, std::size_t capacity) override;

 private:
  encoding::TerminalCodeset file_system_;
};

// UTF-8 text, as the PC-9801 console's renderer writes it, to a terminal of
// another character set, through iconv: what that set lacks becomes "?".
class TerminalTranscoder final : public encoding::ConsoleSink {
 public:
  TerminalTranscoder(encoding::ConsoleSink& terminal, const char* codeset);
  ~TerminalTranscoder() override;
  void emit(const char* bytes, std::size_t length) override;

 private:
  encoding::ConsoleSink& terminal_;
  const char* codeset_;
  void* converter_ = nullptr;  // an iconv_t, once opened
  std::string pending_;        // the start of a character that the next text completes
};

}  // namespace posix
