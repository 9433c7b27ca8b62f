#include "batch/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "driver/export_dialogue.h"
#include "platform/bios_status.h"
#include "platform/exit_status.h"
#include "encoding/cp932.h"
#include "images/sector_image.h"

namespace batch {
namespace {

// A run that takes longer shows which disk it is at.
constexpr std::int32_t progress_after_seconds = 1;

// Takes the lines of a walk and keeps none of them: the list only counts.
struct DiscardingWriter final : platform::TextWriter {
  void write_string(const char*) override {}
  void flush() override {}
  bool failed() const override { return false; }
  bool close() override { return true; }
};

// A JSON string of valid UTF-8 text.
std::string json_string(const std::string& utf8) {
  std::string quoted = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string hex_of(const char* bytes) {
  std::string hex;
  for (const auto* p = reinterpret_cast<const unsigned char*>(bytes); *p != 0; ++p) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", *p);
    hex += digits;
  }
  return hex;
}

std::string damage_text(const layout::WalkReport& walk) {
  char text[80];
  std::snprintf(text, sizeof text, "damaged at cylinder %d sector %d (%s, %02Xh)", walk.failed_cylinder,
                walk.failed_sector, bios_status::meaning(static_cast<std::uint8_t>(walk.failed_status)), walk.failed_status);
  return text;
}

// A directory's name as a Rupo floppy has it: characters of Shift_JIS text, no control among them.
bool reads_as_a_name(const char* name) {
  encoding::Cp932Stream stream;
  bool text = true;
  const auto character = [&](const char* utf8, std::size_t length, const unsigned char*, std::size_t) {
    if (utf8 == nullptr || static_cast<unsigned char>(utf8[0]) < 0x20 || utf8[0] == 0x7F ||
        encoding::is_c1_control(utf8, length)) {
      text = false;
    }
  };
  for (const char* at = name; *at != 0; ++at) stream.take(static_cast<unsigned char>(*at), character);
  stream.finish(character);
  return text;
}

// "1 line", "2 lines": a count and its noun.
std::string counted(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A disk's own folder: the image's name without its extension, control bytes made "_".
std::string folder_name_of(const std::string& disk) {
  std::string name = std::filesystem::path(disk).filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& byte : name) {
    if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "disk";
  return name;
}

// The folder as given, without the slashes at its end that would double in the paths shown.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? folder + name : folder + "/" + name;
}

}  // namespace

std::string StreamText::name(const char* system_name) const {
  return encoding::inert_system_text(system_name, std::strlen(system_name), codeset);
}

std::string StreamText::path(const std::string& host_path) const {
  return terminal ? encoding::inert_host_text(host_path, codeset) : host_path;
}

void BatchRun::report(const std::string& line) {
  std::string text = progress_shown_ ? "\r\x1b[K" : "";
  text.append(line).append("\n");
  progress_shown_ = false;
  host_.err.emit(text.data(), text.size());
}

void BatchRun::progress(const std::string& line) {
  std::string text = "\r\x1b[K";
  text.append(line);
  host_.err.emit(text.data(), text.size());
  progress_shown_ = true;
}

std::unique_ptr<images::FloppyUnit> open_and_report(images::DiskOpener& disks, const std::string& disk,
                                                    const StreamText& text, encoding::ConsoleSink& err,
                                                    std::string* why) {
  std::string reason;
  std::string note;
  auto floppy = disks.open(disk, reason, note);
  const std::string said = floppy ? note : reason;
  if (!floppy && why != nullptr) *why = reason;
  if (!said.empty()) {
    // A note of several reads names them: paths, shown as paths are.
    const std::string line = "rupotxt: " + text.path(disk) + ": " + text.path(said) + "\n";
    err.emit(line.data(), line.size());
  }
  return floppy;
}

bool BatchRun::survived(const std::string& disk, const StreamText& err, const std::function<void()>& work) {
  std::string why;
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
    why = "not enough memory to read it";
  } catch (const std::exception& error) {
    why = error.what();
  }
  // The disk's floppy went with the unwinding: no unit may point to it.
  bios_.attach(0, nullptr);
  report("rupotxt: " + err.path(disk) + ": " + why + "; left out, the other disks go on");
  return false;
}

