/*
 * Turns a folder's record into structures and back to JSON, and decides by the record whether a
 * source may use a folder. Reading is strict: the small readers return false on a missing or
 * mistyped member, and read_folder_record then refuses the whole record. It takes two layouts, one
 * with files and runs, and an older one with documents, into the same FolderRecord. Claiming does
 * not parse at all: it searches the record's text for the identity member, so that the writing and
 * the search must both go through identity_member.
 */
#include "batch/folder_record.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "batch/json_writer.h"
#include "report/index_rows.h"

namespace batch {
namespace {

using nlohmann::json;

// A record's deepest value is a damaged sector of a document: four levels down.
constexpr int deepest_nesting = 8;

// A name of the folder itself, as the exports make them: a record's words never reach another folder.
bool is_plain_name(const std::string& name) {
  // The length 4 is given so that the NUL counts as one of the forbidden characters; without it
  // the string would end after the colon.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool text_of(const json& object, const char* key, std::string& value) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return false;
  value = found->get<std::string>();
  return true;
}

// A count of a record: a whole number that a file of a floppy can have.
bool count_of(const json& object, const char* key, long& value) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return false;
  const std::int64_t number = found->get<std::int64_t>();
  // An unsigned number is compared as unsigned, because one of 2^63 or more would turn negative in
  // number. The conditional binds looser than ||, so both signed tests belong to its second
  // branch. The largest count taken is 1073741824, which is why the int overload can narrow it
  // without loss.
  if (found->is_number_unsigned() ? found->get<std::uint64_t>() > (1U << 30) : number < 0 || number > (1 << 30))
    return false;
  value = static_cast<long>(number);
  return true;
}

bool count_of(const json& object, const char* key, int& value) {
  long number = 0;
  if (!count_of(object, key, number)) return false;
  value = static_cast<int>(number);
  return true;
}

bool options_of(const json& object, RecordOptions& options) {
  const auto found = object.find("options");
  if (found == object.end() || !found->is_object()) return false;
  const auto table = found->find("table");
  const auto rebuild = found->find("rebuild");
  // The order matters: table is tested against the end and for being an object before its path is
  // read through it.
  if (!text_of(*found, "encoding", options.encoding) || !text_of(*found, "newline", options.newline) ||
      !text_of(*found, "damage", options.damage) || table == found->end() || !table->is_object() ||
      !text_of(*table, "path", options.table_path))
    return false;
  // A code table that could not be read has no SHA-256.
  const auto table_sha256 = table->find("sha256");
  // Absent and null both leave table_sha256 empty; a value of another type refuses the record.
  if (table_sha256 != table->end() && !table_sha256->is_null() && !text_of(*table, "sha256", options.table_sha256))
    return false;
  // Records before --no-rebuild have no word of it: their sectors could not be rebuilt, or were by default.
  options.rebuild = rebuild == found->end() || !rebuild->is_boolean() || rebuild->get<bool>();
  return true;
}

// A file of the record, as the files list has it or as a document of an earlier record had it.
bool file_of(const json& entry, RecordedFile& file) {
  // Fills neither run nor options: the caller reads them from the entry or, for the older layout,
  // takes them from the one run.
  if (!entry.is_object() || !text_of(entry, "file", file.file) || !count_of(entry, "number", file.number) ||
      !text_of(entry, "name", file.name) || !text_of(entry, "name_bytes", file.name_bytes) ||
      !count_of(entry, "bytes", file.bytes) || !count_of(entry, "lines", file.lines) || !is_plain_name(file.file))
    return false;
  const auto sha256 = entry.find("sha256");
  return sha256 == entry.end() || sha256->is_null() || text_of(entry, "sha256", file.sha256);
}

bool run_of(const json& entry, RecordedRun& run) {
  if (!entry.is_object() || !count_of(entry, "run", run.run) || !text_of(entry, "program", run.program) ||
      !text_of(entry, "date", run.date) || !options_of(entry, run.options))
    return false;
  if (const auto only = entry.find("only"); only != entry.end()) {
    if (!only->is_array()) return false;
    for (const json& number : *only) {
      // A number too large for int64 comes out negative here, so the first test refuses it as
      // well.
      if (!number.is_number_integer() || number.get<std::int64_t>() < 0 || number.get<std::int64_t>() > 1000)
        return false;
      run.only.push_back(static_cast<int>(number.get<std::int64_t>()));
    }
  }
  if (const auto names = entry.find("names"); names != entry.end()) {
    if (!names->is_array()) return false;
    for (const json& name : *names) {
      if (!name.is_string()) return false;
      run.names.push_back(name.get<std::string>());
    }
  }
  return true;
}

}  // namespace

