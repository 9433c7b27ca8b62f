// The disks' wildcards as the Windows build expands them: * and ?, letters of either case.
#include <gtest/gtest.h>

#include <string>

#include "windows/host_folders.h"
#include "windows/wide_text.h"

namespace {

// The pattern must cover the whole name, so *.d88 refuses disk.d88x. A star may stand for nothing,
// which lets a**b match ab, while a question mark takes exactly one character: disk?.imd refuses
// both disk.imd and disk12.imd.
TEST(Wildcards, MatchAsWindowsProgramsMatchThem) {
  const struct {
    const wchar_t *pattern, *name;
    bool matches;
  } cases[] = {
      {L"*.d88", L"disk.d88", true},
      {L"*.d88", L"DISK.D88", true},
      {L"*.d88", L"disk.d88x", false},
      {L"*.d88", L"d88", false},
      {L"*.d88", L".d88", true},
      {L"disk?.imd", L"disk1.imd", true},
      {L"disk?.imd", L"disk.imd", false},
      {L"disk?.imd", L"disk12.imd", false},
      {L"*", L"anything", true},
      {L"*a*b*", L"xxaxxbxx", true},
      {L"*a*b", L"xxaxxbxxc", false},
      {L"箱*.d88", L"箱一.d88", true},
      {L"箱*.d88", L"日記.d88", false},
      {L"a**b", L"ab", true},
      {L"", L"", true},
      {L"", L"a", false},
  };
  for (const auto& c : cases) {
    // The wide texts are turned into UTF-8 only for the message of a failure.
    EXPECT_EQ(windows::wildcard_matches(c.pattern, c.name), c.matches)
        << windows::utf8_of(c.pattern) << " ~ " << windows::utf8_of(c.name);
  }
}

}  // namespace
