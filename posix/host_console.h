#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>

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
std::unique_ptr<platform::Console> host_console(TerminalGuard& terminal, ConsoleSink& output,
                                                const InertNames* inert_names, LineTranscoder* typed_lines);

}  // namespace posix
