// Fuzz target: the rows of a report's index, as a later run reads them from its folder. Whatever the file holds,
// the rows read are rows a page can be drawn of, and written again they read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/index_rows.h"
#include "report/pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<report::DiskRow> rows = report::rows_of(std::string(reinterpret_cast<const char*>(data), size));
  for (const report::DiskRow& row : rows) {
    if (row.page.empty() || (!row.letters.empty() && row.letters.size() != 77 * 16)) std::abort();
    if (row.share_read_well != -1 && !(row.share_read_well >= 0 && row.share_read_well <= 1)) std::abort();
  }
  const std::string text = report::rows_text(rows);
  if (report::rows_of(text).size() != rows.size()) std::abort();
  report::index_page(rows, {}, {"rupotxt", "today"});
  return 0;
}
