#pragma once
#include <string>
#include <vector>

#include "report/report_facts.h"

// The rows of a report's index, kept beside it as JSON, so that a box read one floppy at a time, a run each, gathers
// into one index.
namespace report {

std::string rows_text(const std::vector<DiskRow>& rows);
// The rows a text of rows_text holds: none from a text that is not one; a row that is not one is left out.
std::vector<DiskRow> rows_of(const std::string& text);

// A disk's row put among the rows: in place of the row of the same page, moved to the end, for the index is in the
// order read.
void put_row(std::vector<DiskRow>& rows, DiskRow row);

}  // namespace report
