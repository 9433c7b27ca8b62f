#pragma once
#include <memory>
#include <string>
#include <vector>

#include "batch/export_file.h"
#include "driver/program.h"
#include "platform/host_disk_bios.h"

// The program's face without a dialogue: the same directory, walk,
// conversion and code table as the menu's, for scripts and many disks.
namespace batch {

// Exit statuses of the batch face (sysexits).
inline constexpr int all_whole = 0;
inline constexpr int data_error = 65;
inline constexpr int disk_not_opened = 66;
inline constexpr int output_not_created = 73;

struct ExportOptions {
  std::string directory;
  Encoding encoding = Encoding::shift_jis;
  Newline newline = Newline::crlf;
  bool utf8_file_names = false;
};

// How names read off a floppy are shown on one of the program's streams.
struct NameRendering {
  bool raw_bytes = false;  // a terminal in another encoding than UTF-8
};
std::string render_name(const char* name, const NameRendering& rendering);

class BatchRun {
 public:
  BatchRun(driver::Program& program, platform::HostDiskBios& bios) : program_(program), bios_(bios) {}

  // One line (or one JSON document) per document 1 to 21 on standard output.
  int list_documents(const std::string& disk, bool json, const NameRendering& names);
  // Every document of every disk into the folder; the report on standard error.
  int export_documents(const std::vector<std::string>& disks, const ExportOptions& options,
                       const NameRendering& names);

 private:
  bool insert(const std::string& disk, std::unique_ptr<platform::FloppyUnit>& floppy);
  // Loads the names of the disk just inserted; says so when its directory cannot be read.
  bool read_directory(const std::string& disk);
  struct Outcome {
    bool disk_failed = false;
    bool output_failed = false;
    bool data_failed = false;
  };
  void export_document(int document, const std::string& disk, const std::string& folder,
                       const ExportOptions& options, const NameRendering& names, Outcome& outcome);
  // The directory entry of a document, read again from the disk.
  const std::uint8_t* directory_entry(int document);
  bool starts_on_directory(int document);
  void report(const std::string& line);
  void progress(const std::string& line);

  driver::Program& program_;
  platform::HostDiskBios& bios_;
  bool progress_shown_ = false;
};

}  // namespace batch