bool BatchRun::insert(const std::string& disk, std::unique_ptr<images::FloppyUnit>& floppy, const StreamText& err) {
  if (progress_shown_) report("");
  not_read_.clear();
  floppy = open_and_report(host_.disks, disk, err, host_.err, &not_read_);
  if (!floppy) return false;
  bios_.attach(0, floppy.get());
  program_.disk.device_code = disk::first_floppy_device;
  return true;
}

bool BatchRun::read_directory(const std::string& disk, const StreamText& err) {
  if (program_.directory.load_directory() == 0) {
    foreign_ = foreign_signs();
    // A disk of no document at all is said as such where it matters; any other sign is said here.
    if (!foreign_.empty() && foreign_ != every_slot_empty) {
      report("rupotxt: " + err.path(disk) + ": not a Rupo floppy, it seems: " + foreign_ +
             "; its directory is read as one all the same");
    }
    return true;
  }
  not_read_ = "the directory (cylinder 0, sectors 5 to 7) cannot be read; " + diagnosis();
  report("rupotxt: " + err.path(disk) + ": " + not_read_);
  return false;
}

BatchRun::TrackCensus BatchRun::census(int cylinder, int head, bool (*counts)(int status)) {
  disk::DiskAccess& disk = program_.disk;
  std::uint8_t buffer[1024];
  TrackCensus track;
  for (int sector = 0; sector <= TrackCensus::highest_record; ++sector) {
    for (int size_code = 0; size_code < TrackCensus::size_codes; ++size_code) {
      if (!counts(disk.read_sector(disk.device_code, cylinder, head, sector, size_code, buffer))) continue;
      ++track.of_size[size_code];
      if (images::geometry::is_own_sector(sector, size_code)) {
        ++track.own;
      } else if (size_code == 1) {
        ++track.other_numbers;
      } else {
        track.last_other_size = size_code;
      }
    }
  }
  return track;
}

std::string BatchRun::diagnosis() {
  // A sector is there when its ID is found, whatever became of its data.
  const auto found = [](int status) {
    return status == bios_status::normal_end || status == bios_status::deleted_data ||
           status == bios_status::data_crc_error || status == bios_status::missing_data_address_mark;
  };
  constexpr int cylinders_looked_at = 4;
  constexpr int size_codes = TrackCensus::size_codes;
  int ours = 0, head_one = 0;
  int most_a_track[size_codes] = {};  // of each size, on head 0; of 256 bytes, counted past 16 too
  int total[size_codes] = {};
  for (int cylinder = 0; cylinder < cylinders_looked_at; ++cylinder) {
    const TrackCensus track = census(cylinder, 0, found);
    const TrackCensus other_side = census(cylinder, 1, found);
    ours += track.own;
    for (int size_code = 0; size_code < size_codes; ++size_code) {
      total[size_code] += track.of_size[size_code];
      most_a_track[size_code] = std::max(most_a_track[size_code], track.of_size[size_code]);
      head_one += other_side.of_size[size_code];
    }
  }
  if (most_a_track[1] > layout::sectors_per_track) return images::other_sectors_text(1, most_a_track[1]);
  if (ours == 0) {
    int commonest = -1;
    for (int size_code = 0; size_code < size_codes; ++size_code) {
      if (size_code != 1 && total[size_code] > 0 && (commonest < 0 || total[size_code] > total[commonest])) {
        commonest = size_code;
      }
    }
    if (commonest >= 0) return images::other_sectors_text(commonest, most_a_track[commonest]);
    if (head_one > 0) return "only head 1 holds sectors: the image holds the other side of a disk";
    return "no sector reads at all: the image holds no sectors, or the disk is not formatted";
  }
  std::uint8_t buffer[disk::sector_bytes];
  disk::DiskAccess& disk = program_.disk;
  char statuses[64];
  int status[3];
  for (int i = 0; i < 3; ++i) status[i] = disk.read_sector(disk.device_code, 0, 0, 5 + i, 1, buffer);
  std::snprintf(statuses, sizeof statuses, "%02Xh, %02Xh, %02Xh", status[0], status[1], status[2]);
  return std::string("other sectors read, but the directory's do not (statuses ") + statuses +
         "): another read of the disk may get them";
}