std::string RecordOptions::json() const {
  JsonObject table;
  table.add("path", table_path);
  // An empty hash is written as null, which options_of reads back as empty, so a record survives
  // being read and written again.
  if (table_sha256.empty()) {
    table.add_null("sha256");
  } else {
    table.add("sha256", table_sha256);
  }
  return JsonObject()
      .add("encoding", encoding)
      .add("newline", newline)
      .add_json("table", table.text())
      .add("damage", damage)
      .add("rebuild", rebuild)
      .text();
}

std::string RecordedFile::json() const {
  JsonObject entry;
  entry.add("file", file)
      .add("number", number)
      .add("name", name)
      .add("name_bytes", name_bytes)
      .add("bytes", bytes)
      .add("lines", lines);
  if (sha256.empty()) {
    entry.add_null("sha256");
  } else {
    entry.add("sha256", sha256);
  }
  return entry.add("encoding", options.encoding).add("run", run).add_json("options", options.json()).text();
}

std::string RecordedRun::json() const {
  JsonObject entry;
  entry.add("run", run).add("program", program).add("date", date).add_json("options", options.json());
  // An empty list is left out, and run_of reads a missing one as empty. Documents 3 and 7 are
  // written as [3, 7].
  if (!only.empty()) {
    std::string numbers;
    for (const int number : only) numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
    entry.add_json("only", "[" + numbers + "]");
  }
  if (!names.empty()) {
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + json_string(name);
    entry.add_json("names", "[" + listed + "]");
  }
  return entry.text();
}

bool read_folder_record(const std::string& text, FolderRecord& record) {
  // Entries are added as they are read, so after a false return the record may be partly filled
  // and is not to be used.
  record = FolderRecord{};
  // Size and nesting are checked on the raw text, before the parser builds anything from it.
  if (text.size() > largest_folder_record || !report::nests_within(text, deepest_nesting)) return false;
  // With exceptions turned off, text that is not JSON gives a discarded value, which is no object
  // and so fails the next test.
  const json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object() || !text_of(parsed, "identity", record.identity)) return false;
  const auto files = parsed.find("files");
  const auto runs = parsed.find("runs");
  // Both lists must be there for the newer layout; with only one of them the record is read as the
  // older one and needs documents.
  if (files != parsed.end() && runs != parsed.end()) {
    if (!files->is_array() || !runs->is_array()) return false;
    for (const json& entry : *runs) {
      RecordedRun run;
      if (!run_of(entry, run)) return false;
      record.runs.push_back(std::move(run));
    }
    for (const json& entry : *files) {
      RecordedFile file;
      if (!file_of(entry, file) || !count_of(entry, "run", file.run) || !options_of(entry, file.options)) return false;
      record.files.push_back(std::move(file));
    }
    return true;
  }
  // A record of one export: its documents are the files, made by one run.
  RecordedRun run;
  run.run = 1;
  const auto documents = parsed.find("documents");
  if (!text_of(parsed, "program", run.program) || !text_of(parsed, "date", run.date) ||
      !options_of(parsed, run.options) || documents == parsed.end() || !documents->is_array())
    return false;
  for (const json& entry : *documents) {
    RecordedFile file;
    if (!file_of(entry, file)) return false;
    file.run = run.run;
    file.options = run.options;
    record.files.push_back(std::move(file));
  }
  // The run is listed only when it has files, so a record with an empty documents list gives no
  // runs.
  if (!record.files.empty()) record.runs.push_back(std::move(run));
  return true;
}

// The spacing is part of the match: record_allows looks for this exact text, so a record written
// with other spacing between key and value would no longer be recognised as its source's.
std::string identity_member(const std::string& identity) {
  return std::string(json_string("identity")) + ": " + json_string(identity);
}

namespace {

bool record_allows(platform::Folder& folder, const std::string& identity) {
  std::string record;
  // A failed read allows the folder only when no record is there; one that exists but cannot be
  // read keeps the source out.
  if (!folder.read(record_name, largest_folder_record, record)) return !folder.has(record_name);
  return record.find(identity_member(identity)) != std::string::npos;
}

}  // namespace

bool claimed(platform::Folder& folder, const std::string& identity, std::string& made_claim) {
  made_claim.clear();
  // An existing record settles the matter without a write, and made_claim stays empty to show that
  // this call made none.
  if (!folder.made_now() && folder.has(record_name)) return record_allows(folder, identity);
  // Appended, not added together: GCC 12 warns falsely (-Wrestrict) on a chain of std::string operator+.
  std::string claim = "{";
  claim.append(json_string("record_version")).append(": 1, ").append(identity_member(identity)).append("}\n");
  int error = 0;
  // new_name makes the write fail if a record has appeared since the check above, so a second run
  // cannot overwrite the first one's claim; it falls through and is judged by the record it finds.
  if (folder.write_whole(record_name, claim, platform::Folder::Placing::new_name, error)) {
    made_claim = claim;
    return true;
  }
  return record_allows(folder, identity);
}

}  // namespace batch
