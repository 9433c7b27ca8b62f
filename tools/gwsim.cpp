// A Greaseweazle board behind a pseudo-terminal, for the end-to-end tests.
// usage: gwsim IMAGE.img LINK [options]
//
// IMAGE is a raw image of head 0 (77 x 16 x 256 bytes); LINK becomes a
// symbolic link to the board's serial device. Options:
//   --log FILE              every command, one line each, and the state at the end
//   --rpm N --jitter NS     the drive and its flux
//   --damage C/R:KIND       data_crc, weak, no_id, no_data, id_crc: on every read
//   --bad-on-first-read C/R a CRC error on the first read of the cylinder only
//   --overflow-once C       the first read of cylinder C overflows
//   --unplug-at C           the board goes away in the middle of reading cylinder C
//   --no-floppy --no-track0 --bootloader --firmware M.N --cylinders N
//   --blank                 a floppy never formatted: no sector on any track
//   --cylinder-offset N     a floppy written by a drive whose head stood N cylinders further in: track c + N
//                           holds cylinder c
//   --real-time             answers as slowly as a real board (2 s for no index)
//   --slow-reads MS         each read of a track takes that long
//   --sample-hz N           the sample clock the board claims (its flux stays at 72 MHz)
//   --long-gaps             every read streams gaps of minutes between transitions
//   --index-storm           every read streams an index pulse after each transition
//   --trailing-bytes N      every read sends N bytes more after the end of its flux stream
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/board_simulator.h"

