#pragma once
#include <cstddef>
#include <cstdio>

#include "encoding/console_sink.h"
#include "encoding/terminal_text.h"
#include "platform/console.h"
#include "posix/host_terminal.h"

namespace posix {

using encoding::ConsoleSink;
using encoding::TerminalCodeset;

// Writes all the bytes to the descriptor, again where a write is cut short
// or interrupted: 0, or the error number of the write that failed.
int write_fully(int descriptor, const void* bytes, std::size_t length);

// Writes to a file descriptor as it is; a closed output loses the text, not the work.
class DescriptorSink final : public ConsoleSink {
 public:
  explicit DescriptorSink(int descriptor) : descriptor_(descriptor) {}
  void emit(const char* bytes, std::size_t length) override { write_fully(descriptor_, bytes, length); }

 private:
  int descriptor_;
};

// Writes to a stdio stream (standard output or error), whose errors show when it is closed.
class StreamSink final : public ConsoleSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  void emit(const char* bytes, std::size_t length) override;
  // Why the first write to standard output failed (0: none did): stdio keeps only that one did.
  static int first_standard_output_error();

 private:
  std::FILE* stream_;
};

// Answer lines come from a transcoding layer on a terminal that speaks another encoding.
class LineTranscoder {
 public:
  virtual ~LineTranscoder() = default;
  // The typed line in the system's encoding, cut to whole characters within capacity bytes.
  virtual void to_system(const char* typed, char* line, std::size_t capacity) = 0;
};

// Names on a terminal: made inert for its character set, and written to it directly.
struct InertNames {
  ConsoleSink& terminal;
  TerminalCodeset codeset;
};

// The console of the host: standard output unbuffered with text-mode line
// ends, standard input read through one buffer by keys and lines alike.
class HostConsole final : public platform::Console {
 public:
  HostConsole(TerminalGuard& terminal, ConsoleSink& output, const InertNames* inert_names = nullptr,
              LineTranscoder* typed_lines = nullptr)
      : terminal_(terminal), output_(output), inert_names_(inert_names), typed_lines_(typed_lines) {}

  void write(const char* bytes, std::size_t length) override;
  void write_name(const char* bytes, std::size_t length) override;
  void read_key() override;
  platform::LineRead read_line(char* line, std::size_t capacity) override;

 private:
  bool fill();
  platform::LineRead read_raw_line(char* line, std::size_t capacity);

  TerminalGuard& terminal_;
  ConsoleSink& output_;
  const InertNames* inert_names_;
  LineTranscoder* typed_lines_;
  char input_[4096] = {};
  char typed_[1024] = {};
  std::size_t input_start_ = 0;
  std::size_t input_end_ = 0;
  bool ended_ = false;
};

}  // namespace posix
