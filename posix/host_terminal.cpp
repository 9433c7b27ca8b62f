#include "posix/host_terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "posix/host_cleanup.h"

namespace posix {
namespace {

// A signal handler can reach only static state; the guard is the one owner of it.
struct SavedTerminal {
  bool saved = false;
  struct termios modes;       // as found: put back at the end
  struct termios line_modes;  // for reading answer lines
  const char* farewell = nullptr;
  int farewell_descriptor = -1;
};
SavedTerminal saved_terminal;

volatile sig_atomic_t holding_stop_signals = 0;
volatile sig_atomic_t held_stop_signal = 0;

void put_back() {
  if (saved_terminal.farewell != nullptr) {
    const ssize_t ignored =
        ::write(saved_terminal.farewell_descriptor, saved_terminal.farewell, std::strlen(saved_terminal.farewell));
    (void)ignored;
  }
  if (saved_terminal.saved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal.modes);
}

void on_fatal_signal(int signal_number) {
  if (holding_stop_signals && held_stop_signal == 0) {
    held_stop_signal = signal_number;
    return;
  }
  SignalCleanup::run();
  put_back();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void keep_signals_off_this_thread() {
  sigset_t every;
  sigfillset(&every);
  pthread_sigmask(SIG_BLOCK, &every, nullptr);
}

TerminalGuard::TerminalGuard() {
  saved_terminal = SavedTerminal{};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_terminal.modes) == 0) {
    saved_terminal.saved = true;
    saved_terminal.line_modes = saved_terminal.modes;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : fatal_signals) sigaction(signal_number, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A file grown past the user's size limit fails its write with EFBIG, said, instead of killing without a word.
  std::signal(SIGXFSZ, SIG_IGN);
}

TerminalGuard::~TerminalGuard() {
  for (int signal_number : fatal_signals) std::signal(signal_number, SIG_DFL);
}

bool is_terminal(int descriptor) { return isatty(descriptor) != 0; }

bool terminal_size(int descriptor, int& columns, int& rows) {
  winsize size = {};
  if (ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool TerminalGuard::input_is_terminal() const { return saved_terminal.saved; }

void TerminalGuard::use_utf8_line_editing() {
  if (!saved_terminal.saved) return;
  struct termios modes = saved_terminal.modes;
  modes.c_iflag |= IUTF8;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) saved_terminal.line_modes = modes;
}

void TerminalGuard::set_farewell(const char* bytes, int descriptor) {
  saved_terminal.farewell = bytes;
  saved_terminal.farewell_descriptor = descriptor;
}

int TerminalGuard::read_raw_key() {
  struct termios raw = saved_terminal.line_modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C still interrupts
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // A key pressed before the prompt was up (Return typed right after the
  // command) is taken, as the PC-9801 keyboard buffer kept it.
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  unsigned char keys[64];
  ssize_t got;
  do {
    got = ::read(STDIN_FILENO, keys, sizeof keys);
  } while (got < 0 && errno == EINTR);
  // A key can arrive as several bytes (an arrow, a UTF-8 character): they
  // are one key press, so the rest is dropped, with any typeahead.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_terminal.line_modes);
  return got > 0 ? keys[0] : -1;
}

void TerminalGuard::restore() { put_back(); }

void TerminalGuard::hold_stop_signals() { holding_stop_signals = 1; }

bool TerminalGuard::stop_signal_held() { return held_stop_signal != 0; }

void TerminalGuard::release_stop_signals() {
  holding_stop_signals = 0;
  if (held_stop_signal != 0) on_fatal_signal(held_stop_signal);
}

}  // namespace posix
