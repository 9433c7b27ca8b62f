// The report's index as a later run reads it: bounded in size and depth, rows of program-made page names only.
#include <gtest/gtest.h>

#include "report/index_rows.h"

namespace {

const std::string valid_row = R"({"page": "a", "source": "a.d88", "identity": "x", "state": "whole"})";

TEST(IndexRows, ATextThatIsNoIndexGivesNoRowsAndSaysSo) {
  struct Case {
    const char* what;
    std::string text;
    bool index;
    std::size_t rows;
  };
  const Case cases[] = {
      {"an index", R"({"version": 1, "disks": [)" + valid_row + "]}", true, 1},
      {"an empty index", R"({"version": 1, "disks": []})", true, 0},
      {"nothing", "", false, 0},
      {"not JSON", "{\"version\": 1, \"disks\": [" + valid_row, false, 0},
      {"another version", R"({"version": 2, "disks": [)" + valid_row + "]}", false, 0},
      {"no list of disks", R"({"version": 1, "disks": {}})", false, 0},
      // Refused before it is parsed: the parse of a tree this deep would take memory many times its size.
      {"a megabyte of [", std::string(1 << 20, '['), false, 0},
      {"rows nested past the bound", R"({"version": 1, "disks": [)" + valid_row + R"(, {"documents": [[[[[[1]]]]]]}]})",
       false, 0},
      {"brackets in a string are no nesting",
       R"({"version": 1, "disks": [{"page": "a", "source": "[[[[[[[[[[\"[[[[", "identity": "x", "state": "whole"}]})",
       true, 1},
      {"a text past the bound of size", std::string(report::largest_rows_text + 1, ' '), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<report::DiskRow> rows(3);
    EXPECT_EQ(report::read_rows(c.text, rows), c.index);
    EXPECT_EQ(rows.size(), c.rows);
  }
}

// A row is kept only when its page is a name the program gives a page: never one a link or a path takes elsewhere.
TEST(IndexRows, RowsOfPagesThatNoRunMakesAreLeftOut) {
  struct Case {
    const char* page;
    bool kept;
  };
  const Case cases[] = {
      {"日記", true},
      {"box1~2", true},
      {"javascript:alert(document.domain)//", false},
      {"https://evil.example/x", false},
      {"../../../../etc/passwd#", false},
      {"a%2fb", false},
      {"..", false},
      {"name.", false},
      {"a\xc2\x9b"
       "2J",
       false},  // a C1 control
      {"a\x1b[2J", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    std::vector<report::DiskRow> rows;
    report::DiskRow row;
    row.page = c.page;
    ASSERT_TRUE(report::read_rows(report::rows_text({row}), rows));
    EXPECT_EQ(rows.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(report::is_page_name(c.page), c.kept);
  }
  EXPECT_FALSE(report::is_page_name("\xff\xfe"));  // not UTF-8, which an index cannot even hold
}

TEST(IndexRows, APageNameIsMadeOnceFromTheDisksName) {
  struct Case {
    std::string folder;
    std::string page;
  };
  const Case cases[] = {
      {"日記", "日記"},
      {"\xff\xfe"
       "A",
       "\uFFFD\uFFFDA"},
      {"50%#1", "50\uFF05\uFF031"},
      {"a\xc2\x9b"
       "b",
       "a_b"},
      {"", "disk"},
      {"trailing.", "trailing_"},
      {std::string(300, 'x'), std::string(240, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(report::page_name_of(c.folder), c.page);
    EXPECT_TRUE(report::is_page_name(c.page));
    // Made again from itself, as a run again makes it from the same disk: the same name, never a new page.
    EXPECT_EQ(report::page_name_of(c.page), c.page);
  }
}

// Members that are no part of a row, and lists that hold other things than rows, are dropped as they are read.
TEST(IndexRows, WhatIsNoPartOfARowIsDroppedAndTheRowsKept) {
  const std::string text = R"({"other": {"a": [1, 2]}, "disks": [7, "x", [1], )" + valid_row +
                           R"(, {"page": "b", "source": "b", "identity": "y", "state": "damaged", "extra": [1],
      "documents": [1, {"number": 2, "name": "手紙", "whole": false, "more": {}}]}], "version": 1})";
  std::vector<report::DiskRow> rows;
  ASSERT_TRUE(report::read_rows(text, rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].page, "b");
  EXPECT_EQ(rows[1].state, report::DiskState::damaged);
  ASSERT_EQ(rows[1].documents.size(), 1u);
  EXPECT_EQ(rows[1].documents[0].name, "手紙");
  EXPECT_FALSE(rows[1].documents[0].whole);
}

}  // namespace
