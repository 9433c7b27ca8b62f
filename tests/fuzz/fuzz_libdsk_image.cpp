// Fuzz target: a whole file through the host's image opening (the file read, the format table, the readers of
// every format), then reads. Named for what it first guarded: LibDsk's readers, which the program's own replaced.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/host_disks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char name[] = "/tmp/rupotxt-fuzz-image-XXXXXX";
  const int descriptor = mkstemp(name);
  if (descriptor < 0) return 0;
  const bool written = write(descriptor, data, size) == static_cast<ssize_t>(size);
  close(descriptor);
  std::string reason;
  std::string note;
  auto unit = written ? testing_support::HostDisks().open(name, reason, note) : nullptr;
  unlink(name);  // each run's file goes with it
  if (!unit) return 0;
  std::uint8_t buffer[1024];
  for (int cylinder = 0; cylinder < 80; cylinder += 1 + cylinder / 4) {
    for (int head = 0; head < 2; ++head) {
      for (int record = 0; record <= 17; record += 1) {
        unit->read_sector({static_cast<std::uint8_t>(cylinder), static_cast<std::uint8_t>(head),
                           static_cast<std::uint8_t>(record), 1},
                          buffer);
      }
    }
  }
  return 0;
}
