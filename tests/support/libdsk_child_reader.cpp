#include "tests/support/libdsk_child_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
// clang-format off
#include <libdsk.h>
// clang-format on

#include "platform/bios_status.h"
#include "posix/host_cleanup.h"
#include "posix/host_console.h"
#include "posix/libdsk_geometry.h"

namespace posix {
namespace {

// The processor time the child may spend (work done, whatever the machine's load): no image of these floppies needs
// more. A child that spends none, but sends nothing for this long, is taken to hang.
constexpr rlim_t child_processor_seconds = 20;
constexpr auto child_silence_taken_as_hang = std::chrono::seconds(300);
// The child's exit statuses: LibDsk refused the image; the system refused the child (plus errno).
constexpr int child_cannot_open = 10;
constexpr int child_system_error = 100;
constexpr rlim_t child_file_bytes = 64ull * 1024 * 1024;
// Cylinders past the last one the walk reads are kept only while the image has them.
constexpr int cylinders_always_read = images::geometry::walked_cylinders;

// One sector as the child sends it: cylinder, head, record, status, then its bytes.
constexpr std::size_t record_bytes = 4 + images::SectorImage::sector_bytes;
constexpr std::uint8_t end_of_sectors = 0xFF;
// A sector of another size or number: this mark, cylinder, head, record, size code, status, then its bytes.
constexpr std::uint8_t other_sector = 0xFE;
constexpr std::size_t other_header_bytes = 6;
// The cylinders where sectors of other sizes are looked for: enough to tell another machine's disk.
constexpr int cylinders_told_by = 4;

// The IDs of a track as LibDsk finds them; empty where the format keeps none or the driver cannot say.
std::vector<DSK_FORMAT> track_ids(DSK_PDRIVER drive, const DSK_GEOMETRY& geometry, int cylinder, int head) {
  dsk_psect_t count = 0;
  DSK_FORMAT* ids = nullptr;
  std::vector<DSK_FORMAT> found;
  if (dsk_ptrackids(drive, &geometry, cylinder, head, &count, &ids) == DSK_ERR_OK && ids != nullptr) {
    found.assign(ids, ids + std::min<dsk_psect_t>(count, 64));
  }
  dsk_free(ids);
  return found;
}

// The size code of a sector of that many bytes, up to 1024; -1 for any other.
int size_code_of(std::size_t bytes) {
  for (int size_code = 0; size_code <= 3; ++size_code) {
    if ((std::size_t{128} << size_code) == bytes) return size_code;
  }
  return -1;
}

// LibDsk says a data error when a sector of 256 bytes is asked for where the track holds a larger one of
// that number; a controller finds no sector of that ID there.
bool only_of_another_size(const std::vector<DSK_FORMAT>& ids, int sector) {
  bool other = false;
  for (const DSK_FORMAT& id : ids) {
    if (static_cast<int>(id.fmt_sector) != sector) continue;
    if (id.fmt_secsize == images::SectorImage::sector_bytes) return false;
    other = true;
  }
  return other;
}

// Sends the sectors of a track that are not the floppy's own (another size, or numbered past 16).
template <typename Send>
int send_other_sectors(DSK_PDRIVER drive, const DSK_GEOMETRY& geometry, int cylinder, int head,
                       const std::vector<DSK_FORMAT>& ids, Send& send) {
  std::uint8_t record[other_header_bytes + 1024];
  int sent = 0;
  for (const DSK_FORMAT& id : ids) {
    const int size_code = size_code_of(id.fmt_secsize);
    if (size_code < 0 || id.fmt_sector > 255) continue;
    if (images::geometry::is_own_sector(static_cast<int>(id.fmt_sector), size_code)) continue;
    std::memset(record, 0, sizeof record);
    int deleted = 0;
    DSK_GEOMETRY sized = geometry;
    sized.dg_secsize = id.fmt_secsize;
    const dsk_err_t error = dsk_xread(drive, &sized, record + other_header_bytes, cylinder, head, id.fmt_cylinder,
                                      id.fmt_head, id.fmt_sector, id.fmt_secsize, &deleted);
    std::uint8_t status = posix::bios_status_of_libdsk_error(error);
    if (error == DSK_ERR_OK && deleted) status = bios_status::deleted_data;
    record[0] = other_sector;
    record[1] = static_cast<std::uint8_t>(cylinder);
    record[2] = static_cast<std::uint8_t>(head);
    record[3] = static_cast<std::uint8_t>(id.fmt_sector);
    record[4] = static_cast<std::uint8_t>(size_code);
    record[5] = status;
    send(record, other_header_bytes + id.fmt_secsize, false);
    ++sent;
  }
  return sent;
}

// A sanitizer's report of what LibDsk does wrong in the child would be taken
// for the program's own: the child only dies, and the program says why.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

// The child: opens the copy with the named driver only, reads, sends, and exits.
[[noreturn]] void read_in_child(const std::string& folder, const std::string& path, const char* driver, int out) {
  // The child only has to live or die: no crash handler of anyone else's reports for it.
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXFSZ, SIGALRM}) {
    std::signal(signal_number, SIG_DFL);
  }
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, STDERR_FILENO);
  setenv("TMPDIR", folder.c_str(), 1);  // where LibDsk unpacks what it takes for compressed
  const struct rlimit file_size = {child_file_bytes, child_file_bytes};
  setrlimit(RLIMIT_FSIZE, &file_size);
  const struct rlimit processor = {child_processor_seconds, child_processor_seconds};
  setrlimit(RLIMIT_CPU, &processor);
  silence_libdsk();

  DSK_PDRIVER drive = nullptr;
  const dsk_err_t opened = dsk_open(&drive, path.c_str(), driver, nullptr);
  if (opened != DSK_ERR_OK || drive == nullptr) {
    // The copy that cannot even be opened here is the system's failure (no descriptor left), not the image's.
    const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) _exit(child_system_error + (errno < 100 ? errno : 0));
    _exit(child_cannot_open);
  }
  const DSK_GEOMETRY geometry = libdsk_floppy_geometry(RATE_SD, images::SectorImage::max_cylinders);
  std::uint8_t record[record_bytes];
  // Sent in large writes: a write per sector would cost more than the reading.
  std::vector<std::uint8_t> sent;
  const auto send = [&](const std::uint8_t* bytes, std::size_t length, bool at_end) {
    sent.insert(sent.end(), bytes, bytes + length);
    if (sent.size() < 64 * 1024 && !at_end) return;
    if (write_fully(out, sent.data(), sent.size()) != 0) _exit(11);
    sent.clear();
  };
  // These floppies are single-sided: where cylinder 0 has nothing on head 1, no head 1 is asked for.
  int heads = images::SectorImage::heads;
  for (int cylinder = 0; cylinder < images::SectorImage::max_cylinders; ++cylinder) {
    bool any_read = false;
    for (int head = 0; head < heads; ++head) {
      bool head_read = false;
      bool ids_asked = false;
      std::vector<DSK_FORMAT> ids;
      const auto ids_of_track = [&]() -> const std::vector<DSK_FORMAT>& {
        if (!ids_asked) ids = track_ids(drive, geometry, cylinder, head);
        ids_asked = true;
        return ids;
      };
      std::vector<std::uint8_t> track;  // the track's records, sent once it is known whether it has sectors
      for (int sector = 1; sector <= images::SectorImage::records; ++sector) {
        std::memset(record, 0, sizeof record);
        int deleted = 0;
        dsk_err_t error = dsk_xread(drive, &geometry, record + 4, cylinder, head, cylinder, head, sector,
                                    images::SectorImage::sector_bytes, &deleted);
        if (error == DSK_ERR_NOTIMPL) error = dsk_pread(drive, &geometry, record + 4, cylinder, head, sector);
        std::uint8_t status = posix::bios_status_of_libdsk_error(error);
        if (error == DSK_ERR_OK && deleted) status = bios_status::deleted_data;
        if (error == DSK_ERR_DATAERR && only_of_another_size(ids_of_track(), sector)) {
          status = bios_status::no_data;
          error = DSK_ERR_NODATA;
          std::memset(record + 4, 0, images::SectorImage::sector_bytes);
        }
        head_read = head_read || error == DSK_ERR_OK || error == DSK_ERR_DATAERR;
        record[0] = static_cast<std::uint8_t>(cylinder);
        record[1] = static_cast<std::uint8_t>(head);
        record[2] = static_cast<std::uint8_t>(sector);
        record[3] = status;
        track.insert(track.end(), record, record + sizeof record);
      }
      // LibDsk says "no address mark" of an ID a track does not hold; a controller finds no sector of that ID
      // on a track that holds others.
      for (std::size_t at = 0; head_read && at < track.size(); at += record_bytes) {
        if (track[at + 3] == bios_status::missing_address_mark) track[at + 3] = bios_status::no_data;
      }
      send(track.data(), track.size(), false);
      // Sectors of another size on head 1 keep head 1 asked for: they tell a double-sided disk of another machine.
      if (cylinder < cylinders_told_by &&
          send_other_sectors(drive, geometry, cylinder, head, ids_of_track(), send) > 0) {
        head_read = true;
      }
      any_read = any_read || head_read;
      if (cylinder == 0 && head == 1 && !head_read) heads = 1;
    }
    if (cylinder >= cylinders_always_read && !any_read) break;
  }
  dsk_close(&drive);
  const std::uint8_t end = end_of_sectors;
  send(&end, 1, true);
  _exit(0);
}

