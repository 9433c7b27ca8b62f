/*
 * Fills the table of document names, reading the directory one sector at a time through the disk's
 * shared buffer.
 */
#include "layout/directory.h"

namespace layout {

int Directory::load_directory() {
  for (int i = 0; i < directory_sectors; ++i) {
    // Names from sectors read before a failure stay replaced.
    if (disk_.read_sector(disk_.device_code, 0, 0, first_directory_sector + i, 1, disk_.sector_buffer) != 0) {
      return 1;
    }
    for (int j = 0; j < entries_per_sector; ++j) {
      char* slot = document_names[i * entries_per_sector + j];
      const std::uint8_t* entry = disk_.sector_buffer + j * entry_bytes;
      int length = 0;
      while (length < name_bytes && entry[length] != 0) {
        slot[length] = static_cast<char>(entry[length]);
        ++length;
      }
      // Zeroing through index 8 terminates even an eight-byte name.
      for (; length <= name_bytes; ++length) slot[length] = 0;
    }
  }
  return 0;
}

}  // namespace layout
