/*
 * Talks to a flux board over its USB serial device, and finds the boards plugged in through sysfs.
 * Opening checks that the device is a terminal, locks it, sets raw mode and registers a line reset
 * for a fatal signal. Sending and receiving never block in the call itself: they try first, then
 * poll until a deadline on the steady clock. Signals that TerminalGuard holds reach the caller as
 * an interrupted receive or through stop_requested.
 */
#include "posix/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "boards/greaseweazle.h"
#include "posix/host_cleanup.h"
#include "posix/host_terminal.h"

namespace posix {
namespace {

// A passed deadline gives 0, since poll takes a negative time as a wait without end. Less than one
// millisecond left is 0 too, and the callers take that as time out.
int milliseconds_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A file that cannot be opened gives an empty line, which equals no USB ID, so an entry without
// IDs is passed over.
std::string first_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

}  // namespace

namespace {

// A USB serial device (CDC-ACM) in raw mode, for a flux board.
class SerialPort final : public platform::SerialLink {
 public:
  // Opens the device: it must be a serial character device (a terminal);
  // nullptr and the reason otherwise.
  static std::unique_ptr<SerialPort> open(const std::string& device, std::string& reason) {
    // O_NOCTTY keeps the line from becoming the program's controlling terminal. O_NONBLOCK keeps
    // the open from waiting for a carrier, and lets send and receive keep their own deadlines.
    const int descriptor = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
      reason = std::strerror(errno);
      if (errno == EACCES) reason += " (see the README for the udev rule that lets a user reach the board)";
      return nullptr;
    }
    struct stat info;
    // Both checks are needed: /dev/null is a character device too, but no terminal.
    if (fstat(descriptor, &info) != 0 || !S_ISCHR(info.st_mode) || !isatty(descriptor)) {
      ::close(descriptor);
      reason = "not a serial device: a board is named by its serial device, gw:/dev/ttyACM0";
      return nullptr;
    }
    // One program at a time on a board: two would mix their commands.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      ::close(descriptor);
      reason = "in use by another program";
      return nullptr;
    }
    struct termios modes;
    if (tcgetattr(descriptor, &modes) != 0) {
      reason = std::strerror(errno);
      ::close(descriptor);
      return nullptr;
    }
    cfmakeraw(&modes);
    // CLOCAL ignores the modem control lines, and CREAD turns the receiver on.
    modes.c_cflag |= CLOCAL | CREAD;
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    cfsetspeed(&modes, B9600);
    if (tcsetattr(descriptor, TCSANOW, &modes) != 0) {
      reason = std::strerror(errno);
      ::close(descriptor);
      return nullptr;
    }
    // From here the port owns the descriptor and its destructor closes it; the failures above had
    // to close it themselves.
    std::unique_ptr<SerialPort> port(new SerialPort(descriptor));
    // A signal that ends the program resets the line, which stops the board's drive.
    port->cleanup_ticket_ = SignalCleanup::at_signal(
        [](int line, const char*) { boards::reset_protocol([line](unsigned baud) { set_line_rate(line, baud); }); },
        descriptor, "");
    return port;
  }
  ~SerialPort() override {
    // The ticket goes before the descriptor is closed, or a signal in between would set the rate
    // on a closed number, or on whatever file has taken it.
    SignalCleanup::forget(cleanup_ticket_);
    ::close(descriptor_);
  }

  // The five seconds are for the whole send, not for each piece. After false, part of the bytes
  // may already have gone out.
  bool send(const std::uint8_t* bytes, std::size_t length) override {
    std::size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sent < length) {
      const ssize_t put = ::write(descriptor_, bytes + sent, length - sent);
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
        continue;
      }
      // EAGAIN means the output buffer is full: the loop waits for room and tries again with what
      // is left.
      if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
      pollfd wait = {descriptor_, POLLOUT, 0};
      if (milliseconds_left(deadline) == 0) return false;
      poll(&wait, 1, milliseconds_left(deadline));
      if (wait.revents & (POLLERR | POLLHUP)) return false;
    }
    return true;
  }
  // The read comes before the look at the clock, so bytes already waiting are taken even with a
  // timeout of 0. It returns with the first bytes it gets, which may be fewer than capacity.
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool hung_up = false;
    for (;;) {
      // In raw mode without a minimum, a read with nothing there returns 0: only a hangup tells the device is gone.
      const ssize_t got = ::read(descriptor_, buffer, capacity);
      if (got > 0) return {Outcome::bytes, static_cast<std::size_t>(got)};
      if (got < 0 && errno != EAGAIN && errno != EINTR) return {Outcome::gone, 0};
      if (hung_up) return {Outcome::gone, 0};
      const int left = milliseconds_left(deadline);
      if (left == 0) return {Outcome::timed_out, 0};
      pollfd wait = {descriptor_, POLLIN, 0};
      const int ready = poll(&wait, 1, left);
      // Any other interruption goes round again with the time that is left, so signals do not
      // lengthen the wait.
      if (ready < 0 && errno == EINTR && TerminalGuard::stop_signal_held()) return {Outcome::interrupted, 0};
      // Bytes that came before a hangup are read first.
      if (ready > 0 && (wait.revents & (POLLERR | POLLNVAL | POLLHUP))) hung_up = true;
    }
  }
  void drop_in_flight() override { tcflush(descriptor_, TCIOFLUSH); }
  void set_rate(unsigned baud) override { set_line_rate(descriptor_, baud); }
  bool stop_requested() const override { return TerminalGuard::stop_signal_held(); }
  // The steady clock's zero is arbitrary: only differences between two calls mean anything.
  std::int64_t milliseconds() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  explicit SerialPort(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
  int cleanup_ticket_ = -1;
};

}  // namespace

std::unique_ptr<platform::SerialLink> open_serial_port(const std::string& device, std::string& reason) {
  return SerialPort::open(device, reason);
}

// No folder to open means no boards, not an error.
std::vector<std::string> find_flux_boards(const std::string& sysfs_tty, const std::string& devices) {
  std::vector<std::string> boards;
  DIR* folder = opendir(sysfs_tty.c_str());
  if (folder == nullptr) return boards;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.rfind("ttyACM", 0) != 0) continue;
    // The tty's device is the USB interface; its parent, the USB device, has the IDs.
    const std::string usb_device = sysfs_tty + "/" + name + "/device/..";
    if (first_line(usb_device + "/idVendor") == "1209" && first_line(usb_device + "/idProduct") == "4d69") {
      boards.push_back(devices + "/" + name);
    }
  }
  closedir(folder);
  std::sort(boards.begin(), boards.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // ttyACM2 before ttyACM10
  });
  return boards;
}

}  // namespace posix