std::string BatchRun::foreign_signs() {
  // Another machine's tracks: cylinder 0 holds sectors a Rupo floppy has not.
  const TrackCensus track = census(0, 0, [](int status) { return status == bios_status::normal_end; });
  if (track.other_numbers > 0) {
    return images::other_sectors_text(1, layout::sectors_per_track + track.other_numbers);
  }
  if (track.last_other_size >= 0) {
    return "cylinder 0 holds " + std::to_string(128 << track.last_other_size) +
           "-byte sectors too: another machine's disk";
  }
  // A directory of another machine's disk, read as a Rupo one: names that are no text, starts off the disk.
  int documents = 0, past_the_end = 0, not_text = 0;
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (is_empty_slot(document)) continue;
    ++documents;
    layout::WalkPosition start;
    if (program_.walk.read_start(document, start) == 0 && start.cylinder > layout::last_cylinder) ++past_the_end;
    if (!reads_as_a_name(program_.directory.name(document))) ++not_text;
  }
  if (documents == 0) return every_slot_empty;
  // Most of them, not one: a worn floppy's one odd entry is no sign.
  if (documents >= 2 && past_the_end * 2 > documents) {
    return std::to_string(past_the_end) + " of its " + std::to_string(documents) +
           " documents start past cylinder 76, where no Rupo floppy has one";
  }
  if (documents >= 2 && not_text * 2 > documents) {
    return std::to_string(not_text) + " of its " + std::to_string(documents) + " document names are not text";
  }
  return "";
}

bool BatchRun::is_empty_slot(int document) {
  layout::WalkPosition start;
  return program_.directory.name(document)[0] == 0 && program_.walk.read_start(document, start) == 0 &&
         layout::starts_on_directory(start);
}

int BatchRun::list_documents(const std::vector<std::string>& disks, bool json, const StreamText& out,
                             const StreamText& err) {
  int status = exit_status::success;
  const bool several = disks.size() > 1;
  std::string text = json && several ? "[" : "";
  for (std::size_t index = 0; index < disks.size(); ++index) {
    const char* separator = index > 0 ? (json ? ",\n" : "\n") : "";
    int disk_status = exit_status::disk_not_opened;
    std::string listed;
    if (!survived(disks[index], err, [&] { disk_status = list_one(disks[index], json, out, err, listed, several); })) {
      listed.clear();
      not_read_ = "not read";
    }
    // A disk that gives no list is still one in JSON: with why.
    if (json && listed.empty()) {
      listed = "{\"disk\": " + json_string(encoding::valid_utf8(disks[index])) +
               ", \"error\": " + json_string(encoding::valid_utf8(not_read_)) + "}" + (several ? "" : "\n");
    }
    text += (listed.empty() ? "" : separator) + listed;
    // The worst of the disks decides: a disk not opened over a damaged one.
    if (disk_status == exit_status::disk_not_opened || status == exit_status::success) status = disk_status;
  }
  if (json && several) text += "]\n";
  host_.out.emit(text.data(), text.size());
  return status;
}

int BatchRun::list_one(const std::string& disk, bool json, const StreamText& out, const StreamText& err,
                       std::string& text, bool named) {
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) return exit_status::disk_not_opened;
  if (!read_directory(disk, err)) return exit_status::data_error;
  // Counting sectors needs no table: a replacement never empties a line, so the end mark stays where it is.
  program_.code_table_loader.do_without_table();
  int status = exit_status::success;
  int documents = 0;
  if (json) {
    text += "{\"disk\": " + json_string(encoding::valid_utf8(disk));
    // Said only where the disk seems another machine's: its absence is the usual case.
    if (!foreign_.empty()) text += ", \"not_a_rupo_floppy\": " + json_string(foreign_);
    text += ", \"documents\": [";
  } else if (named) {
    text += out.path(disk) + ":\n";
  }
  for (int document = 1; document <= driver::menu_entries; ++document) {
    const char* name = program_.directory.name(document);
    char line[256];
    if (is_empty_slot(document)) {
      if (json) {
        text += std::string(document == 1 ? "" : ",") + "\n  {\"number\": " + std::to_string(document) +
                ", \"empty\": true}";
      } else {
        std::snprintf(line, sizeof line, "%2d\t\tempty\n", document);
        text += line;
      }
      continue;
    }
    ++documents;
    DiscardingWriter discard;
    program_.walk.convert_document(discard, document);
    const layout::WalkReport& walk = program_.walk.last_report();
    if (walk.read_failed) status = exit_status::data_error;
    if (json) {
      const std::string decoded = encoding::cp932_text_to_utf8(name, std::strlen(name));
      text += std::string(document == 1 ? "" : ",") + "\n  {\"number\": " + std::to_string(document) +
              ", \"name\": " + json_string(decoded) + ", \"name_bytes\": \"" + hex_of(name) + "\"";
      std::snprintf(line, sizeof line, ", \"start\": {\"cylinder\": %d, \"sector\": %d}, \"sectors\": %d, \"whole\": %s",
                    walk.start.cylinder, walk.start.sector, walk.sectors_read, walk.read_failed ? "false" : "true");
      text += line;
      if (walk.read_failed) {
        std::snprintf(line, sizeof line, ", \"damaged\": {\"cylinder\": %d, \"sector\": %d, \"status\": %d}",
                      walk.failed_cylinder, walk.failed_sector, walk.failed_status);
        text += line;
      }
      text += "}";
    } else {
      std::snprintf(line, sizeof line, "\tstart cylinder %d sector %d\t%s\t%s\n", walk.start.cylinder,
                    walk.start.sector, counted(walk.sectors_read, "sector").c_str(),
                    walk.read_failed ? damage_text(walk).c_str() : "whole");
      char number[8];
      std::snprintf(number, sizeof number, "%2d\t", document);
      text += number + out.name(name) + line;
    }
  }
  if (json) text += "\n]}" + std::string(named ? "" : "\n");
  if (documents == 0) {
    report("rupotxt: " + err.path(disk) + ": no document at all: a blank disk, or not a Rupo floppy");
    status = exit_status::data_error;
  }
  return status;
}

