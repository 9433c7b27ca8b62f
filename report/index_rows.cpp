/*
 * Writes the rows of a report's index as JSON text, reads them back, and makes and checks the page
 * names that key them. Reading runs in stages: size and nesting are looked at first, then a parse
 * with a callback drops what no row holds and hands each finished disk object to row_of, which
 * takes it member by member. Members a row needs make or break it, the others fall back to a
 * default, and lists are capped. A page stands for one row: a later row of the same page takes
 * over from the earlier one and goes to its own place in the order.
 */
#include "report/index_rows.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "report/diagnosis.h"

namespace report {
namespace {

using nlohmann::json;

// read_rows asks for exactly this number, so raising it makes the indexes already written give no
// rows at all.
constexpr int rows_version = 1;

// Finds the state by comparing with what state_name gives. not_read is not in the list because it
// is what the fall-through returns, for its own name and for a word that is no state alike.
DiskState state_of(const std::string& name) {
  for (const DiskState state : {DiskState::whole, DiskState::damaged, DiskState::not_rupo})
    if (name == state_name(state)) return state;
  return DiskState::not_read;
}

// A member of the type asked for, or false.
template <typename Value>
bool member(const json& object, const char* name, Value& value) {
  // The value is written only once its type has passed, so a caller that ignores the result keeps
  // the default its row was made with.
  const auto found = object.find(name);
  if (found == object.end()) return false;
  if constexpr (std::is_same_v<Value, std::string>) {
    if (!found->is_string()) return false;
  } else if constexpr (std::is_same_v<Value, bool>) {
    if (!found->is_boolean()) return false;
  } else if constexpr (std::is_same_v<Value, int>) {
    // A number past an int's range, or with a fraction, is no number of a row.
    if (!found->is_number_integer()) return false;
    // The parser holds a number without a sign as unsigned, so it is compared as unsigned before
    // the cast: 18446744073709551615 taken as signed would be -1 and pass for a small number.
    if (found->is_number_unsigned() ? found->get<std::uint64_t>() > 1000000
                                    : (found->get<std::int64_t>() < -1000000 || found->get<std::int64_t>() > 1000000))
      return false;
    value = static_cast<int>(found->get<std::int64_t>());
    return true;
  } else {
    // Whole numbers pass here too: a share of exactly 1 may stand in the text as an integer, and
    // get converts it.
    if (!found->is_number()) return false;
  }
  value = found->get<Value>();
  return true;
}

// How many documents a row keeps at most: a disk has 21.
constexpr std::size_t most_documents = 64;
// What a row's findings hold at most: a few findings, each of a few numbers, the sectors of a disk, a sentence.
constexpr std::size_t most_findings = 32;
constexpr std::size_t most_numbers = 16;
// One place for each sector of the disk; places past that are dropped while the finding itself
// stays.
constexpr std::size_t most_sectors = static_cast<std::size_t>(cylinders) * sectors;
constexpr std::size_t longest_finding_text = 4096;

// Decodes each character in full instead of only matching byte patterns, since some well-formed
// patterns stand for no character. Empty text is valid.
bool valid_utf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // The top bits of the first byte give the length: 110 for two, 1110 for three, 11110 for four.
    // A continuation byte standing first gives 0, and a character cut off by the end of the text
    // is refused before its bytes are read.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return false;
    // The mask keeps the first byte's own bits of the code: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. E3 81 82 gives 3, then 0xC1, then 0x3042.
    std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // The smallest code each length may carry. C0 AF would decode to 0x2F, a slash in two bytes,
    // which is_special would not know, for it looks for the slash among single bytes; surrogates
    // and codes past 0x10FFFF are refused as well.
    constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

namespace {

// The length of the UTF-8 character at the start of text, or 0 when none starts there.
std::size_t character_length(std::string_view text) {
  // The text must not be empty; the callers ask only while bytes are left.
  const auto byte = static_cast<unsigned char>(text[0]);
  const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
  return length != 0 && length <= text.size() && valid_utf8(std::string(text.substr(0, length))) ? length : 0;
}

// What a path, a link or a terminal takes for more than a letter: C0 and C1 controls, DEL, and the characters
// that FAT and Windows refuse or a link gives a meaning (# a fragment, % an escape).
bool is_special(std::string_view character) {
  // Expects one whole character as character_length measured it.
  const auto byte = static_cast<unsigned char>(character[0]);
  if (character.size() == 1)
    return byte < 0x20 || byte == 0x7F ||
           std::string_view("/\\:*?\"<>|#%").find(character[0]) != std::string_view::npos;
  // The C1 controls U+0080 to U+009F are C2 80 to C2 9F in UTF-8; from C2 A0 on the characters are
  // printable or spaces and pass.
  return character.size() == 2 && byte == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// Counted in bytes, not characters: 80 characters of three bytes each fill it.
constexpr std::size_t longest_page_name = 240;

}  // namespace

// Counts brackets only and does not ask whether they match, which is left to the parser. "[[1]]"
// reaches depth 2, so it passes for a deepest of 2 and fails for 1.
bool nests_within(const std::string& text, int deepest) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool is_page_name(const std::string& page) {
  if (page.empty() || page.size() > longest_page_name || page == "." || page == "..") return false;
  // Windows drops a dot or a space at the end of a file name, so two such names could meet in one
  // file.
  if (page.back() == '.' || page.back() == ' ') return false;
  for (std::size_t at = 0; at < page.size();) {
    const std::size_t length = character_length(std::string_view(page).substr(at));
    if (length == 0 || is_special(std::string_view(page).substr(at, length))) return false;
    at += length;
  }
  return true;
}

// Replaces character by character, so that what comes out passes is_page_name. Different folders
// can come out alike: "a:b" and "a?b" both give "a_b", and nothing here tells them apart.
std::string page_name_of(const std::string& folder_name) {
  std::string name;
  for (std::size_t at = 0; at < folder_name.size();) {
    const std::string_view rest = std::string_view(folder_name).substr(at);
    const std::size_t length = character_length(rest);
    // A byte that starts no character is stepped over alone, and the next byte is tried as a start
    // again.
    const std::string_view character = rest.substr(0, length == 0 ? 1 : length);
    if (length == 0) {
      name += "\uFFFD";  // a byte that is no character
    } else if (character == "#") {
      // Has to come before the is_special branch, which counts # and % among its characters and
      // would make them underscores.
      name += "\uFF03";
    } else if (character == "%") {
      name += "\uFF05";
    } else if (is_special(character)) {
      name += '_';
    } else {
      name += character;
    }
    at += character.size();
  }
  // Measured after the replacing, because a name can grow: one bad byte becomes the three bytes of
  // U+FFFD.
  if (name.size() > longest_page_name) {
    // end is the first byte to be dropped; while it continues a character, the cut moves back to
    // that character's start. One letter and 80 characters of three bytes make 241 bytes: byte 240
    // ends the last character, so the cut moves to 238.
    std::size_t end = longest_page_name;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
  // An empty folder name ends up here as "disk".
  return is_page_name(name) ? name : "disk";
}

// A member added here must also be named in the key lists of read_rows and taken in row_of, or it
// is lost when the index is next read.
std::string rows_text(const std::vector<DiskRow>& rows) {
  json listed = json::array();
  for (const DiskRow& row : rows) {
    json documents = json::array();
    for (const DiskRow::Document& document : row.documents)
      documents.push_back({{"number", document.number}, {"name", document.name}, {"whole", document.whole}});
    json findings = json::array();
    for (const Finding& finding : row.findings) {
      json places = json::array();
      for (const SectorPlace& place : finding.sectors)
        places.push_back({{"cylinder", place.cylinder}, {"sector", place.sector}, {"status", place.status}});
      findings.push_back({{"kind", finding_name(finding.kind)},
                          {"numbers", finding.numbers},
                          {"sectors", places},
                          {"text", finding.text}});
    }
    listed.push_back({{"page", row.page},
                      {"source", row.source},
                      {"identity", row.identity},
                      {"state", state_name(row.state)},
                      {"findings", findings},
                      {"why", row.why},
                      {"notice", row.notice},
                      {"documents", documents},
                      {"sectors", row.letters},
                      {"share_read_well", row.share_read_well}});
  }
  // Text that is not valid UTF-8 is written replaced, never refused: the index is kept whatever a name holds.
  return json{{"version", rows_version}, {"disks", listed}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

// A row as the index holds it, or false when it is none.
bool row_of(const json& disk, DiskRow& row) {
  std::string state;
  if (!member(disk, "page", row.page) || !is_page_name(row.page) || !member(disk, "source", row.source) ||
      !member(disk, "identity", row.identity) || !member(disk, "state", state))
    return false;
  // A state word that is not known leaves the row in the index as not read instead of costing the
  // whole row.
  row.state = state_of(state);
  // Results are ignored from here on: these members may be missing.
  member(disk, "why", row.why);
  member(disk, "notice", row.notice);
  member(disk, "sectors", row.letters);
  // The drawing of the small grids indexes the letters by cylinder and sector without a check, so
  // a string of another length is dropped whole.
  if (row.letters.size() != static_cast<std::size_t>(cylinders * sectors)) row.letters.clear();
  member(disk, "share_read_well", row.share_read_well);
  // Written as a negated range so that a NaN fails it too; -1 says that no share is known.
  if (!(row.share_read_well >= 0 && row.share_read_well <= 1)) row.share_read_well = -1;
  if (const auto findings = disk.find("findings"); findings != disk.end() && findings->is_array()) {
    for (const json& entry : *findings) {
      Finding finding;
      std::string kind;
      if (!entry.is_object() || !member(entry, "kind", kind) || !finding_kind_named(kind, finding.kind)) continue;
      // Too long a text is emptied, but the finding keeps its kind, numbers and sectors.
      if (member(entry, "text", finding.text) && finding.text.size() > longest_finding_text) finding.text.clear();
      if (const auto numbers = entry.find("numbers"); numbers != entry.end() && numbers->is_array()) {
        for (const json& number : *numbers) {
          if (number.is_number() && finding.numbers.size() < most_numbers)
            finding.numbers.push_back(number.get<double>());
        }
      }
      if (const auto places = entry.find("sectors"); places != entry.end() && places->is_array()) {
        for (const json& place : *places) {
          SectorPlace at;
          if (place.is_object() && member(place, "cylinder", at.cylinder) && member(place, "sector", at.sector) &&
              member(place, "status", at.status) && finding.sectors.size() < most_sectors)
            finding.sectors.push_back(at);
        }
      }
      if (row.findings.size() < most_findings) row.findings.push_back(std::move(finding));
    }
    // The facts are worded as this program words them.
    if (!row.findings.empty()) word_row(row);
  }
  if (const auto documents = disk.find("documents"); documents != disk.end() && documents->is_array()) {
    for (const json& entry : *documents) {
      DiskRow::Document document;
      if (!entry.is_object() || !member(entry, "number", document.number) || !member(entry, "name", document.name))
        continue;
      member(entry, "whole", document.whole);
      if (row.documents.size() < most_documents) row.documents.push_back(document);
    }
  }
  return true;
}

bool is_one_of(const json& key, std::initializer_list<const char*> names) {
  if (!key.is_string()) return false;
  const std::string& name = key.get_ref<const std::string&>();
  return std::any_of(names.begin(), names.end(), [&](const char* known) { return name == known; });
}

}  // namespace

bool read_rows(const std::string& text, std::vector<DiskRow>& rows) {
  // Emptied first, so that each return of false leaves no rows.
  rows.clear();
  if (text.size() > largest_rows_text || !nests_within(text, deepest_rows_nesting)) return false;
  // Parsed as it is read: whatever is not a part of a row is dropped as it comes, and each row is taken as its
  // object ends, so that the memory is that of the rows kept, whatever the text holds.
  std::vector<DiskRow> read;
  // Where in read the latest row of each page stands.
  std::unordered_map<std::string, std::size_t> row_of_page;
  // The callback is told a depth but not what it is inside of; the last key seen at each level
  // answers that.
  std::string top_key, row_key, finding_key;
  using event = json::parse_event_t;
  const json::parser_callback_t keep = [&](int depth, event happened, json& parsed) {
    switch (happened) {
      // An object or array starts at the depth of what surrounds it: the top object at 0, its keys
      // and the disks array at 1, a row at 2, its keys and lists at 3, a finding or document at 4,
      // its keys at 5, a sector's place at 6 and its keys at 7. A key refused here takes its value
      // with it.
      case event::key:
        if (depth == 1) top_key = parsed.get<std::string>();
        if (depth == 3) row_key = parsed.get<std::string>();
        if (depth == 5) finding_key = parsed.get<std::string>();
        return depth == 1   ? is_one_of(parsed, {"version", "disks"})
               : depth == 3 ? is_one_of(parsed, {"page", "source", "identity", "state", "findings", "why", "notice",
                                                 "documents", "sectors", "share_read_well"})
               : depth == 5 ? (row_key == "documents" ? is_one_of(parsed, {"number", "name", "whole"})
                                                      : is_one_of(parsed, {"kind", "numbers", "sectors", "text"}))
               : depth == 7 ? is_one_of(parsed, {"cylinder", "sector", "status"})
                            : true;
      case event::object_start:
        return depth == 0 || depth == 2 || depth == 4 ||
               (depth == 6 && row_key == "findings" && finding_key == "sectors");
      case event::array_start:
        return (depth == 1 && top_key == "disks") ||
               (depth == 3 && (row_key == "documents" || row_key == "findings")) ||
               (depth == 5 && row_key == "findings" && (finding_key == "numbers" || finding_key == "sectors"));
      // An array holds only rows, documents, findings or sectors' places; a finding's numbers are numbers.
      case event::value: return depth != 2 && depth != 4 && (depth != 6 || finding_key == "numbers");
      case event::object_end:
        // A row's object is complete here, with its lists inside. Returning false throws its tree
        // away once the row has been taken from it, so that the disks array stays empty.
        if (depth == 2 && top_key == "disks") {
          DiskRow row;
          if (row_of(parsed, row)) {
            // Two rows of one page: the later one stays, in the later one's place.
            const auto [at, added] = row_of_page.try_emplace(row.page, read.size());
            // The earlier row is only marked by emptying its page, not erased, since erasing would
            // shift the positions held in row_of_page. The last loop leaves the marked ones out.
            if (!added) read[at->second].page.clear();
            at->second = read.size();
            read.push_back(std::move(row));
          }
          return false;
        }
        return true;
      default: return true;
    }
  };
  // The false turns exceptions off: text that is not JSON gives a discarded value, which is no
  // object, and the rows gathered until then are not handed out.
  const json parsed = json::parse(text, keep, false);
  // The version can be checked only after the parse, because the library writes an object's keys
  // in sorted order and "disks" comes before "version".
  int version = 0;
  if (!parsed.is_object() || !member(parsed, "version", version) || version != rows_version) return false;
  if (const auto disks = parsed.find("disks"); disks == parsed.end() || !disks->is_array()) return false;
  for (DiskRow& row : read) {
    if (!row.page.empty()) rows.push_back(std::move(row));
  }
  return true;
}

// An empty result can mean an index without rows or a text that was refused; read_rows tells the
// two apart.
std::vector<DiskRow> rows_of(const std::string& text) {
  std::vector<DiskRow> rows;
  read_rows(text, rows);
  return rows;
}

void put_row(std::vector<DiskRow>& rows, DiskRow row) {
  for (auto at = rows.begin(); at != rows.end(); ++at) {
    // Erasing ends the validity of the iterator, so the loop is left at once; one match is enough
    // where each page has one row.
    if (at->page == row.page) {
      rows.erase(at);
      break;
    }
  }
  rows.push_back(std::move(row));
}

}  // namespace report