// A private folder of ours for the copy and for whatever LibDsk unpacks.
std::string make_private_folder() {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && temporary[0] != 0 ? temporary : "/tmp") + "/rupotxt-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

bool write_private_copy(const std::string& path, const std::vector<std::uint8_t>& image) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  const bool written = write_fully(descriptor, image.data(), image.size()) == 0;
  return ::close(descriptor) == 0 && written;
}

// Takes the sectors from the pipe until it closes; false when they did not arrive whole.
bool receive_sectors(int in, images::SectorImage& floppy) {
  auto deadline = std::chrono::steady_clock::now() + child_silence_taken_as_hang;
  std::vector<std::uint8_t> pending;
  bool ended = false;
  std::uint8_t chunk[256 * record_bytes];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready = {in, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t got = ::read(in, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    deadline = std::chrono::steady_clock::now() + child_silence_taken_as_hang;
    pending.insert(pending.end(), chunk, chunk + got);
    std::size_t used = 0;
    while (!ended && pending.size() - used >= 1) {
      if (pending[used] == end_of_sectors) {
        ended = true;
        ++used;
        break;
      }
      if (pending[used] == other_sector) {
        if (pending.size() - used < other_header_bytes) break;
        const std::uint8_t* header = pending.data() + used;
        if (header[4] > 3) return false;
        const std::size_t length = other_header_bytes + (std::size_t{128} << header[4]);
        if (pending.size() - used < length) break;
        floppy.put_other(header[1], header[2], header[3], header[4], header[5], header + other_header_bytes);
        used += length;
        continue;
      }
      if (pending.size() - used < record_bytes) break;
      const std::uint8_t* record = pending.data() + used;
      floppy.put(record[0], record[1], record[2], record[3], record + 4);
      used += record_bytes;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    if (ended && !pending.empty()) return false;
  }
  return ended && pending.empty();
}

}  // namespace

std::unique_ptr<images::SectorImage> LibDskChildReader::read(const std::vector<std::uint8_t>& image, const char* driver,
                                                             std::string& reason) {
  const std::string folder = make_private_folder();
  if (folder.empty()) {
    reason = std::string("cannot make a temporary folder for reading it: ") + std::strerror(errno);
    return nullptr;
  }
  struct RemovedAtTheEnd {
    const std::string& folder;
    ~RemovedAtTheEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removed{folder};

  // A signal that ends the program meanwhile takes the copy and the folder with it.
  struct ForgottenAtTheEnd {
    int tickets[2];
    ~ForgottenAtTheEnd() {
      for (int ticket : tickets) SignalCleanup::forget(ticket);
    }
  };
  const std::string path = folder + "/image";
  const ForgottenAtTheEnd registered{{SignalCleanup::remove_at_signal(AT_FDCWD, path.c_str()),
                                      SignalCleanup::remove_at_signal(AT_FDCWD, folder.c_str(), true)}};
  if (!write_private_copy(path, image)) {
    reason = std::string("cannot copy it for reading: ") + std::strerror(errno);
    return nullptr;
  }
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    reason = std::string("cannot start its reader: ") + std::strerror(errno);
    return nullptr;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    reason = std::string("cannot start its reader: ") + std::strerror(errno);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return nullptr;
  }
  if (child == 0) {
    ::close(pipe_ends[0]);
    read_in_child(folder, path, driver, pipe_ends[1]);
  }
  ::close(pipe_ends[1]);
  auto floppy = std::make_unique<images::SectorImage>();
  const bool received = receive_sectors(pipe_ends[0], *floppy);
  ::close(pipe_ends[0]);
  if (!received) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) >= child_system_error) {
    const int error = WEXITSTATUS(status) - child_system_error;
    reason =
        std::string("cannot be read here: ") + (error != 0 ? std::strerror(error) : "the system refused to open it");
    return nullptr;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == child_cannot_open) {
    reason = "LibDsk, which reads this format, cannot open it: it is damaged or not what its signature says";
    return nullptr;
  }
  // A sanitizer that catches a crash ends the child with a status of its own, not 0.
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    reason = "damaged in a way that makes LibDsk, which reads this format, fail; try converting it with another tool";
    return nullptr;
  }
  return floppy;
}

}  // namespace posix
