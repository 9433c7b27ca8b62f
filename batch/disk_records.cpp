#include "batch/disk_records.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "batch/batch_parts.h"
#include "batch/json_writer.h"

namespace batch {
namespace {

// The record without its date, the last member: what decides whether an export again changed it.
std::string without_date(const std::string& record) {
  const std::size_t date = record.rfind(", \"date\": ");
  return date == std::string::npos ? record : record.substr(0, date);
}

JsonObject source_json(const images::SourceFile& source) {
  JsonObject json;
  json.add("path", encoding::valid_utf8(source.path)).add("format", source.format);
  if (!source.sha256.empty()) json.add("size", static_cast<long>(source.size)).add("sha256", source.sha256);
  return json;
}

const char* damage_policy_name(layout::DamagePolicy policy) {
  switch (policy) {
    case layout::DamagePolicy::stop: return "stop at damage";
    case layout::DamagePolicy::salvage: return "salvage";
    default: return "mark";
  }
}

RecordOptions record_options(const ExportOptions& options) {
  RecordOptions chosen;
  chosen.encoding = options.encoding == Encoding::utf8 ? "utf-8" : "shift_jis";
  chosen.newline = options.newline == Newline::lf ? "lf" : "crlf";
  chosen.table_path = encoding::valid_utf8(options.table);
  chosen.table_sha256 = options.table_sha256;
  chosen.damage = damage_policy_name(options.damage);
  chosen.rebuild = options.rebuild;
  return chosen;
}

// The largest file of an earlier record whose SHA-256 is found afresh: a document of a whole floppy is smaller.
constexpr std::size_t largest_recorded_file = 4 << 20;

// The files of the earlier exports, then those of this run that they do not list already with these very bytes;
// the runs that made them, this one among them when it made one.
void add_this_run(FolderRecord& earlier, const std::vector<RecordedFile>& made, const ExportOptions& options) {
  int run = 0;
  for (const RecordedRun& before : earlier.runs) run = std::max(run, before.run);
  ++run;
  bool made_any = false;
  for (RecordedFile file : made) {
    const auto listed = std::find_if(earlier.files.begin(), earlier.files.end(),
                                     [&](const RecordedFile& before) { return before.file == file.file; });
    // A file there with these bytes is the earlier run's; one listed with other bytes was changed since.
    if (listed != earlier.files.end() && (listed->sha256 == file.sha256 || file.sha256.empty())) continue;
    file.run = run;
    made_any = true;
    if (listed != earlier.files.end()) {
      *listed = file;
    } else {
      earlier.files.push_back(file);
    }
  }
  if (!made_any) return;
  RecordedRun recorded;
  recorded.run = run;
  recorded.program = options.program;
  recorded.date = options.date;
  recorded.options = record_options(options);
  recorded.only = options.only;
  for (const std::string& name : options.names)
    recorded.names.push_back(encoding::cp932_text_to_utf8(name.c_str(), name.size()));
  earlier.runs.push_back(std::move(recorded));
}

// The head of --export --json, which goes out with the first record.
std::string records_head() {
  std::string head = "{";
  return head.append(json_string("record_version")).append(": 1, ").append(json_string("records")).append(": [");
}

}  // namespace

void DiskRecords::add(const ExportedDocument& exported) {
  documents_.push_back(document_record(exported));
  files_.push_back(recorded_file(exported));
}

std::string DiskRecords::document_record(const ExportedDocument& exported) {
  driver::Program& program = run_.session().program();
  const char* name = exported.slot;
  const layout::WalkReport& walk = exported.walk;
  std::vector<std::string> damage;
  // A walk that met no damage crossed none: its sectors are not read again for their statuses.
  const bool met_damage = walk.read_failed || walk.sectors_marked > 0 || walk.sectors_salvaged > 0;
  for (int i = 0; met_damage && i < walk.visited_count; ++i) {
    const layout::WalkPosition& at = walk.visited[i];
    const int status =
        program.disk.read_sector(program.disk.device_code, at.cylinder, 0, at.sector, 1, program.disk.sector_buffer);
    if (status != 0)
      damage.push_back(JsonObject().add("cylinder", at.cylinder).add("sector", at.sector).add("status", status).text());
  }
  const std::string rebuilt = json_lines(run_.session().rebuilt_sectors_json(walk));
  return JsonObject()
      .add("number", exported.document)
      .add("name", encoding::cp932_text_to_utf8(name, std::strlen(name)))
      .add("name_bytes", hex_of(name))
      .add("file", encoding::valid_utf8(exported.placed.name))
      .add("bytes", static_cast<long>(exported.file.content().size()))
      .add("lines", static_cast<long>(exported.file.lines()))
      .add_json("damage", json_lines(damage))
      .add_json("rebuilt_sectors", rebuilt)
      .add_json("reconstructed_sectors", rebuilt)  // the name earlier records gave them
      .text();
}

RecordedFile DiskRecords::recorded_file(const ExportedDocument& exported) const {
  const char* name = exported.slot;
  RecordedFile recorded;
  recorded.file = encoding::valid_utf8(exported.placed.name);
  recorded.number = exported.document;
  recorded.name = encoding::cp932_text_to_utf8(name, std::strlen(name));
  recorded.name_bytes = hex_of(name);
  recorded.bytes = static_cast<long>(exported.file.content().size());
  recorded.lines = static_cast<long>(exported.file.lines());
  recorded.sha256 = exported.sha256;
  recorded.options = record_options(options_);
  return recorded;
}

std::string DiskRecords::disk_record(const images::FloppyUnit& floppy, const std::vector<RecordedFile>& files,
                                     const std::vector<RecordedRun>& runs) const {
  const images::Provenance provenance = floppy.provenance();
  JsonObject source = source_json(provenance.source);
  const auto list_of = [](const std::vector<images::SourceFile>& sources) {
    std::vector<std::string> listed;
    for (const images::SourceFile& file : sources) listed.push_back(source_json(file).text());
    return json_lines(listed);
  };
  if (!provenance.reads.empty()) source.add_json("reads", list_of(provenance.reads));
  // Every capture that went into a board's read: those it went on from, then its own.
  std::vector<images::SourceFile> captures = provenance.earlier;
  captures.insert(captures.end(), provenance.kept.begin(), provenance.kept.end());
  if (!captures.empty()) source.add_json("kept", list_of(captures));
  std::vector<std::string> listed_files;
  for (const RecordedFile& file : files) listed_files.push_back(file.json());
  std::vector<std::string> listed_runs;
  for (const RecordedRun& run : runs) listed_runs.push_back(run.json());
  JsonObject record;
  record.add("record_version", 1)
      .add("program", options_.program)
      .add_json("identity", json_string(provenance.identity()))
      .add_json("source", source.text())
      .add_json("options", record_options(options_).json())
      .add_json("documents", json_lines(documents_))
      .add_json("files", json_lines(listed_files))
      .add_json("runs", json_lines(listed_runs));
  return record.text();
}

void DiskRecords::show(const std::string& record) {
  std::string text = shown_ == 0 ? records_head() : "";
  text.append(shown_ == 0 ? "\n  " : ",\n  ").append(record);
  run_.host().out.emit(text.data(), text.size());
  ++shown_;
}

void DiskRecords::close_json(const std::string& summary) {
  // The records went out as their disks ended: the list is closed here, as json_lines would close it.
  std::string text = shown_ == 0 ? records_head() : "";
  text.append("\n], ").append(json_string("summary")).append(": ").append(summary).append("}\n");
  run_.host().out.emit(text.data(), text.size());
}

void DiskRecords::keep(const DiskFolder& place, const images::FloppyUnit& floppy, const std::string& claim) {
  if (documents_.empty()) return;  // no file of this export is in the folder
  platform::Folder& folder = *place.folder;
  std::string kept = claim;
  const bool was_kept = !kept.empty() || folder.read(record_name, largest_folder_record, kept);
  FolderRecord earlier;
  if (!was_kept || !read_folder_record(kept, earlier)) earlier = FolderRecord{};
  // Files of a record that gave no SHA-256 of them get the one of their bytes, where they are still there.
  for (RecordedFile& file : earlier.files) {
    std::string bytes;
    if (file.sha256.empty() && options_.sha256 && folder.read(file.file, largest_recorded_file, bytes))
      file.sha256 = options_.sha256(bytes);
  }
  add_this_run(earlier, files_, options_);
  const std::string record = disk_record(floppy, earlier.files, earlier.runs);
  // The same source, options and files: the record stays as it was, date and all.
  if (was_kept && without_date(kept) == record.substr(0, record.size() - 1)) {
    if (options_.json) show(kept.substr(0, kept.size() - 1));
    return;
  }
  const std::string dated =
      record.substr(0, record.size() - 1) + ", " + json_string("date") + ": " + json_string(options_.date) + "}\n";
  if (options_.json) show(dated.substr(0, dated.size() - 1));
  int error = 0;
  if (folder.write_whole(record_name, dated, platform::Folder::Placing::replacing, error)) return;
  run_.report("rupotxt: cannot write " + place.err.path(joined(place.path, record_name)) + ": " + std::strerror(error));
  place.outcome.output_failed = true;
  ++place.outcome.failures;
}

}  // namespace batch
