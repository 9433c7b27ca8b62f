// The PC-9801 console on a UTF-8 terminal, and the host's encodings of names and typed lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/cp932.h"
#include "encoding/pc98_console_renderer.h"
#include "encoding/terminal_text.h"
#include "posix/host_locale.h"
#include "tests/support/bytes.h"

namespace {

using testing_support::hex;

struct CapturingSink final : encoding::ConsoleSink {
  void emit(const char* bytes, std::size_t length) override { text.append(bytes, length); }
  std::string text;
};

// Feeds the renderer each piece as one write; returns what the terminal got.
std::string render(const std::vector<std::string>& writes) {
  CapturingSink terminal;
  // One renderer takes all the pieces, so a sequence or a kanji begun in one write can end in the
  // next. The text is copied out while the renderer still lives: a lead byte it holds back is not
  // in the result.
  encoding::Pc98ConsoleRenderer renderer(terminal);
  for (const std::string& piece : writes) renderer.emit(piece.data(), piece.size());
  return terminal.text;
}

struct RenderCase {
  const char* name;
  std::vector<std::string> writes;
  std::string terminal;
};

// A control byte n that may not pass is shown as the picture U+2400 + n, so 1Bh gives E2 90 9B. A
// lead byte whose follower cannot be its trail becomes U+FFFD alone and the follower is read
// afresh: 9B 32 31 74 gives U+FFFD, then 21t. A refused sequence loses only its escape. Literals
// are split where a hex digit would otherwise join the \x escape before it.
const RenderCase render_cases[] = {
    // The program's own sequences.
    {"clear also homes", {"\x1b[2J"}, "\x1b[2J\x1b[H"},
    {"cursor on", {"\x1b[>5l"}, "\x1b[?25h"},
    {"cursor off", {"\x1b[>5h"}, "\x1b[?25l"},
    {"save and restore",
     {"\x1b[s\x1b[u"},
     "\x1b"
     "7\x1b"
     "8"},
    {"red resets first", {"\x1b[31m"}, "\x1b[0;31m"},
    {"white resets first", {"\x1b[37m"}, "\x1b[0;37m"},
    {"cyan blinking resets first", {"\x1b[36;5m"}, "\x1b[0;36;5m"},
    {"a sequence split over writes", {"\x1b", "[3", "6;5", "m"}, "\x1b[0;36;5m"},
    {"line ends and tabs pass", {"a\r\nb\tc\bd\a"}, "a\r\nb\tc\bd\a"},
    // Shift_JIS text.
    {"kanji", {hex("93 FA 8B 4C")}, "日記"},
    {"a kanji split over writes", {hex("93"), hex("FA 8B"), hex("4C")}, "日記"},
    {"5C and 7E stay ASCII", {hex("5C 7E")}, "\\~"},
    {"a trail byte of 5C is not a backslash", {hex("95 5C")}, "表"},
    {"NEC row 13", {hex("87 40")}, "①"},
    {"NEC-selected IBM extension", {hex("ED 40")}, "纊"},
    {"half-width kana", {hex("B1 DF")}, "ｱﾟ"},
    {"80h does not decode",
     {hex("80 41")},
     "\xEF\xBF\xBD"
     "A"},
    {"FDh to FFh do not decode", {hex("FD FE FF")}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"a lead byte then 7Fh", {hex("81 7F")}, "\xEF\xBF\xBD\xE2\x90\xA1"},
    {"a lead byte then a line feed", {hex("81 0A")}, "\xEF\xBF\xBD\n"},
    {"a lone lead byte at the end waits for its trail", {hex("93")}, ""},
    // Hostile bytes, as a floppy's names may hold them.
    {"OSC title", {"\x1b]0;title\a"}, "\xE2\x90\x9B]0;title\a"},
    {"OSC 52 clipboard", {"\x1b]52;c;ZXZpbA==\x1b\\"}, "\xE2\x90\x9B]52;c;ZXZpbA==\xE2\x90\x9B\\"},
    {"raw 9Bh is a lead byte, not CSI",
     {hex("9B 32 31 74")},
     "\xEF\xBF\xBD"
     "21t"},
    {"window report request", {"\x1b[21t"}, "\xE2\x90\x9B[21t"},
    {"other colours are shown", {"\x1b[1;31m"}, "\xE2\x90\x9B[1;31m"},
    {"an overlong sequence is shown",
     {"\x1b[" + std::string(40, '1') + "m"},
     "\xE2\x90\x9B[" + std::string(16, '1') + std::string(24, '1') + "m"},
    {"a control byte inside a sequence ends it",
     {"\x1b[3\x07"
      "1m"},
     "\xE2\x90\x9B[3\a1m"},
    {"other C0 bytes as control pictures",
     {hex("00 01 1A 1C 7F")},
     "\xE2\x90\x80\xE2\x90\x81\xE2\x90\x9A\xE2\x90\x9C\xE2\x90\xA1"},
    {"escape then a letter",
     {"\x1b"
      "c"},
     "\xE2\x90\x9B"
     "c"},
};

TEST(Pc98ConsoleRenderer, SystemBytesToTerminalBytes) {
  for (const RenderCase& c : render_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES_EQ(c.terminal, render(c.writes));
  }
}

TEST(Pc98ConsoleRenderer, NothingReachesTheTerminalAsAnUnknownControl) {
  // Every byte value after every byte value: the only escapes out are the program's own sequences.
  for (int first = 0; first < 256; ++first) {
    // 256 pairs and their line feeds, 768 bytes in one write. A line feed is no trail byte and no
    // part of a sequence, so it ends whatever a pair left open and the next pair starts anew.
    std::string input;
    for (int second = 0; second < 256; ++second) {
      input += static_cast<char>(first);
      input += static_cast<char>(second);
      input += "\n";
    }
    const std::string out = render({input});
    for (std::size_t i = 0; i < out.size(); ++i) {
      // char may be signed: without the cast C2h would be negative and count as below 20h.
      const auto c = static_cast<unsigned char>(out[i]);
      ASSERT_FALSE(c < 0x20 && c != '\r' && c != '\n' && c != '\b' && c != '\t' && c != '\a' && c != 0x1B)
          << std::hex << first;
      // In UTF-8 the C1 controls U+0080 to U+009F are C2 80 to C2 9F, so U+009B, an 8-bit CSI,
      // would show up as C2 9B. From C2 A0 on they are ordinary characters.
      ASSERT_FALSE(c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) < 0xA0)
          << "a C1 control after " << std::hex << first;
    }
    // A pair is too short for the program's sequences: the shortest in the table, ESC [ s, has
    // three bytes, and here the third is a line feed. So no escape at all may come out.
    ASSERT_EQ(out.find('\x1b'), std::string::npos) << std::hex << first;
  }
}

