#pragma once
#include <cstddef>
#include <string>

// The floppies this program reads, as the image readers see them.
namespace images::geometry {
// The words that end the reason an image of another machine's disk is refused with: such a disk is not a Rupo
// floppy, as one whose image opens and whose directory is another machine's, and gives that status.
inline constexpr char other_geometry[] = ": this program reads 2DD floppies of 16 sectors of 256 bytes";
inline bool refused_as_other_geometry(const std::string& reason) {
  const std::string words = other_geometry;
  return reason.size() >= words.size() && reason.compare(reason.size() - words.size(), words.size(), words) == 0;
}
inline constexpr int sectors_per_track = 16;  // numbered from 1
inline constexpr int sector_bytes = 256;      // size code N = 1
inline constexpr std::size_t track_bytes = sectors_per_track * sector_bytes;
inline constexpr int heads = 2;
// No drive or image of these floppies has more cylinders; nothing is read beyond.
inline constexpr int cylinders_of_any_drive = 86;
// The most sectors a floppy track holds (of 128 bytes, on a high-density track): an image that lists more on one
// track is damaged, and no more are read of it.
inline constexpr std::size_t most_sectors_a_track = 64;
// The cylinders a document walk can reach (0 to 76), read from every image.
inline constexpr int walked_cylinders = 77;
// The directory: cylinder 0, head 0, sectors 5 to 7 (the system's own layout says the same; a test holds them).
inline constexpr int first_directory_sector = 5;
inline constexpr int directory_sectors = 3;
inline constexpr bool is_directory_sector(int cylinder, int head, int record) {
  return cylinder == 0 && head == 0 && record >= first_directory_sector &&
         record < first_directory_sector + directory_sectors;
}
// A sector of these floppies: numbered 1 to 16, of 256 bytes (size code 1). Any other is another disk's.
inline constexpr bool is_own_sector(int record, int size_code) {
  return size_code == 1 && record >= 1 && record <= sectors_per_track;
}
}  // namespace images::geometry
