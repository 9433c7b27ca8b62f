#include "posix/host_console.h"

#include <unistd.h>
#include <cerrno>
#include <memory>

#include "platform/text_mode.h"

namespace posix {

namespace {
int first_output_error = 0;
}  // namespace

void StreamSink::emit(const char* bytes, std::size_t length) {
  errno = 0;
  if (std::fwrite(bytes, 1, length, stream_) != length && stream_ == stdout && first_output_error == 0) {
    first_output_error = errno;
  }
}

int StreamSink::first_standard_output_error() { return first_output_error; }

int write_fully(int descriptor, const void* bytes, std::size_t length) {
  const auto* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = ::write(descriptor, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    next += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

namespace {

// The console of the host: standard output unbuffered with text-mode line
// ends, standard input read through one buffer by keys and lines alike.
class HostConsole final : public platform::Console {
 public:
  HostConsole(TerminalGuard& terminal, ConsoleSink& output, const InertNames* inert_names = nullptr,
              LineTranscoder* typed_lines = nullptr)
      : terminal_(terminal), output_(output), inert_names_(inert_names), typed_lines_(typed_lines) {}

  void write(const char* bytes, std::size_t length) override {
    platform::split_at_line_feeds(
        bytes, length, [this](const char* text, std::size_t size) { output_.emit(text, size); },
        [this] { output_.emit("\r\n", 2); });
  }
  void write_name(const char* bytes, std::size_t length) override {
    if (inert_names_ == nullptr) {
      write(bytes, length);
      return;
    }
    const std::string shown = inert_system_text(bytes, length, inert_names_->codeset);
    inert_names_->terminal.emit(shown.data(), shown.size());
  }
  void read_key() override {
    if (terminal_.input_is_terminal()) {
      if (terminal_.read_raw_key() < 0) ended_ = true;
      return;
    }
    if (input_start_ == input_end_ && !fill()) return;
    ++input_start_;
  }
  platform::LineRead read_line(char* line, std::size_t capacity) override {
    if (typed_lines_ == nullptr) return read_raw_line(line, capacity);
    // A typed character may take three UTF-8 bytes where it takes two in
    // Shift_JIS: the whole line is read and converted, then cut to fit.
    const platform::LineRead result = read_raw_line(typed_, sizeof typed_);
    line[0] = 0;
    if (result == platform::LineRead::line) typed_lines_->to_system(typed_, line, capacity);
    return result;
  }

 private:
  bool fill() {
    if (ended_) return false;
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, input_, sizeof input_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ended_ = true;
        return false;
      }
      input_start_ = 0;
      input_end_ = static_cast<std::size_t>(got);
      return true;
    }
  }
  platform::LineRead read_raw_line(char* line, std::size_t capacity) {
    std::size_t length = 0;
    bool read_any = false;
    // The keys that send sequences (arrows, Home, End, Delete, F1...) and
    // control keys never become part of an answer, nor of a file name: ESC [
    // parameters and a final byte, ESC O and a byte, ESC and a byte.
    enum class Sequence { none, escape, control_sequence, single_shift } sequence = Sequence::none;
    for (;;) {
      if (input_start_ == input_end_ && !fill()) break;
      const char byte = input_[input_start_++];
      if (byte == 0x1A) {  // ends the input, as at the end of a redirected file
        ended_ = true;
        input_start_ = input_end_;
        break;
      }
      read_any = true;
      if (byte == '\n') break;
      const auto code = static_cast<unsigned char>(byte);
      if (sequence == Sequence::escape) {
        sequence = byte == '[' ? Sequence::control_sequence : byte == 'O' ? Sequence::single_shift : Sequence::none;
        continue;
      }
      if (sequence == Sequence::control_sequence) {
        if (code >= 0x40 && code <= 0x7E) sequence = Sequence::none;
        continue;
      }
      if (sequence == Sequence::single_shift) {
        sequence = Sequence::none;
        continue;
      }
      if (code == 0x1B) {
        sequence = Sequence::escape;
        continue;
      }
      // 00h stays: the answer ends there, as a string does.
      if ((code < 0x20 && code != 0) || code == 0x7F) continue;
      if (length + 1 < capacity) line[length++] = byte;  // the rest of a long line is dropped
    }
    line[length] = 0;
    return read_any ? platform::LineRead::line : platform::LineRead::end_of_input;
  }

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

}  // namespace

std::unique_ptr<platform::Console> host_console(TerminalGuard& terminal, ConsoleSink& output,
                                                const InertNames* inert_names, LineTranscoder* typed_lines) {
  return std::make_unique<HostConsole>(terminal, output, inert_names, typed_lines);
}

}  // namespace posix
