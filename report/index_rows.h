#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "report/report_facts.h"

// The rows of a report's index, kept beside it as JSON, so that a box read one floppy at a time, a run each, gathers
// into one index.
namespace report {

// The most an index may hold, and the deepest its JSON may nest (a row's document is five deep): a text past
// either is no index, refused before it is parsed.
constexpr std::size_t largest_rows_text = std::size_t{128} << 20;
constexpr int deepest_rows_nesting = 8;

// Whether JSON text's arrays and objects nest at most that deep, strings skipped: looked at before any of it is
// parsed, so that a file of brackets costs no more than its bytes.
bool nests_within(const std::string& text, int deepest);

std::string rows_text(const std::vector<DiskRow>& rows);
// The rows a text of rows_text holds, into rows: false, with no rows, for a text that is not one (too large,
// nested too deep, not JSON, another version). A row that is not one is left out, and so is a row whose page is
// no name the program gives a page. Only what a row keeps is held while the text is read, never the text's tree.
bool read_rows(const std::string& text, std::vector<DiskRow>& rows);
// The rows a text of rows_text holds: none from a text that is not one; a row that is not one is left out.
std::vector<DiskRow> rows_of(const std::string& text);

// Whether a name is one that page_name_of gives (a "~N" after it too): valid UTF-8, nothing that a path, a
// link or a terminal takes for more than a letter.
bool is_page_name(const std::string& page);
// The name of a disk's page made from the name of its folder (batch::folder_name_of): valid UTF-8, with # and %
// in their full-width forms, so that the name is the same in the index as on the disk and a link to it is plain.
std::string page_name_of(const std::string& folder_name);

// A disk's row put among the rows: in place of the row of the same page, moved to the end, for the index is in the
// order read.
void put_row(std::vector<DiskRow>& rows, DiskRow row);

}  // namespace report