namespace {

volatile sig_atomic_t ending = 0;
void on_signal(int) { ending = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: gwsim IMAGE.img LINK [options]\n";
    return 64;
  }
  std::ifstream image_file(argv[1], std::ios::binary);
  const fixture::Bytes image((std::istreambuf_iterator<char>(image_file)), std::istreambuf_iterator<char>());
  if (image.size() < 77u * 16 * 256) {
    std::cerr << "gwsim: " << argv[1] << ": not a raw image of 77 cylinders\n";
    return 66;
  }
  fixture::Floppy floppy;
  for (int cylinder = 0; cylinder < 77; ++cylinder) {
    for (int record = 1; record <= 16; ++record) {
      std::memcpy(floppy.sector(cylinder, record), image.data() + (cylinder * 16 + record - 1) * 256, 256);
    }
  }
  fixture::FluxOptions flux;
  fixture::BoardFaults faults;
  std::string log_path;
  bool real_time = false;
  int slow_reads_ms = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    int cylinder = 0, record = 0;
    std::string kind;
    if (option == "--log") {
      log_path = value, ++i;
    } else if (option == "--rpm") {
      flux.rpm = std::atof(value), ++i;
    } else if (option == "--jitter") {
      flux.jitter_ns = std::atof(value), ++i;
    } else if (option == "--damage" && fixture::parse_sector(value, cylinder, record, kind)) {
      flux.damage[{cylinder, record}] = fixture::damage_of(kind), ++i;
    } else if (option == "--bad-on-first-read" && fixture::parse_sector(value, cylinder, record, kind)) {
      faults.bad_on_first_read.insert({cylinder, record}), ++i;
    } else if (option == "--overflow-once") {
      faults.overflow_once.insert(std::atoi(value)), ++i;
    } else if (option == "--unplug-at") {
      faults.unplug_at_cylinder = std::atoi(value), ++i;
    } else if (option == "--cylinders") {
      faults.drive_cylinders = std::atoi(value), ++i;
    } else if (option == "--firmware") {
      faults.firmware_major = std::atoi(value);
      faults.firmware_minor = std::strchr(value, '.') ? std::atoi(std::strchr(value, '.') + 1) : 0;
      ++i;
    } else if (option == "--slow-reads") {
      slow_reads_ms = std::atoi(value), ++i;
    } else if (option == "--blank") {
      for (int blank_cylinder = 0; blank_cylinder < 77; ++blank_cylinder) {
        for (int blank_record = 1; blank_record <= 16; ++blank_record)
          flux.damage[{blank_cylinder, blank_record}] = fixture::SectorDamage::no_id;
      }
    } else if (option == "--cylinder-offset") {
      flux.cylinder_offset = std::atoi(value), ++i;
    } else if (option == "--no-floppy") {
      faults.floppy_inserted = false;
    } else if (option == "--no-track0") {
      faults.no_track0 = true;
    } else if (option == "--bootloader") {
      faults.bootloader = true;
    } else if (option == "--sample-hz") {
      faults.claimed_sample_hz = static_cast<std::uint32_t>(std::atol(value)), ++i;
    } else if (option == "--long-gaps") {
      faults.long_gaps = true;
    } else if (option == "--index-storm") {
      faults.index_storm = true;
    } else if (option == "--trailing-bytes") {
      faults.trailing_bytes = std::atoi(value), ++i;
    } else if (option == "--real-time") {
      real_time = true;
    } else {
      std::cerr << "gwsim: unknown option " << option << "\n";
      return 64;
    }
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("gwsim: pseudo-terminal");
    return 71;
  }
  const char* device = ptsname(master);
  // The board's side stays open here too, raw, so that its line neither echoes nor ends between programs.
  const int own_side = open(device, O_RDWR | O_NOCTTY);
  struct termios modes;
  tcgetattr(own_side, &modes);
  cfmakeraw(&modes);
  tcsetattr(own_side, TCSANOW, &modes);
  unlink(argv[2]);
  if (symlink(device, argv[2]) != 0) {
    std::perror("gwsim: link");
    return 73;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  fixture::SimulatedBoard board(floppy, flux, faults);
  std::size_t logged = 0;
  auto write_log = [&](const std::string& ending_line) {
    if (log_path.empty()) return;
    std::ofstream log(log_path, std::ios::app);
    for (; logged < board.log().size(); ++logged) log << board.log()[logged] << "\n";
    if (!ending_line.empty()) log << ending_line << "\n";
  };
  std::cout << device << std::endl;
  while (!ending) {
    pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, 200) <= 0) continue;
    std::uint8_t bytes[4096];
    const ssize_t got = read(master, bytes, sizeof bytes);
    if (got <= 0) continue;
    const fixture::SimulatedBoard::Answer answer = board.take(bytes, static_cast<std::size_t>(got));
    const bool reading = answer.bytes.size() > 64;
    const int wait_ms = (real_time ? answer.wait_ms : 0) + (reading ? slow_reads_ms : 0);
    // A slow read sends its flux as it comes, so that the host sees it arrive over the whole time.
    const std::size_t pieces = wait_ms > 0 ? 10 : 1;
    for (std::size_t piece = 0; piece < pieces && !ending; ++piece) {
      if (wait_ms > 0) usleep(static_cast<useconds_t>(wait_ms * 1000 / static_cast<int>(pieces)));
      const std::size_t from = answer.bytes.size() * piece / pieces;
      const std::size_t to = answer.bytes.size() * (piece + 1) / pieces;
      std::size_t sent = from;
      // Never blocked in a write: a host that was killed mid-read reads nothing more, and SIGTERM must end this.
      while (sent < to && !ending) {
        pollfd room = {master, POLLOUT, 0};
        if (poll(&room, 1, 200) <= 0) continue;
        const ssize_t put = write(master, answer.bytes.data() + sent, to - sent);
        if (put < 0 && errno != EAGAIN && errno != EINTR) break;
        if (put > 0) sent += static_cast<std::size_t>(put);
      }
    }
    write_log("");
    if (answer.unplug) {
      write_log("unplugged");
      close(own_side);
      close(master);
      unlink(argv[2]);
      return 0;
    }
  }
  write_log(std::string("end: motor ") + (board.motor_on() ? "on" : "off") + ", " +
            (board.selected_unit() < 0 ? "deselected" : "unit " + std::to_string(board.selected_unit()) + " selected"));
  unlink(argv[2]);
  return 0;
}
