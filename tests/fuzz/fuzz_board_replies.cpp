// Fuzz target: everything a flux board may answer, from its information to
// its flux, while the program reads a floppy in its drive: the conversation
// must end (a board that stops answering is a fault) and every sector read
// afterwards must have a status.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "boards/board_floppy.h"
#include "boards/greaseweazle.h"

namespace {

// A line whose answers are the fuzz input, whatever was asked.
class ReplayedLink final : public platform::SerialLink {
 public:
  ReplayedLink(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool send(const std::uint8_t*, std::size_t) override { return true; }
  Received receive(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) override {
    if (at_ >= size_) {
      now_ms_ += timeout_ms;  // the wait, on a clock of its own
      return {Outcome::timed_out, 0};
    }
    const std::size_t length = std::min({capacity, size_ - at_, std::size_t{4096}});
    std::memcpy(buffer, data_ + at_, length);
    at_ += length;
    return {Outcome::bytes, length};
  }
  void drop_in_flight() override {}
  void set_rate(unsigned) override {}
  bool stop_requested() const override { return false; }
  std::int64_t milliseconds() override { return now_ms_; }

 private:
  std::int64_t now_ms_ = 0;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class QuietHost final : public boards::BoardHost {
 public:
  void read_begins() override {}
  void progress(const boards::ReadPicture&) override {}
  void clear_progress() override {}
  void say(const std::string&) override {}
  std::string keep(const std::vector<std::uint8_t>& scp, const std::vector<std::uint8_t>& imd,
                   const std::string&) override {
    if (scp.size() < 16 || imd.size() < 10) std::abort();  // a file is at least its header
    return "";
  }
  void read_ended() override {}
  std::string timestamp() override { return "20/12/2026 10:00:00"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto link = std::make_unique<ReplayedLink>(data, size);
  auto board = std::make_unique<boards::Greaseweazle>(*link);
  if (!board->connect() || !board->set_bus_type(boards::gw::ibm_pc)) return 0;
  QuietHost host;
  boards::BoardOptions options;
  options.cylinders = 3;
  options.retries = 1;
  boards::BoardFloppy floppy(std::move(link), std::move(board), options, host, "gw:fuzz");
  std::uint8_t sector[256];
  for (int record = 1; record <= 16; ++record) {
    const std::uint8_t status = floppy.read_sector({0, 0, static_cast<std::uint8_t>(record), 1}, sector);
    if ((status & 0x0F) != 0) std::abort();  // a disk BIOS status
  }
  return 0;
}