std::string BatchRun::place_file(platform::Folder& folder, const std::string& folder_path, const std::string& file_name,
                                 const std::string& content, const std::string& shown, const StreamText& err,
                                 Outcome& outcome) {
  // A file of an earlier export with these very bytes is left as it is: exporting again changes nothing.
  unchanged_ = false;
  for (int try_number = 1; try_number < 10000; ++try_number) {
    const std::string name = numbered_name(file_name, try_number);
    if (!folder.has(name)) break;  // the numbered names are looked at while they are taken
    if (folder.holds(name, content)) {
      unchanged_ = true;
      return name;
    }
  }
  // Written whole into a hidden file, then given the first free name: an
  // interrupted export leaves no part of a file behind, and nothing is replaced.
  int error = 0;
  std::unique_ptr<platform::PendingFile> pending = folder.create_pending(error);
  if (!pending) {
    report(shown + ": cannot create " + err.path(joined(folder_path, file_name)) + ": " + std::strerror(error));
    outcome.output_failed = true;
    ++totals_.failures;
    return "";
  }
  if (pending->write(content.data(), content.size(), error)) {
    for (int try_number = 1; try_number < 10000; ++try_number) {
      const std::string name = numbered_name(file_name, try_number);
      if (pending->place_new(name, error)) return name;
      if (error != EEXIST) break;
    }
  }
  report(shown + ": cannot write " + err.path(joined(folder_path, file_name)) + ": " + std::strerror(error));
  outcome.output_failed = true;
  ++totals_.failures;
  return "";
}

void BatchRun::mark_walked_sectors(int (&owner)[layout::last_cylinder + 1][layout::sectors_per_track]) {
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (is_empty_slot(document)) continue;
    DiscardingWriter discard;
    program_.walk.convert_document(discard, document, layout::DamagePolicy::mark);
    const layout::WalkReport& walk = program_.walk.last_report();
    for (int i = 0; i < walk.visited_count; ++i) {
      const layout::WalkPosition& at = walk.visited[i];
      if (at.cylinder <= layout::last_cylinder && owner[at.cylinder][at.sector - 1] == 0) {
        owner[at.cylinder][at.sector - 1] = document;
      }
    }
  }
}

