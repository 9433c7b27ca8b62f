#include "windows/serial_port.h"

#include <windows.h>

// After windows.h, whose types they take; initguid.h makes devguid.h define the ports' class, not only name it.
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "boards/greaseweazle.h"
#include "windows/host_cleanup.h"
#include "windows/wide_text.h"

namespace windows {
namespace {

constexpr DWORD send_wait_ms = 5000;
// A read waits in slices this long at most, so that a Ctrl-C held meanwhile is seen soon.
constexpr int read_slice_ms = 100;

bool set_line_rate(HANDLE handle, DWORD rate) {
  DCB line{};
  line.DCBlength = sizeof line;
  if (!GetCommState(handle, &line)) return false;
  line.BaudRate = rate;
  return SetCommState(handle, &line) != 0;
}

std::wstring upper(std::wstring text) {
  for (wchar_t& letter : text) letter = static_cast<wchar_t>(std::towupper(letter));
  return text;
}

// The number of COMn, 0 when the name is another.
unsigned long port_number(const std::string& name) {
  if (name.size() < 4 || (name.compare(0, 3, "COM") != 0 && name.compare(0, 3, "com") != 0)) return 0;
  unsigned long number = 0;
  for (std::size_t at = 3; at < name.size(); ++at) {
    if (name[at] < '0' || name[at] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<unsigned long>(name[at] - '0');
  }
  return number;
}

}  // namespace

std::wstring serial_port_path(const std::string& device) {
  const std::string device_space = "\\\\.\\";
  const bool spelled_whole = device.rfind(device_space, 0) == 0;
  const std::string port = spelled_whole ? device.substr(device_space.size()) : device;
  return port_number(port) > 0 ? wide(device_space + port) : std::wstring();
}

namespace {

// A COM port (a USB serial device, CDC-ACM) in binary mode, for a flux board.
class SerialPort final : public platform::SerialLink {
 public:
  // Opens the port that device names (COM5, or \\.\COM5): it must be a serial port; nullptr and the reason
  // otherwise.
  static std::unique_ptr<SerialPort> open(const std::string& device, std::string& reason) {
    const std::wstring path = serial_port_path(device);
    if (path.empty()) {
      reason = "not a serial port: a board is named by its COM port, gw:COM5";
      return nullptr;
    }
    // Not shared: two programs on one board would mix their commands.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      reason = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? "in use by another program"
               : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? "no such COM port (the Device Manager lists the ports under \"Ports (COM & LPT)\")"
                   : std::strerror(errno_of_last_error());
      return nullptr;
    }
    DCB line{};
    line.DCBlength = sizeof line;
    if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &line)) {
      CloseHandle(handle);
      reason = "not a serial port: a board is named by its COM port, gw:COM5";
      return nullptr;
    }
    line.BaudRate = 9600;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fNull = FALSE;
    line.fAbortOnError = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(handle, &line)) {
      reason = std::strerror(errno_of_last_error());
      CloseHandle(handle);
      return nullptr;
    }
    std::unique_ptr<SerialPort> port(new SerialPort(handle));
    if (!port->wait_at_most(0)) {
      reason = std::strerror(errno_of_last_error());
      return nullptr;
    }
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    // An interrupt that ends the program resets the line, which stops the board's drive.
    port->interrupt_ticket_ = at_interrupt(
        [](void* subject) {
          boards::reset_protocol([subject](unsigned baud) { set_line_rate(static_cast<HANDLE>(subject), baud); });
        },
        handle);
    return port;
  }
  ~SerialPort() override {
    forget_at_interrupt(interrupt_ticket_);
    CloseHandle(static_cast<HANDLE>(handle_));
  }

  bool send(const std::uint8_t* bytes, std::size_t length) override {
    std::size_t sent = 0;
    while (sent < length) {
      DWORD put = 0;
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(length - sent, 1u << 20));
      if (!WriteFile(static_cast<HANDLE>(handle_), bytes + sent, piece, &put, nullptr) || put == 0) return false;
      sent += put;
    }
    return true;
  }
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    const std::int64_t deadline = milliseconds() + (timeout_ms > 0 ? timeout_ms : 0);
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 20));
    for (;;) {
      const std::int64_t left = deadline - milliseconds();
      const int slice = left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, read_slice_ms));
      if (!wait_at_most(static_cast<unsigned long>(slice))) return {Outcome::gone, 0};
      DWORD got = 0;
      // A port unplugged fails its reads on Windows.
      if (!ReadFile(static_cast<HANDLE>(handle_), buffer, most, &got, nullptr)) return {Outcome::gone, 0};
      if (got > 0) return {Outcome::bytes, got};
      // Nothing came: a port whose state cannot be asked is one whose device has gone (unplugged, or the other
      // end of the line closed).
      DWORD errors = 0;
      COMSTAT state{};
      if (!ClearCommError(static_cast<HANDLE>(handle_), &errors, &state)) return {Outcome::gone, 0};
      if (slice == 0) return {Outcome::timed_out, 0};
      if (stop_requested()) return {Outcome::interrupted, 0};
    }
  }
  void drop_in_flight() override {
    PurgeComm(static_cast<HANDLE>(handle_), PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
  }
  void set_rate(unsigned baud) override { set_line_rate(static_cast<HANDLE>(handle_), baud); }
  bool stop_requested() const override { return interrupt_held(); }
  std::int64_t milliseconds() override { return static_cast<std::int64_t>(GetTickCount64()); }

 private:
  explicit SerialPort(void* handle) : handle_(handle) {}
  // The read timeouts for a wait of at most total_ms: a read returns as soon as bytes have come and the line is
  // quiet for a moment, or at the end of the wait with nothing; with no wait, at once. (Windows' own "return at
  // once when any byte came" setting waits out the whole time under Wine.)
  bool wait_at_most(unsigned long total_ms) {
    if (total_ms == read_wait_ms_) return true;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = total_ms == 0 ? MAXDWORD : 1;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = total_ms;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = send_wait_ms;
    if (!SetCommTimeouts(static_cast<HANDLE>(handle_), &timeouts)) return false;
    read_wait_ms_ = total_ms;
    return true;
  }
  void* handle_;
  unsigned long read_wait_ms_ = ~0ul;  // the wait the port's read timeouts are set to now
  int interrupt_ticket_ = -1;
};

}  // namespace