TEST(FileNames, ShiftJisNamesBecomeUtf8AndWhatDoesNotDecodeBecomesAnUnderscore) {
  // In 81 7F the 81h costs one underscore and the 7Fh stays as it is, where the console would show
  // a picture. A lead byte at the end is replaced too, as no later write can complete it.
  const std::pair<std::string, std::string> cases[] = {
      {hex("93 FA 8B 4C") + ".TXT", "日記.TXT"},
      {"PLAIN.TXT", "PLAIN.TXT"},
      {hex("80") + "A" + hex("FF"), "_A_"},
      {hex("81 7F") + "B",
       "_\x7F"
       "B"},
      {hex("93"), "_"},
      {hex("B1"), "ｱ"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(encoding::cp932_name_to_utf8(name.c_str()), expected) << testing_support::dump(name);
  }
}

TEST(TypedLines, Utf8BecomesShiftJisAndTheUnknownAnUnderscore) {
  struct Case {
    std::string typed;
    // The capacity counts the ending NUL. With 66, sixty letters, two kanji and the NUL take 65
    // bytes; a third kanji would need 67.
    std::size_t capacity;
    std::string system;
  };
  const Case cases[] = {
      {"日記.txt", 130, hex("93 FA 8B 4C") + ".txt"},
      {"caf\xC3\xA9", 130, "caf_"},
      {"\xF0\x9F\x98\x80!", 130, "_!"},
      {"①", 130, hex("87 40")},
      {"\xFF"
       "a",
       130, "_a"},
      {"ab日", 4, "ab"},  // never half a character at the cut
      {"abc", 4, "abc"},
      {std::string(60, 'a') + "日記日記", 66, std::string(60, 'a') + "\x93\xfa\x8b\x4c"},
  };
  for (const Case& c : cases) {
    // As large as the largest capacity in the table and not cleared, so the ending NUL must come
    // from the conversion.
    char line[130];
    encoding::utf8_line_to_cp932(c.typed.c_str(), line, c.capacity);
    EXPECT_BYTES_EQ(c.system, std::string(line));
  }
}

}  // namespace