void BatchRun::export_document(int document, const std::string& disk, platform::Folder& folder,
                               const std::string& folder_path, const ExportOptions& options, const StreamText& err,
                               Outcome& outcome) {
  const char* slot = program_.directory.name(document);
  const bool empty_slot = slot[0] == 0;
  const std::string shown = err.path(disk) + ": " + std::to_string(document) + " " + err.name(slot);
  // An empty entry's start position is usually 0: the directory itself, which is not text.
  if (empty_slot && is_empty_slot(document)) {
    if (options.detail == ExportOptions::Detail::verbose) report(shown + "(empty slot): skipped, it starts on the directory");
    return;
  }
  const std::string system_name = export_name(slot, document);
  const std::string file_name = encoding::host_file_name(system_name.c_str(), options.file_names);
  ExportFile file(options.encoding, options.newline);
  program_.walk.convert_document(file, document, options.damage);
  file.close();
  const layout::WalkReport& walk = program_.walk.last_report();
  if (empty_slot && file.content().empty()) {
    if (options.detail == ExportOptions::Detail::verbose) report(shown + "(empty slot): skipped, no text");
    return;
  }

  const std::string placed_name = place_file(folder, folder_path, file_name, file.content(), shown, err, outcome);
  if (placed_name.empty()) return;
  std::string line = shown + " -> " + err.path(joined(folder_path, placed_name)) + ": " +
                     counted(file.lines(), "line") + ", " + counted(static_cast<long>(file.content().size()), "byte");
  if (unchanged_) line += ", unchanged";
  ++totals_.documents;
  totals_.lines += file.lines();
  if (walk.read_failed || file.replaced() > 0) ++totals_.damaged;
  if (walk.sectors_marked > 0 || walk.sectors_salvaged > 0) {
    if (walk.sectors_marked > 0) line += ", " + counted(walk.sectors_marked, "unreadable sector") + " marked";
    if (walk.sectors_salvaged > 0) line += ", " + counted(walk.sectors_salvaged, "damaged sector") + " converted as read";
    line += " (the first " + damage_text(walk) + ")";
    outcome.data_failed = true;
  } else if (walk.read_failed) {
    line += ", " + damage_text(walk);
    outcome.data_failed = true;
  }
  const bool problem = walk.read_failed || file.replaced() > 0;
  if (file.replaced() > 0) {
    line += ", " + std::to_string(file.replaced()) + " bytes not converted (U+FFFD)";
    outcome.data_failed = true;
  }
  if (problem || options.detail != ExportOptions::Detail::quiet) report(line);
}

std::unique_ptr<platform::Folder> BatchRun::disk_folder(platform::Folder& top, const std::string& top_path,
                                                        const std::string& base, std::string& path,
                                                        const StreamText& err) {
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "~" + std::to_string(n);
    if (folders_used_.count(name) != 0) continue;
    std::unique_ptr<platform::Folder> folder;
    int error = 0;
    switch (top.open_folder(name, folder, error)) {
      case platform::Folder::Opened::opened:
        folders_used_.insert(name);
        path = joined(top_path, name);
        return folder;
      case platform::Folder::Opened::taken:
        continue;  // a link or a file stands there: never followed, never replaced
      case platform::Folder::Opened::failed:
        report("rupotxt: " + err.path(joined(top_path, name)) + ": " + std::strerror(error));
        return nullptr;
    }
  }
  report("rupotxt: " + err.path(joined(top_path, base)) + ": no free folder name");
  return nullptr;
}

namespace {

// How much of a sector reads as the text of these documents: pairs that are characters of JIS X 0208, half-width
// characters or line ends; gaps of zero bytes count for nothing either way.
bool reads_as_text(const std::uint8_t* sector) {
  int text = 0;
  int other = 0;
  for (int at = 0; at < 256; at += 2) {
    const std::uint8_t b0 = sector[at];
    const std::uint8_t b1 = sector[at + 1];
    if (b0 == 0 && b1 == 0) continue;
    const std::uint8_t cell = b0 & 0x7F;
    const bool line_end = b0 == 0x78 && b1 == 0x25;
    const bool kanji = b1 >= 0x21 && b1 <= 0x7E && cell >= 0x21 && cell <= 0x7E;
    const bool half_width = b1 >= 0xA0 && b1 <= 0xFE && b0 >= 0x20 && b0 != 0x7F;
    if (line_end || kanji || half_width) {
      ++text;
    } else {
      ++other;
    }
  }
  // A few characters at least (a document's last sector may hold only a line), and hardly anything else:
  // random bytes make such pairs about as often as other pairs.
  return text >= 8 && other * 10 <= text;
}

}  // namespace

