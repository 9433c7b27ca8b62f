#include "batch/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "driver/export_dialogue.h"
#include "platform/cp932.h"
#include "platform/disk_image.h"
#include "platform/pc98_console_renderer.h"

namespace batch {
namespace {

struct StringSink final : platform::ConsoleSink {
  void emit(const char* bytes, std::size_t length) override { text.append(bytes, length); }
  std::string text;
};

// Takes the lines of a walk and keeps none of them: the list only counts.
struct DiscardingWriter final : platform::TextWriter {
  void write_string(const char*) override {}
  void flush() override {}
  bool failed() const override { return false; }
  bool close() override { return true; }
};

std::string json_string(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      quoted += escaped;
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + "\"";
}

std::string damage_text(const layout::WalkReport& walk) {
  char text[80];
  std::snprintf(text, sizeof text, "damaged at cylinder %d sector %d (status %02Xh)", walk.failed_cylinder,
                walk.failed_sector, walk.failed_status);
  return text;
}

// A disk's own folder when there are several: the image's name without its extension.
std::string folder_name_of(const std::string& disk) {
  std::string name = std::filesystem::path(disk).filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty() || name == "." || name == "..") name = "disk";
  return name;
}

}  // namespace

std::string render_name(const char* name, const NameRendering& rendering) {
  if (rendering.raw_bytes) return name;
  StringSink sink;
  platform::Pc98ConsoleRenderer renderer(sink);
  renderer.emit(name, std::strlen(name));
  renderer.emit("", 0);
  return sink.text;
}

void BatchRun::report(const std::string& line) {
  const std::string text = (progress_shown_ ? "\r\x1b[K" : "") + line + "\n";
  progress_shown_ = false;
  std::fputs(text.c_str(), stderr);
}

void BatchRun::progress(const std::string& line) {
  std::fprintf(stderr, "\r\x1b[K%s", line.c_str());
  progress_shown_ = true;
}

const std::uint8_t* BatchRun::directory_entry(int document) {
  if (program_.disk.read_sector(program_.disk.device_code, 0, 0, layout::directory_sector_of(document), 1,
                                program_.disk.sector_buffer) != 0) {
    return nullptr;
  }
  return program_.disk.sector_buffer + layout::entry_offset_of(document);
}

bool BatchRun::insert(const std::string& disk, std::unique_ptr<platform::FloppyUnit>& floppy) {
  std::string reason;
  std::string note;
  floppy = platform::open_disk(disk, reason, note);
  if (!floppy) {
    report("rupotxt: " + disk + ": " + reason);
    return false;
  }
  if (!note.empty()) report("rupotxt: " + disk + ": " + note);
  bios_.attach(0, floppy.get());
  program_.disk.device_code = disk::first_floppy_device;
  return true;
}

bool BatchRun::read_directory(const std::string& disk) {
  if (program_.directory.load_directory() == 0) return true;
  report("rupotxt: " + disk + ": the directory (cylinder 0, sectors 5 to 7) cannot be read");
  return false;
}

int BatchRun::list_documents(const std::string& disk, bool json, const NameRendering& names) {
  std::unique_ptr<platform::FloppyUnit> floppy;
  if (!insert(disk, floppy)) return disk_not_opened;
  if (!read_directory(disk)) return data_error;
  // Counting sectors needs no table: a replacement never empties a line, so the end mark stays where it is.
  program_.code_table.loaded = true;
  int status = all_whole;
  std::string out = json ? "{\"disk\": " + json_string(disk) + ", \"documents\": [" : "";
  for (int document = 1; document <= driver::menu_entries; ++document) {
    DiscardingWriter discard;
    program_.walk.convert_document(discard, document);
    const layout::WalkReport& walk = program_.walk.last_report();
    if (walk.read_failed) status = data_error;
    char line[256];
    if (json) {
      std::snprintf(line, sizeof line,
                    "%s\n  {\"number\": %d, \"name\": %s, \"start\": {\"cylinder\": %d, \"sector\": %d}, "
                    "\"sectors\": %d, \"whole\": %s",
                    document == 1 ? "" : ",", document,
                    json_string(render_name(program_.directory.name(document), NameRendering{})).c_str(),
                    walk.start.cylinder, walk.start.sector, walk.sectors_read, walk.read_failed ? "false" : "true");
      out += line;
      if (walk.read_failed) {
        std::snprintf(line, sizeof line, ", \"damaged\": {\"cylinder\": %d, \"sector\": %d, \"status\": %d}",
                      walk.failed_cylinder, walk.failed_sector, walk.failed_status);
        out += line;
      }
      out += "}";
    } else {
      std::snprintf(line, sizeof line, "%2d\t%s\tstart cylinder %d sector %d\t%d sectors\t%s\n", document,
                    render_name(program_.directory.name(document), names).c_str(), walk.start.cylinder,
                    walk.start.sector, walk.sectors_read, walk.read_failed ? damage_text(walk).c_str() : "whole");
      out += line;
    }
  }
  if (json) out += "\n]}\n";
  std::fputs(out.c_str(), stdout);
  return status;
}