std::unique_ptr<platform::SerialLink> open_serial_port(const std::string& device, std::string& reason) {
  return SerialPort::open(device, reason);
}

bool names_a_flux_board(const std::wstring& hardware_ids) {
  // Each ID as USB\VID_1209&PID_4D69&REV_0100 or USB\VID_1209&PID_4D69, whatever their case.
  for (std::size_t at = 0; at < hardware_ids.size();) {
    const std::size_t end = std::min(hardware_ids.find(L'\0', at), hardware_ids.size());
    const std::wstring id = upper(hardware_ids.substr(at, end - at));
    const std::wstring board = L"USB\\VID_1209&PID_4D69";
    if (id.compare(0, board.size(), board) == 0 && (id.size() == board.size() || id[board.size()] == L'&')) return true;
    at = end + 1;
  }
  return false;
}

void sort_ports(std::vector<std::string>& ports) {
  std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
    const unsigned long first = port_number(a), second = port_number(b);
    return first != second ? first < second : a < b;
  });
}

std::vector<std::string> find_flux_boards() {
  std::vector<std::string> boards;
  const HDEVINFO ports = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (ports == INVALID_HANDLE_VALUE) return boards;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(ports, index, &device); ++index) {
    wchar_t ids[1024] = {};
    DWORD type = 0;
    DWORD size = 0;
    // Two zeros kept at the end whatever the property holds: the list always ends.
    if (!SetupDiGetDeviceRegistryPropertyW(ports, &device, SPDRP_HARDWAREID, &type, reinterpret_cast<BYTE*>(ids),
                                           sizeof ids - 2 * sizeof(wchar_t), &size) ||
        type != REG_MULTI_SZ || !names_a_flux_board(std::wstring(ids, size / sizeof(wchar_t))))
      continue;
    const HKEY key = SetupDiOpenDevRegKey(ports, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t name[64] = {};
    DWORD name_size = sizeof name - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &name_size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
      boards.push_back(utf8_of(name));
    RegCloseKey(key);
  }
  SetupDiDestroyDeviceInfoList(ports);
  sort_ports(boards);
  return boards;
}

}  // namespace windows