int BatchRun::recover_documents(const std::string& disk, const ExportOptions& options, const StreamText& err) {
  program_.code_table_loader.load_code_table();
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) return exit_status::disk_not_opened;
  const bool directory_read = program_.directory.load_directory() == 0;
  if (!directory_read) report("rupotxt: " + err.path(disk) + ": the directory cannot be read; " + diagnosis());
  int error = 0;
  std::unique_ptr<platform::Folder> folder = host_.folders.open_or_make(options.directory, error);
  if (!folder) {
    report("rupotxt: " + err.path(options.directory) + ": " + std::strerror(error));
    return exit_status::output_not_created;
  }
  const std::string folder_path = without_trailing_slashes(options.directory);
  int owner[layout::last_cylinder + 1][layout::sectors_per_track] = {};
  if (directory_read) mark_walked_sectors(owner);
  Outcome outcome;
  int found = 0;
  bool in_run = false;
  // The sectors in walk order, the directory's own cylinder past its directory.
  for (int cylinder = 0; cylinder <= layout::last_cylinder; ++cylinder) {
    for (int sector = 1; sector <= layout::sectors_per_track; ++sector) {
      const bool directory = cylinder == 0 && sector < layout::first_directory_sector + layout::directory_sectors;
      const bool text = !directory && owner[cylinder][sector - 1] == 0 &&
                        program_.disk.read_sector(program_.disk.device_code, cylinder, 0, sector, 1,
                                                  program_.disk.sector_buffer) == 0 &&
                        reads_as_text(program_.disk.sector_buffer);
      if (!text) {
        in_run = false;
        continue;
      }
      if (in_run || owner[cylinder][sector - 1] != 0) continue;  // the walk from the run's first sector took it
      in_run = true;
      ExportFile file(options.encoding, options.newline);
      program_.walk.convert_from(file, {cylinder, sector}, options.damage);
      file.close();
      const layout::WalkReport& walk = program_.walk.last_report();
      for (int i = 0; i < walk.visited_count; ++i) {
        const layout::WalkPosition& at = walk.visited[i];
        if (at.cylinder <= layout::last_cylinder) owner[at.cylinder][at.sector - 1] = -1;
      }
      char name[32];
      std::snprintf(name, sizeof name, "lost-C%02d-S%02d.TXT", cylinder, sector);
      char shown[96];
      std::snprintf(shown, sizeof shown, ": text no document reaches at cylinder %d sector %d", cylinder, sector);
      ++found;
      const std::string placed = place_file(*folder, folder_path, name, file.content(), err.path(disk) + shown, err, outcome);
      if (placed.empty()) continue;
      report(err.path(disk) + shown + " (" + counted(walk.sectors_read, "sector") + ") -> " +
             err.path(joined(folder_path, placed)) + ": " + counted(file.lines(), "line") + ", " +
             counted(static_cast<long>(file.content().size()), "byte"));
    }
  }
  if (found == 0) report(err.path(disk) + ": no text that no document reaches");
  // Text that goes on past a damaged sector is no lost text: the export takes it, after a marker line.
  for (int document = 1; directory_read && document <= driver::menu_entries; ++document) {
    if (program_.directory.name(document)[0] == 0) continue;
    DiscardingWriter discard;
    program_.walk.convert_document(discard, document, layout::DamagePolicy::mark);
    const layout::WalkReport& walk = program_.walk.last_report();
    if (walk.sectors_marked == 0 || !walk.read_failed) continue;
    char where[96];
    std::snprintf(where, sizeof where, "the damaged sector at cylinder %d, sector %d (%s, %02Xh)", walk.failed_cylinder,
                  walk.failed_sector, bios_status::meaning(static_cast<std::uint8_t>(walk.failed_status)),
                  walk.failed_status);
    report(err.path(disk) + ": " + std::to_string(document) + " " + err.name(program_.directory.name(document)) +
           ": its text goes on past " + where + "; --export takes it, with a marker line there");
  }
  if (outcome.output_failed) return exit_status::output_not_created;
  return directory_read ? exit_status::success : exit_status::data_error;
}

int BatchRun::cat_document(const std::string& disk, int document, const ExportOptions& options,
                           const StreamText& err) {
  program_.code_table_loader.load_code_table();
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) return exit_status::disk_not_opened;
  if (!read_directory(disk, err)) return exit_status::data_error;
  ExportFile file(options.encoding, options.newline);
  program_.walk.convert_document(file, document, options.damage);
  file.close();
  host_.out.emit(file.content().data(), file.content().size());
  const layout::WalkReport& walk = program_.walk.last_report();
  if (walk.read_failed) {
    report("rupotxt: " + err.path(disk) + ": " + std::to_string(document) + " " +
           err.name(program_.directory.name(document)) + ": " + damage_text(walk));
  }
  return walk.read_failed || file.replaced() > 0 ? exit_status::data_error : exit_status::success;
}

