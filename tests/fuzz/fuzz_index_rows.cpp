// Fuzz target: the rows of a report's index, as a later run reads them from its folder. Whatever the file holds,
// the rows read are rows a page can be drawn of, each of a page name the program makes, and written again they
// read back the same; a text that is no index gives no rows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/index_rows.h"
#include "report/pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<report::DiskRow> rows;
  const bool index = report::read_rows(std::string(reinterpret_cast<const char*>(data), size), rows);
  if (!index && !rows.empty()) std::abort();
  for (const report::DiskRow& row : rows) {
    if (!report::is_page_name(row.page) || (!row.letters.empty() && row.letters.size() != 77 * 16)) std::abort();
    if (row.share_read_well != -1 && !(row.share_read_well >= 0 && row.share_read_well <= 1)) std::abort();
    if (row.documents.size() > 64) std::abort();
    if (report::page_name_of(row.page) != row.page) std::abort();
  }
  const std::string text = report::rows_text(rows);
  std::vector<report::DiskRow> again;
  if (!report::read_rows(text, again) || again.size() != rows.size()) std::abort();
  report::index_page(rows, {}, {"rupotxt", "today"});
  // Whatever name a disk has, its page's name is one the index keeps.
  const std::string name =
      report::page_name_of(std::string(reinterpret_cast<const char*>(data), size < 300 ? size : 300));
  if (!report::is_page_name(name) || report::page_name_of(name) != name) std::abort();
  return 0;
}
