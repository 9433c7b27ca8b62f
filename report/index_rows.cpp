/*
 * Turns the rows of the index into JSON text and back, and keeps a list in which a page has one
 * row. Reading is lenient by steps: a text of another shape or version gives no rows, a disk
 * without its required members is skipped, and a faulty optional member leaves its default. Rows
 * read go through put_row, so a page listed twice keeps its last row.
 */
#include "report/index_rows.h"

#include <cstdint>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace report {
namespace {

using nlohmann::json;

// rows_of takes no other version, so raising this number makes it drop the rows kept by earlier
// runs.
constexpr int rows_version = 1;

// Compares with the words state_name writes, so both directions share one list. An unknown word
// becomes not_read.
DiskState state_of(const std::string& name) {
  for (const DiskState state : {DiskState::whole, DiskState::damaged, DiskState::not_rupo})
    if (name == state_name(state)) return state;
  return DiskState::not_read;
}

// A member of the type asked for, or false.
template <typename Value>
bool member(const json& object, const char* name, Value& value) {
  // The value is written only after its type is checked, so a false return leaves the caller's
  // default, which the optional members in rows_of count on.
  const auto found = object.find(name);
  if (found == object.end()) return false;
  if constexpr (std::is_same_v<Value, std::string>) {
    if (!found->is_string()) return false;
  } else if constexpr (std::is_same_v<Value, bool>) {
    if (!found->is_boolean()) return false;
  } else if constexpr (std::is_same_v<Value, int>) {
    // A number past an int's range, or with a fraction, is no number of a row.
    if (!found->is_number_integer()) return false;
    // An unsigned number is compared as 64 bits unsigned, since a huge one would turn negative in
    // a signed type and could pass. 1000000 is taken, 1000001 refused.
    if (found->is_number_unsigned() ? found->get<std::uint64_t>() > 1000000
                                    : (found->get<std::int64_t>() < -1000000 || found->get<std::int64_t>() > 1000000))
      return false;
    value = static_cast<int>(found->get<std::int64_t>());
    return true;
  } else {
    if (!found->is_number()) return false;
  }
  value = found->get<Value>();
  return true;
}

}  // namespace

std::string rows_text(const std::vector<DiskRow>& rows) {
  json listed = json::array();
  for (const DiskRow& row : rows) {
    json documents = json::array();
    for (const DiskRow::Document& document : row.documents)
      documents.push_back({{"number", document.number}, {"name", document.name}, {"whole", document.whole}});
    listed.push_back({{"page", row.page},
                      {"source", row.source},
                      {"identity", row.identity},
                      {"state", state_name(row.state)},
                      {"why", row.why},
                      {"notice", row.notice},
                      {"documents", documents},
                      {"sectors", row.letters},
                      {"share_read_well", row.share_read_well}});
  }
  // Text that is not valid UTF-8 is written replaced, never refused: the index is kept whatever a name holds.
  return json{{"version", rows_version}, {"disks", listed}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<DiskRow> rows_of(const std::string& text) {
  std::vector<DiskRow> rows;
  // With exceptions off, malformed text gives a discarded value, which is no object and ends in
  // the empty return below.
  const json parsed = json::parse(text, nullptr, false);
  int version = 0;
  if (!parsed.is_object() || !member(parsed, "version", version) || version != rows_version) return rows;
  const auto disks = parsed.find("disks");
  if (disks == parsed.end() || !disks->is_array()) return rows;
  for (const json& disk : *disks) {
    if (!disk.is_object()) continue;
    DiskRow row;
    std::string state;
    // The page is the key put_row looks for, so a row without one is left out.
    if (!member(disk, "page", row.page) || row.page.empty() || !member(disk, "source", row.source) ||
        !member(disk, "identity", row.identity) || !member(disk, "state", state))
      continue;
    row.state = state_of(state);
    member(disk, "why", row.why);
    member(disk, "notice", row.notice);
    member(disk, "sectors", row.letters);
    // The grids index this text by cylinder and sector, so one of another length is emptied and no
    // grid is drawn from it.
    if (row.letters.size() != static_cast<std::size_t>(cylinders * sectors)) row.letters.clear();
    member(disk, "share_read_well", row.share_read_well);
    // -1 stands for a share not known; the index page then shows no percentage.
    if (!(row.share_read_well >= 0 && row.share_read_well <= 1)) row.share_read_well = -1;
    if (const auto documents = disk.find("documents"); documents != disk.end() && documents->is_array()) {
      for (const json& entry : *documents) {
        DiskRow::Document document;
        if (!entry.is_object() || !member(entry, "number", document.number) || !member(entry, "name", document.name))
          continue;
        member(entry, "whole", document.whole);
        row.documents.push_back(document);
      }
    }
    put_row(rows, std::move(row));
  }
  return rows;
}

// Erasing the first match is enough while rows enter the list through here. The row is taken by
// value, so it stays valid through the erase.
void put_row(std::vector<DiskRow>& rows, DiskRow row) {
  for (auto at = rows.begin(); at != rows.end(); ++at) {
    if (at->page == row.page) {
      rows.erase(at);
      break;
    }
  }
  rows.push_back(std::move(row));
}

}  // namespace report