int BatchRun::map_damage(const std::string& disk, bool json, const StreamText& err) {
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) return exit_status::disk_not_opened;
  const bool directory_read = program_.directory.load_directory() == 0;
  if (!directory_read) report("rupotxt: " + err.path(disk) + ": the directory cannot be read; " + diagnosis());
  program_.code_table_loader.do_without_table();
  constexpr int cylinders = layout::last_cylinder + 1;
  constexpr int sectors = layout::sectors_per_track;
  int owner[cylinders][sectors] = {};
  // Each document's walk, past damage, marks the sectors it crosses (where two cross, the first keeps it).
  if (directory_read) mark_walked_sectors(owner);
  int status_of[cylinders][sectors];
  bool damaged = false;
  for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
    for (int sector = 1; sector <= sectors; ++sector) {
      status_of[cylinder][sector - 1] = program_.disk.read_sector(program_.disk.device_code, cylinder, 0, sector, 1,
                                                                  program_.disk.sector_buffer);
      damaged = damaged || status_of[cylinder][sector - 1] != 0;
    }
  }
  const char document_codes[] = "123456789ABCDEFGHIJKL";
  std::string text;
  if (json) {
    text = "{\"disk\": " + json_string(encoding::valid_utf8(disk)) + ", \"sectors\": [";
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
      for (int sector = 1; sector <= sectors; ++sector) {
        char entry[128];
        const int document = owner[cylinder][sector - 1];
        std::snprintf(entry, sizeof entry, "%s\n  {\"cylinder\": %d, \"sector\": %d, \"status\": %d, \"document\": %s}",
                      cylinder == 0 && sector == 1 ? "" : ",", cylinder, sector, status_of[cylinder][sector - 1],
                      document == 0 ? "null" : std::to_string(document).c_str());
        text += entry;
      }
    }
    text += "\n]}\n";
  } else {
    text = "cylinder  sectors 1-16      damage in documents\n";
    int hits[driver::menu_entries + 1] = {};
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
      char row[sectors + 1];
      std::string hit;
      for (int sector = 1; sector <= sectors; ++sector) {
        const int status = status_of[cylinder][sector - 1];
        const int document = owner[cylinder][sector - 1];
        if (status == 0) {
          row[sector - 1] = document == 0 ? '.' : document_codes[document - 1];
        } else {
          row[sector - 1] = status == bios_status::data_crc_error || status == bios_status::deleted_data ? '?' : '#';
          if (document != 0 && hits[document]++ == 0) hit.append(hit.empty() ? "" : " ").append(std::to_string(document));
        }
      }
      row[sectors] = 0;
      char line[96];
      std::snprintf(line, sizeof line, "%8d  %s  %s\n", cylinder, row, hit.c_str());
      text += line;
    }
    text +=
        "\n1-9, A-L: read, in document 1 to 21   .: read, in no document\n"
        "?: damaged, its bytes kept (--salvage converts them)   #: damaged or missing, nothing kept\n";
    std::string summary;
    for (int document = 1; document <= driver::menu_entries; ++document) {
      if (hits[document] > 0) {
        summary.append(" ").append(std::to_string(document)).append(" (").append(counted(hits[document], "sector"));
        summary.append(")");
      }
    }
    text += summary.empty() ? "no document is hit by damage\n" : "documents hit by damage:" + summary + "\n";
  }
  host_.out.emit(text.data(), text.size());
  return damaged || !directory_read ? exit_status::data_error : exit_status::success;
}

