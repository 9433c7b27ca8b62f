#pragma once
#include <string>
#include <vector>

// What a code table holds that the loader takes without a word, and the user should know: each a line to tell.
namespace batch {

// table: the file's bytes; name: as the user knows it. The loader reads at most its first 256 lines.
std::vector<std::string> table_problems(const std::string& table, const std::string& name);

}  // namespace batch
