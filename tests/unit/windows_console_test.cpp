// The PC-9801 console on a Windows console without VT sequences: what the renderer writes, as the console's own
// steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/host_console.h"

namespace {

using Step = windows::LegacyConsoleSink::Step;
using Kind = Step::Kind;

// A step as a word, for the cases' tables.
std::string word_of(const Step& step) {
  switch (step.kind) {
    case Kind::text: return "text:" + step.text;
    case Kind::clear: return "clear";
    case Kind::home: return "home";
    case Kind::show_cursor: return "show";
    case Kind::hide_cursor: return "hide";
    case Kind::save_cursor: return "save";
    case Kind::restore_cursor: return "restore";
    case Kind::colour: return "colour:" + std::to_string(step.colour);
  }
  // Reached only by a kind outside the list above, and then shown as a word no case expects.
  return "?";
}

// Each case may split its output over several writes, because a sequence can be cut anywhere
// between two of them.
struct StepsCase {
  const char* what;
  std::vector<std::string> writes;  // the renderer's output, write by write
  std::vector<std::string> steps;
  std::string pending;  // what is left for the next write
};

TEST(LegacyConsole, TakesTheRenderersSequencesAsTheConsolesSteps) {
  // Colour sequences shrink to one step: 0;36;5 gives 36 alone, and a lone 0 stays 0. Unknown or
  // overlong sequences vanish, and the text after them still comes through. The escape before 7
  // and 8 is a literal of its own, since \x would take the digit as part of its number.
  const StepsCase cases[] = {
      {"text", {"日記 MEMO"}, {"text:日記 MEMO"}, ""},
      {"a clear, as the renderer writes it", {"\x1b[2J\x1b[H"}, {"clear", "home"}, ""},
      {"colours between text",
       {"a\x1b[0;31mb\x1b[0;36;5mc\x1b[0;37md"},
       {"text:a", "colour:31", "text:b", "colour:36", "text:c", "colour:37", "text:d"},
       ""},
      {"the cursor kept and put back",
       {"\x1b"
        "7x\x1b"
        "8"},
       {"save", "text:x", "restore"},
       ""},
      {"the farewell", {"\x1b[0m\x1b[?25h"}, {"colour:0", "show"}, ""},
      {"the cursor hidden", {"\x1b[?25l?"}, {"hide", "text:?"}, ""},
      {"a sequence cut by the end of a write", {"ab\x1b[0;3", "1mc"}, {"text:ab", "colour:31", "text:c"}, ""},
      {"an escape at the end", {"ab\x1b"}, {"text:ab"}, "\x1b"},
      {"a sequence the renderer never writes", {"a\x1b[5Ab\x1bZc"}, {"text:a", "text:b", "text:c"}, ""},
      {"a sequence without its end", {"a\x1b[0;0;0;0;0;0;0;0;0;0", "x"}, {"text:a", "text:x"}, ""},
  };
  for (const StepsCase& c : cases) {
    // Kept across all writes of a case: steps_of leaves an unfinished sequence here and takes it
    // up again at the next write, so 0;3 and then 1m become colour 31.
    std::string pending;
    std::vector<std::string> steps;
    for (const std::string& write : c.writes) {
      for (const Step& step : windows::LegacyConsoleSink::steps_of(pending, write.data(), write.size()))
        steps.push_back(word_of(step));
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(pending, c.pending) << c.what;
  }
}

}  // namespace
