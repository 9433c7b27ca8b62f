#pragma once
#include <memory>
#include <string>
#include <vector>

#include "batch/export_file.h"
#include "driver/program.h"
#include "platform/folders.h"
#include "platform/host_disk_bios.h"
#include "platform/terminal_text.h"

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
  bool show_progress = false;  // a progress line on a terminal, for long runs
};

// How text that came from a floppy or from the command line is shown on one
// of the program's streams: never as controls. Document names are always
// shown as text (UTF-8, unless on a terminal of another character set);
// paths keep their bytes unless the stream is a terminal.
struct StreamText {
  platform::TerminalCodeset codeset = platform::TerminalCodeset::utf8;
  bool terminal = false;

  std::string name(const char* system_name) const;
  std::string path(const std::string& host_path) const;
};

class BatchRun {
 public:
  BatchRun(driver::Program& program, platform::HostDiskBios& bios, platform::Folders& folders)
      : program_(program), bios_(bios), folders_(folders) {}

  // One line (or one JSON document) per document 1 to 21 on standard output.
  int list_documents(const std::string& disk, bool json, const StreamText& out, const StreamText& err);
  // Every document of every disk into the folder; the report on standard error.
  int export_documents(const std::vector<std::string>& disks, const ExportOptions& options, const StreamText& err);

 private:
  struct Outcome {
    bool disk_failed = false;
    bool output_failed = false;
    bool data_failed = false;
  };

  bool insert(const std::string& disk, std::unique_ptr<platform::FloppyUnit>& floppy, const StreamText& err);
  // Loads the names of the disk just inserted; says so when its directory cannot be read.
  bool read_directory(const std::string& disk, const StreamText& err);
  // The folder of its own for one of several disks, named after the image.
  std::unique_ptr<platform::Folder> disk_folder(platform::Folder& top, const std::string& top_path,
                                                const std::string& disk, std::string& path, const StreamText& err);
  void export_document(int document, const std::string& disk, platform::Folder& folder, const std::string& folder_path,
                       const ExportOptions& options, const StreamText& err, Outcome& outcome);
  // The directory entry of a document, read again from the disk.
  const std::uint8_t* directory_entry(int document);
  bool starts_on_directory(int document);
  void report(const std::string& line);
  void progress(const std::string& line);

  driver::Program& program_;
  platform::HostDiskBios& bios_;
  platform::Folders& folders_;
  std::vector<std::string> folders_used_;
  bool progress_shown_ = false;
};

}  // namespace batch