namespace {

using encoding::TerminalCodeset;

TEST(InertText, NamesOnEveryKindOfTerminal) {
  struct Case {
    const char* name;
    std::string system;
    TerminalCodeset codeset;
    std::string shown;
  };
  // A name is shown, not obeyed, so even CR, LF and tab are replaced: by pictures on UTF-8, else
  // in caret form, where ESC is ^[ (1Bh + 40h = 5Bh). On a Shift_JIS terminal 93h passes as part
  // of a character; on another codeset the 8Ah before BFh is written out as its value.
  const Case cases[] = {
      {"kanji on UTF-8", hex("93 FA 8B 4C"), TerminalCodeset::utf8, "日記"},
      {"the program's own sequences are not obeyed in a name", "\x1b[2J\x1b[>5h", TerminalCodeset::utf8,
       "\xE2\x90\x9B[2J\xE2\x90\x9B[>5h"},
      {"line ends, backspace, tab and bell are shown", "\r\n\b\t\a", TerminalCodeset::utf8,
       "\xE2\x90\x8D\xE2\x90\x8A\xE2\x90\x88\xE2\x90\x89\xE2\x90\x87"},
      {"a lone lead byte at the end", std::string("A") + hex("93"), TerminalCodeset::utf8, "A\xEF\xBF\xBD"},
      {"a lead byte before a control", hex("81 1B") + "c", TerminalCodeset::utf8,
       "\xEF\xBF\xBD\xE2\x90\x9B"
       "c"},
      {"C0 and DEL in caret form", "\x1b]2;x\a\x7f", TerminalCodeset::other, "^[]2;x^G^?"},
      {"C1 bytes as their value", hex("9B 32 4A 8A BF"), TerminalCodeset::other, std::string("<9B>2J<8A>") + hex("BF")},
      {"Shift_JIS terminals take whole characters", hex("93 FA 8B 4C"), TerminalCodeset::shift_jis, hex("93 FA 8B 4C")},
      {"but no C1 that is not a character", hex("9B") + "\x1b", TerminalCodeset::shift_jis, "<9B>^["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES_EQ(c.shown, encoding::inert_system_text(c.system.data(), c.system.size(), c.codeset));
  }
}

TEST(InertText, NoByteOfAnyNameLeavesAsAControl) {
  for (TerminalCodeset codeset : {TerminalCodeset::utf8, TerminalCodeset::shift_jis, TerminalCodeset::other}) {
    for (int first = 0; first < 256; ++first) {
      // With nothing between the pairs, the second byte of one also stands before the first byte
      // of the next.
      std::string name;
      for (int second = 0; second < 256; ++second) {
        name += static_cast<char>(first);
        name += static_cast<char>(second);
      }
      const std::string shown = encoding::inert_system_text(name.data(), name.size(), codeset);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(shown[i]);
        // Stricter than the console test: CR, LF, backspace, tab, bell and 7Fh fail here too.
        ASSERT_FALSE(c < 0x20 || c == 0x7F) << std::hex << first;
        // Only in UTF-8 does this pair spell a C1 control. In Shift_JIS, C2h is a half-width kana
        // and the byte after it may begin a kanji.
        if (codeset == TerminalCodeset::utf8) {
          ASSERT_FALSE(c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) < 0xA0);
        }
      }
    }
  }
}

