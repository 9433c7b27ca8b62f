// The folders an export writes into: a disk's own, claimed by its record, its files placed, the record kept.
#include <cerrno>
#include <cstring>

#include "batch/batch_run.h"
#include "batch/json_writer.h"

namespace batch {

bool BatchRun::open_output_folder(DiskFolder& at) {
  if (at.folder || !at.failure.empty()) return at.folder != nullptr;
  int error = 0;
  at.folder = host_.folders.open_or_make(at.options.directory, error);
  if (at.folder) return true;
  at.failure = "rupotxt: " + at.err.path(at.options.directory) + ": " + std::strerror(error);
  report(at.failure);
  return false;
}

BatchRun::DiskFolder BatchRun::output_folder(const ExportOptions& options, const StreamText& err, Outcome& outcome) {
  DiskFolder made{options, err, outcome, nullptr, without_trailing_slashes(options.directory), ""};
  open_output_folder(made);
  return made;
}

std::string BatchRun::place_file(const DiskFolder& place, const std::string& file_name, const std::string& content,
                                 const std::string& shown) {
  // A folder this run made holds only the names it gave: none is looked up on the disk.
  const Placement placed = place_text(*place.folder, file_name, content,
                                      place.folder.get() == new_folder_ ? &names_in_new_folder_ : nullptr);
  unchanged_ = placed.unchanged;
  if (!placed.name.empty()) return placed.name;
  said_not_placed(place, placed, file_name, shown);
  return "";
}

void BatchRun::said_not_placed(const DiskFolder& place, const Placement& placed, const std::string& file_name,
                               const std::string& shown) {
  report(shown + (placed.created ? ": cannot write " : ": cannot create ") +
         place.err.path(joined(place.path, file_name)) + ": " + std::strerror(placed.error));
  place.outcome.output_failed = true;
  ++totals_.failures;
}

namespace {

constexpr const char* record_name = "rupotxt.json";

std::string identity_member(const std::string& identity) {
  return std::string(json_string("identity")) + ": " + json_string(identity);
}

// A folder may take a disk's files when it has no record (a folder of its own, or an export from before records)
// or when its record is of the same source.
bool record_allows(platform::Folder& folder, const std::string& identity) {
  std::string record;
  if (!folder.read(record_name, largest_folder_record, record)) return !folder.has(record_name);
  return record.find(identity_member(identity)) != std::string::npos;
}

// The same, for a folder without a record, once it is claimed by making one (no more than its source), never in
// place of a record: of two runs that would take the folder, one makes the record and the other goes by it.
// made_claim holds the record made, "" when there was one already.
bool claimed(platform::Folder& folder, const std::string& identity, std::string& made_claim) {
  made_claim.clear();
  if (!folder.made_now() && folder.has(record_name)) return record_allows(folder, identity);
  const std::string claim =
      "{" + std::string(json_string("record_version")) + ": 1, " + identity_member(identity) + "}\n";
  int error = 0;
  std::unique_ptr<platform::PendingFile> pending = folder.create_pending(error);
  if (pending && pending->write(claim.data(), claim.size(), error) && pending->place_new(record_name, error)) {
    made_claim = claim;
    return true;
  }
  return record_allows(folder, identity);
}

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

}  // namespace

std::string BatchRun::disk_record(const images::FloppyUnit& floppy, const ExportOptions& options,
                                  const std::vector<RecordedFile>& files, const std::vector<RecordedRun>& runs) const {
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
      .add("program", options.program)
      .add_json("identity", json_string(provenance.identity()))
      .add_json("source", source.text())
      .add_json("options", record_options(options).json())
      .add_json("documents", json_lines(record_documents_))
      .add_json("files", json_lines(listed_files))
      .add_json("runs", json_lines(listed_runs));
  return record.text();
}

RecordedFile BatchRun::recorded_file(const ExportedDocument& exported, const ExportOptions& options) const {
  const char* name = exported.slot;
  RecordedFile recorded;
  recorded.file = encoding::valid_utf8(exported.placed.name);
  recorded.number = exported.document;
  recorded.name = encoding::cp932_text_to_utf8(name, std::strlen(name));
  recorded.name_bytes = hex_of(name);
  recorded.bytes = static_cast<long>(exported.file.content().size());
  recorded.lines = static_cast<long>(exported.file.lines());
  recorded.sha256 = exported.sha256;
  recorded.options = record_options(options);
  return recorded;
}

void BatchRun::show_record(const std::string& record) {
  // The head of --export --json goes out with the first record; the summary closes the list at the end.
  std::string text;
  if (records_shown_ == 0)
    text.append("{").append(json_string("record_version")).append(": 1, ").append(json_string("records")).append(": [");
  text.append(records_shown_ == 0 ? "\n  " : ",\n  ").append(record);
  host_.out.emit(text.data(), text.size());
  ++records_shown_;
}

void BatchRun::keep_record(const DiskFolder& place, const images::FloppyUnit& floppy) {
  if (record_documents_.empty()) return;  // no file of this export is in the folder
  platform::Folder& folder = *place.folder;
  const ExportOptions& options = place.options;
  // The record of a folder this run made is still the claim it made.
  std::string kept = &folder == new_folder_ ? new_folder_claim_ : "";
  const bool was_kept = !kept.empty() || folder.read(record_name, largest_folder_record, kept);
  FolderRecord earlier;
  if (!was_kept || !read_folder_record(kept, earlier)) earlier = FolderRecord{};
  // Files of a record that gave no SHA-256 of them get the one of their bytes, where they are still there.
  for (RecordedFile& file : earlier.files) {
    std::string bytes;
    if (file.sha256.empty() && options.sha256 && folder.read(file.file, largest_recorded_file, bytes))
      file.sha256 = options.sha256(bytes);
  }
  add_this_run(earlier, record_files_, options);
  const std::string record = disk_record(floppy, options, earlier.files, earlier.runs);
  // The same source, options and files: the record stays as it was, date and all.
  if (was_kept && without_date(kept) == record.substr(0, record.size() - 1)) {
    if (options.json) show_record(kept.substr(0, kept.size() - 1));
    return;
  }
  const std::string dated =
      record.substr(0, record.size() - 1) + ", " + json_string("date") + ": " + json_string(options.date) + "}\n";
  if (options.json) show_record(dated.substr(0, dated.size() - 1));
  int error = 0;
  std::unique_ptr<platform::PendingFile> pending = folder.create_pending(error);
  if (pending && pending->write(dated.data(), dated.size(), error) && pending->place_replacing(record_name, error))
    return;
  report("rupotxt: cannot write " + place.err.path(joined(place.path, record_name)) + ": " + std::strerror(error));
  place.outcome.output_failed = true;
  ++totals_.failures;
}

void BatchRun::make_disk_folder(const DiskFolder& top, const std::string& base, const std::string& identity,
                                DiskFolder& made) {
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "~" + std::to_string(n);
    if (folders_used_.count(name) != 0) continue;
    std::unique_ptr<platform::Folder> folder;
    int error = 0;
    switch (top.folder->open_folder(name, folder, error)) {
      case platform::Folder::Opened::opened:
        if (!claimed(*folder, identity, new_folder_claim_)) continue;
        names_in_new_folder_.clear();
        if (folder->made_now() && !new_folder_claim_.empty()) {
          new_folder_ = folder.get();
          names_in_new_folder_.insert(record_name);
        } else {
          new_folder_ = nullptr;
          folder->remove_leftovers();  // a record a killed run was replacing
        }
        folders_used_.insert(name);
        made.path = joined(top.path, name);
        made.folder = std::move(folder);
        return;
      case platform::Folder::Opened::taken: continue;  // a link or a file stands there: never followed, never replaced
      case platform::Folder::Opened::failed:
        made.failure = "rupotxt: " + top.err.path(joined(top.path, name)) + ": " + std::strerror(error);
        return;
    }
  }
  made.failure = "rupotxt: " + top.err.path(joined(top.path, base)) + ": no free folder name";
}

}  // namespace batch