int BatchRun::save_image(const std::string& disk, const std::string& file, const StreamText& err) {
  const images::SavedFormat format = images::saved_format_of(file);
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) return exit_status::disk_not_opened;
  const images::ReadDisk read = images::read_whole_disk(*floppy);
  if (read.cylinders == 0) {
    report("rupotxt: " + err.path(disk) + ": no sector reads at all: nothing to save");
    return exit_status::data_error;
  }
  int cut_cylinders = 0;
  const std::string name = std::filesystem::path(file).filename().string();
  const std::vector<std::uint8_t> bytes = images::saved_image(read, format, "rupotxt: " + name, cut_cylinders);
  std::string folder_path = std::filesystem::path(file).parent_path().string();
  if (folder_path.empty()) folder_path = ".";
  int error = 0;
  std::unique_ptr<platform::Folder> folder = host_.folders.open_or_make(folder_path, error);
  std::unique_ptr<platform::PendingFile> pending = folder ? folder->create_pending(error) : nullptr;
  if (!pending || !pending->write(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error) ||
      !pending->place_new(name, error)) {
    report("rupotxt: " + err.path(file) + ": " +
           (error == EEXIST ? std::string("is there already: it is not replaced") : std::strerror(error)));
    return exit_status::output_not_created;
  }
  std::string line = "rupotxt: " + err.path(disk) + " -> " + err.path(file) + ": " + counted(read.cylinders, "cylinder") +
                     ", " + counted(read.heads, "head") + ", " + counted(read.damaged, "sector") + " that did not read well";
  if (format == images::SavedFormat::raw && read.damaged > 0) {
    line += " (kept as Greaseweazle's -=[BAD SECTOR]=- filler: an .imd or .d88 keeps their status and bytes)";
  }
  if (cut_cylinders > 0) line += "; " + counted(cut_cylinders, "cylinder") + " past 80 left out: a raw image holds no more";
  report(line);
  return read.damaged > 0 || cut_cylinders > 0 ? exit_status::data_error : exit_status::success;
}

void BatchRun::export_disk(const std::string& disk, platform::Folder& top, const std::string& top_path,
                           const ExportOptions& options, const StreamText& err, Outcome& outcome) {
  std::unique_ptr<images::FloppyUnit> floppy;
  if (!insert(disk, floppy, err)) {
    outcome.disk_failed = true;
    ++totals_.failures;
    return;
  }
  if (!read_directory(disk, err)) {
    outcome.data_failed = true;
    return;
  }
  // A folder for each disk, one disk too: a loop over disks into one place never mixes their files.
  std::string folder_path;
  const std::unique_ptr<platform::Folder> folder =
      disk_folder(top, top_path, floppy->own_name().empty() ? folder_name_of(disk) : floppy->own_name(), folder_path, err);
  if (!folder) {
    outcome.output_failed = true;
    ++totals_.failures;
    return;
  }
  int documents = 0;
  for (int document = 1; document <= driver::menu_entries; ++document) documents += is_empty_slot(document) ? 0 : 1;
  ++totals_.disks;
  if (documents == 0) {
    report("rupotxt: " + err.path(disk) + ": no document at all: a blank disk, or not a Rupo floppy");
    outcome.data_failed = true;
    return;
  }
  for (int document = 1; document <= driver::menu_entries; ++document) {
    if (options.chosen(document, program_.directory.name(document))) {
      export_document(document, disk, *folder, folder_path, options, err, outcome);
    }
  }
}

int BatchRun::export_documents(const std::vector<std::string>& disks, const ExportOptions& options,
                               const StreamText& err) {
  program_.code_table_loader.load_code_table();  // a missing table ends the run before any file is made
  const std::string top_path = without_trailing_slashes(options.directory);
  int error = 0;
  std::unique_ptr<platform::Folder> top = host_.folders.open_or_make(options.directory, error);
  if (!top) {
    report("rupotxt: " + err.path(options.directory) + ": " + std::strerror(error));
    return exit_status::output_not_created;
  }
  const std::int32_t started = host_.clock.now_seconds();
  Outcome outcome;

  for (std::size_t index = 0; index < disks.size(); ++index) {
    const std::string& disk = disks[index];
    if (options.show_progress && host_.clock.now_seconds() - started >= progress_after_seconds) {
      // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
      std::string line = "[";
      line.append(std::to_string(index + 1)).append("/").append(std::to_string(disks.size())).append("] ");
      progress(line.append(err.path(disk)));
    }
    if (!survived(disk, err, [&] { export_disk(disk, *top, top_path, options, err, outcome); })) {
      outcome.disk_failed = true;
      ++totals_.failures;
    }
  }
  if (progress_shown_) report("");
  if (options.detail != ExportOptions::Detail::quiet || outcome.disk_failed || outcome.output_failed || outcome.data_failed) report("exported " + counted(totals_.documents, "document") + " (" + counted(totals_.lines, "line") + ") of " +
         counted(totals_.disks, "disk") + "; " + counted(totals_.damaged, "document") + " damaged, " +
         counted(totals_.failures, "failure") + " (a disk not opened, a file not written)");
  if (outcome.disk_failed) return exit_status::disk_not_opened;
  if (outcome.output_failed) return exit_status::output_not_created;
  return outcome.data_failed ? exit_status::data_error : exit_status::success;
}

}  // namespace batch
