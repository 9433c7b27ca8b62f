// Fuzz target: a disk folder's record, as a later export reads it back. Whatever the file holds, what is read is
// written again as a record that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/folder_record.h"
#include "batch/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  batch::FolderRecord record;
  if (!batch::read_folder_record(std::string(reinterpret_cast<const char*>(data), size), record)) return 0;
  std::vector<std::string> files;
  for (const batch::RecordedFile& file : record.files) files.push_back(file.json());
  std::vector<std::string> runs;
  for (const batch::RecordedRun& run : record.runs) runs.push_back(run.json());
  const std::string written = batch::JsonObject()
                                  .add("identity", record.identity)
                                  .add_json("files", batch::json_lines(files))
                                  .add_json("runs", batch::json_lines(runs))
                                  .text();
  batch::FolderRecord again;
  if (!batch::read_folder_record(written, again)) std::abort();
  if (again.identity != record.identity || again.files != record.files || again.runs != record.runs) std::abort();
  return 0;
}
