#pragma once
// A LibDsk reader that opens nothing: for tests of the formats the program
// reads itself, where LibDsk's rows are someone else's test.
#include <memory>
#include <string>
#include <vector>

#include "images/libdsk_reader.h"

namespace testing_support {

struct NoLibDsk final : images::LibDskReader {
  std::unique_ptr<images::SectorImage> read(const std::vector<std::uint8_t>&, const char*, std::string&) override {
    return nullptr;
  }
};

}  // namespace testing_support