TEST(InertText, HostPathsAndJsonText) {
  struct Case {
    const char* name;
    std::string host;
    TerminalCodeset codeset;
    std::string shown;
  };
  // A lax decoder would turn C0 9B into 1Bh, (0 << 6) + 1Bh. Each of its bytes becomes U+FFFD
  // instead, so no escape is ever made out of it.
  const Case cases[] = {
      {"UTF-8 passes", "out/日記.TXT", TerminalCodeset::utf8, "out/日記.TXT"},
      {"controls shown", "a\x1b]2;t\a", TerminalCodeset::utf8, "a\xE2\x90\x9B]2;t\xE2\x90\x87"},
      {"a C1 character in UTF-8 is not shown",
       "\xC2\x9B"
       "2J",
       TerminalCodeset::utf8,
       "\xEF\xBF\xBD"
       "2J"},
      {"invalid UTF-8", "\xFF\xC3", TerminalCodeset::utf8, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong UTF-8 for ESC", "\xC0\x9B", TerminalCodeset::utf8, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"another character set", "a\x9b\x1b", TerminalCodeset::other, "a<9B>^["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES_EQ(c.shown, encoding::inert_host_text(c.host, c.codeset));
  }
  EXPECT_BYTES_EQ("a\xEF\xBF\xBD\xE6\x97\xA5", encoding::valid_utf8("a\xFF\xE6\x97\xA5"));
  // ED A0 80 is U+D800. The cut to three bytes checks that a replacement comes first and leaves
  // open how many follow.
  EXPECT_BYTES_EQ("\xEF\xBF\xBD", encoding::valid_utf8("\xED\xA0\x80").substr(0, 3));  // no surrogates
  EXPECT_BYTES_EQ(
      "\x1b"
      "A\xEF\xBF\xBD",
      encoding::cp932_text_to_utf8("\x1b"
                                   "A\x80",
                                   3));
}

}  // namespace

namespace {

TEST(EucJp, ShiftJisCharactersAndNames) {
  struct Case {
    std::string shift_jis, euc_jp;
  };
  // 93 FA by the numbers: 93h is the 19th lead byte, for rows 37 and 38; a trail from 9Fh up picks
  // the even row, with cell FAh - 9Fh + 1 = 92. Adding A0h to 38 and 92 gives C6 FC. FA 40 loses
  // only its lead byte to the underscore; the 40h stays as @.
  const Case cases[] = {
      {"\x93\xFA\x8B\x4C", "\xC6\xFC\xB5\xAD"},  // 日記: rows of both halves of a lead byte
      {"\x83\x41\x81\x40", "\xA5\xA2\xA1\xA1"},  // ア and the ideographic space
      {"A\xB1.TXT", "A\x8E\xB1.TXT"},            // half-width katakana
      {"\x87\x40", "\xAD\xA1"},                  // NEC row 13: row 13 of EUC-JP, as eucJP-ms has it
      {"\xFA\x40", "_@"},                        // an IBM extension kanji, which EUC-JP lacks
      {"\xEA\xA4", "\xF4\xA6"},                  // the last row of JIS X 0208
  };
  for (const Case& c : cases) EXPECT_EQ(encoding::cp932_name_to_euc_jp(c.shift_jis.c_str()), c.euc_jp) << c.euc_jp;
}

TEST(EucJp, TheTerminalGetsTheConsoleThroughIconv) {
  struct Collected final : encoding::ConsoleSink {
    void emit(const char* bytes, std::size_t length) override { text.append(bytes, length); }
    std::string text;
  } terminal;
  posix::TerminalTranscoder transcoder(terminal, "EUC-JP");
  const std::string text = "\x1b[2J日記\xE2\x90\x9B!";  // a sequence, kanji, a control picture EUC-JP lacks
  transcoder.emit(text.data(), 6);                      // cut in the middle of 日
  // The two bytes of 日 kept from the first call are completed here, and the three bytes of the
  // picture come out as one question mark.
  transcoder.emit(text.data() + 6, text.size() - 6);
  EXPECT_EQ(terminal.text, "\x1b[2J\xC6\xFC\xB5\xAD?!");
  char line[16];
  posix::EucJpTypedLines().to_system("\xC6\xFC\xB5\xAD\xFF.txt", line, sizeof line);
  EXPECT_EQ(std::string(line), "\x93\xFA\x8B\x4C.txt") << "a byte of no character is dropped";
  // Two kanji and the NUL need five bytes, so with four one kanji is left.
  posix::EucJpTypedLines().to_system("\xC6\xFC\xB5\xAD", line, 4);
  EXPECT_EQ(std::string(line), "\x93\xFA") << "cut to fit at a whole character";
}

}  // namespace