bool BatchRun::starts_on_directory(int document) {
  const std::uint8_t* entry = directory_entry(document);
  if (entry == nullptr) return false;
  const layout::WalkPosition start =
      layout::decode_start(entry[layout::start_high_offset], entry[layout::start_low_offset]);
  return start.cylinder == 0 && start.sector >= layout::first_directory_sector &&
         start.sector < layout::first_directory_sector + layout::directory_sectors;
}

void BatchRun::export_document(int document, const std::string& disk, const std::string& folder,
                               const ExportOptions& options, const NameRendering& names, Outcome& outcome) {
  const char* slot = program_.directory.name(document);
  const bool empty_slot = slot[0] == 0;
  const std::string shown = disk + ": " + std::to_string(document) + " " + render_name(slot, names);
  // An empty entry's start position is usually 0: the directory itself, which is not text.
  if (empty_slot && starts_on_directory(document)) {
    report(shown + "(empty slot): skipped, it starts on the directory");
    return;
  }
  char system_name[driver::output_name_bytes];
  driver::build_default_name(slot, system_name);
  const std::string file_name = options.utf8_file_names ? platform::cp932_name_to_utf8(system_name) : system_name;
  ExportFile file(options.encoding, options.newline);
  int create_error = 0;
  if (!file.create(folder, file_name, empty_slot, create_error)) {
    report(shown + ": cannot create " + file.path() + ": " + std::strerror(create_error));
    outcome.output_failed = true;
    return;
  }
  program_.walk.convert_document(file, document);
  const layout::WalkReport& walk = program_.walk.last_report();
  const bool written = file.close();
  if (empty_slot && !file.created() && written) {
    report(shown + "(empty slot): skipped, no text");
    return;
  }
  std::string line = shown + " -> " + file.path() + ": " + std::to_string(file.lines()) + " lines, " +
                     std::to_string(file.bytes()) + " bytes";
  if (walk.read_failed) {
    line += ", " + damage_text(walk);
    outcome.data_failed = true;
  }
  if (file.replaced() > 0) {
    line += ", " + std::to_string(file.replaced()) + " bytes not converted (U+FFFD)";
    outcome.data_failed = true;
  }
  if (!written) {
    line += std::string(", cannot write: ") + std::strerror(file.error_number());
    outcome.output_failed = true;
  }
  report(line);
}

int BatchRun::export_documents(const std::vector<std::string>& disks, const ExportOptions& options,
                               const NameRendering& names) {
  program_.code_table_loader.load_code_table();  // a missing table ends the run before any file is made
  std::error_code error;
  std::filesystem::create_directories(options.directory, error);
  if (error) {
    report("rupotxt: " + options.directory + ": " + error.message());
    return output_not_created;
  }
  const bool show_progress = isatty(STDERR_FILENO) != 0;
  const auto started = std::chrono::steady_clock::now();
  Outcome outcome;
  std::vector<std::string> folders_used;

  for (std::size_t index = 0; index < disks.size(); ++index) {
    const std::string& disk = disks[index];
    if (show_progress && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) {
      progress("[" + std::to_string(index + 1) + "/" + std::to_string(disks.size()) + "] " + disk);
    }
    std::unique_ptr<platform::FloppyUnit> floppy;
    if (!insert(disk, floppy)) {
      outcome.disk_failed = true;
      continue;
    }
    if (!read_directory(disk)) {
      outcome.data_failed = true;
      continue;
    }
    // Several disks each get a folder of their own, named after the image.
    std::string folder = options.directory;
    if (disks.size() > 1) {
      const std::string base = folder_name_of(disk);
      std::string name = base;
      for (int n = 2; std::find(folders_used.begin(), folders_used.end(), name) != folders_used.end(); ++n) {
        name = base + "~" + std::to_string(n);
      }
      folders_used.push_back(name);
      folder += "/" + name;
      std::filesystem::create_directories(folder, error);
      if (error) {
        report("rupotxt: " + folder + ": " + error.message());
        outcome.output_failed = true;
        continue;
      }
    }
    for (int document = 1; document <= driver::menu_entries; ++document) {
      export_document(document, disk, folder, options, names, outcome);
    }
  }
  if (progress_shown_) report("");
  if (outcome.disk_failed) return disk_not_opened;
  if (outcome.output_failed) return output_not_created;
  return outcome.data_failed ? data_error : all_whole;
}

}  // namespace batch
