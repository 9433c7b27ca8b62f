#pragma once
#include <string>
#include <vector>

#include "platform/folders.h"

// What a disk folder's record (rupotxt.json) says of the files that the exports of its source put there, read
// back so that a later export adds to it instead of forgetting them.
namespace batch {

// The options that change an export's files, as the record names them.
struct RecordOptions {
  std::string encoding = "shift_jis";
  std::string newline = "crlf";
  std::string table_path;
  std::string table_sha256;  // "" for a code table that could not be read
  std::string damage = "mark";
  bool rebuild = true;
  std::string json() const;
  bool operator==(const RecordOptions&) const = default;
};

// A file that an export put in the folder, and which run of the record made it.
struct RecordedFile {
  std::string file;
  int number = 0;
  std::string name;
  std::string name_bytes;
  long bytes = 0;
  long lines = 0;
  std::string sha256;  // "" where it is not known
  int run = 0;
  RecordOptions options;
  std::string json() const;
  bool operator==(const RecordedFile&) const = default;
};

// An export that put a file in the folder: its program, date, options and the documents it was told to take.
struct RecordedRun {
  int run = 0;
  std::string program;
  std::string date;
  RecordOptions options;
  std::vector<int> only;
  std::vector<std::string> names;  // as UTF-8 text
  std::string json() const;
  bool operator==(const RecordedRun&) const = default;
};

struct FolderRecord {
  std::string identity;
  std::vector<RecordedFile> files;
  std::vector<RecordedRun> runs;
};

// The record's name in each disk's folder.
constexpr const char* record_name = "rupotxt.json";

// The largest record read back: a record of every file of a folder stays far below it.
constexpr std::size_t largest_folder_record = 1 << 20;

// Reads a record as the exports write it, at most largest_folder_record bytes and nested at most a few levels
// deep (no record is deeper), each file a name of the folder itself: false for anything else. A record of a release
// before files were listed gives its documents as the files of one run, their SHA-256 not known.
bool read_folder_record(const std::string& text, FolderRecord& record);

// The record's member that names the source of its files.
std::string identity_member(const std::string& identity);
// Whether the folder may take the files of the source of that identity: when it has no record (a folder of its
// own, or an export from before records) it is claimed by making one (no more than its source), never in place
// of a record; when it has one, that record must be of the same source. Of two runs that would take the folder,
// one makes the record and the other goes by it. made_claim holds the record made, "" when there was one already.
bool claimed(platform::Folder& folder, const std::string& identity, std::string& made_claim);

}  // namespace batch
