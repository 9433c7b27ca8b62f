// The command line: its one table of options drives the parser, the checks of each face and --help; the man page,
// the completion and the README list the same options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_line.h"
#include "app/options.h"

namespace {

// Checks the command-line parser, the documents that describe its options and the expansion of
// disk patterns. The table from app::options() is the reference: its names are compared with the
// help text, the man page, the README and the shell completion, so an option added to the table
// alone fails here. The parser is then run on whole command lines through parse, which splits a
// line into words and puts the program's name in front. The expansion is tested on word lists,
// with a stub in place of a directory search.
app::CommandLine parse(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> arguments = {"rupotxt"};
  // Words are split at white space alone, without any quoting, so a case cannot hold an empty
  // argument or one with a space in it.
  for (std::string word; words >> word;) arguments.push_back(word);
  std::vector<const char*> argv;
  // Taken only once `arguments` is complete. A later push_back could move the strings and leave
  // these pointers dangling.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return app::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

std::string read_source(const char* name) {
  // Binary: Windows' text mode would take the CRs the Windows README is checked for.
  std::ifstream file(std::string(RUPOTXT_SOURCE_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every "--name" a text holds.
std::set<std::string> option_names(const std::string& text) {
  std::set<std::string> names;
  // The name must start and end with a letter, so "--only=3" gives "--only" and a hyphen that
  // trails a name is left out. The letters are lower case only; an option with a digit or a
  // capital would need a wider pattern.
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (auto at = std::sregex_iterator(text.begin(), text.end(), option); at != std::sregex_iterator(); ++at) {
    names.insert(at->str());
  }
  return names;
}

std::set<std::string> table_names() {
  std::set<std::string> names;
  // The table's names carry their two hyphens, which lets them be compared directly with what
  // option_names finds.
  for (const app::Option& option : app::options()) names.insert(option.name);
  return names;
}

TEST(CommandLine, TheHelpTheManPageAndTheCompletionListTheTablesOptions) {
  const std::string help = app::help_text();
  for (const app::Option& option : app::options()) {
    const std::string line =
        std::string("\n  ") + (option.short_name ? std::string(option.short_name) + ", " : "") + option.name + " ";
    EXPECT_NE(help.find(line), std::string::npos) << option.name;
    EXPECT_EQ(help.find(line), help.rfind(line)) << option.name << " is told once";
  }
  // The man page names an option in bold (.B, .BI, .BR), a hyphen written "\-"; its examples quote other tools'
  // options (those lines begin with another word than an option), and "--option" is its word for any of them.
  std::string man_options;
  std::istringstream man(read_source("doc/rupotxt.1"));
  for (std::string line; std::getline(man, line);) {
    const std::size_t argument = line.find(' ');
    if (line.rfind(".B", 0) == 0 && line.compare(argument + 1, 2, "\\-") == 0) {
      man_options += std::regex_replace(line, std::regex(R"(\\-)"), "-") + "\n";
    }
  }
  std::set<std::string> in_man = option_names(man_options);
  in_man.erase("--option");
  EXPECT_EQ(in_man, table_names());
  const std::string readme = read_source("README.md");
  for (const app::Option& option : app::options()) {
    EXPECT_NE(readme.find(std::string("`") + option.name), std::string::npos) << option.name << " in the README";
  }
  const std::string completion = read_source("doc/rupotxt.bash-completion");
  const std::size_t words = completion.find("compgen -W \"--");
  ASSERT_NE(words, std::string::npos);
  EXPECT_EQ(option_names(completion.substr(words, completion.find('"', words + 12) - words)), table_names());
}

// Where the help and the man page say "with --export" (or "With"), the option goes with those faces: each face
// named is one the option's table entry takes.
TEST(CommandLine, TheHelpAndTheManPageSayTheFacesTheTableGives) {
  const auto check_faces = [](const app::Option& option, const std::string& text, const char* where) {
    const std::regex with("[Ww]ith ([^:]*):");
    for (auto at = std::sregex_iterator(text.begin(), text.end(), with); at != std::sregex_iterator(); ++at) {
      for (const std::string& face : option_names((*at)[1].str())) {
        const app::Option* named = app::find_option(face);
        ASSERT_NE(named, nullptr) << face;
        EXPECT_NE(named->faces & option.faces, 0u) << where << ": " << option.name << " is said to go with " << face;
      }
    }
  };
  const std::string man = read_source("doc/rupotxt.1");
  for (const app::Option& option : app::options()) {
    if (option.chooses != app::CommandLine::Action::convert_interactively) continue;
    check_faces(option, option.help, "--help");
    // The option's paragraph of the man page, from its name to the next paragraph, without its markup.
    const std::string opening = std::regex_replace(std::string(option.name), std::regex("-"), "\\\\-");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(man, found, std::regex("\n\\.B[IR]? [^\n]*" + opening + "(?![a-z\\\\])")))
        << option.name;
    const std::size_t start = static_cast<std::size_t>(found.position(0));
    std::string paragraph = man.substr(start, man.find("\n.TP", start + 1) - start);
    paragraph = std::regex_replace(paragraph, std::regex(R"(\\-)"), "-");
    paragraph = std::regex_replace(paragraph, std::regex("\n\\.B[IR]? |\"|\n"), " ");
    check_faces(option, paragraph.substr(paragraph.find(' ', 1)), "the man page");
  }
}

// The words a user reads first are the ones that fit: no help line is wider than a terminal's 80 columns, and the
// help and the man page tell every status the program ends with.
TEST(CommandLine, TheHelpFitsAndTellsEveryStatus) {
  const std::string help = app::help_text();
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  const std::string man = read_source("doc/rupotxt.1");
  const std::string statuses = man.substr(man.find(".SH EXIT STATUS"), man.find(".SH FILES") - man.find(".SH EXIT"));
  for (const int status : {0, 1, 2, 64, 65, 66, 71, 73, 74, 75, 141}) {
    EXPECT_NE(statuses.find("\n.B " + std::to_string(status) + "\n"), std::string::npos)
        << status << " in the man page";
  }
  // The help is of the command line's faces: the dialogue's own statuses (1, 2) are the man page's.
  for (const int status : {0, 64, 65, 66, 71, 73, 74, 75, 141}) {
    EXPECT_TRUE(std::regex_search(help, std::regex("[ \n(]" + std::to_string(status) + "[ \n][a-z(]"))) << status;
  }
  EXPECT_NE(help.find("- for standard input"), std::string::npos);
}

// README-Windows.txt is opened on Windows, in Notepad too: every line ends with CR LF.
TEST(CommandLine, TheWindowsReadmeEndsItsLinesWithCrLf) {
  const std::string readme = read_source("doc/README-Windows.txt");
  ASSERT_FALSE(readme.empty());
  for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "line end at byte " << at;
  }
  EXPECT_NE(readme.find("from the\r\ncurrent folder"), std::string::npos);
}

TEST(CommandLine, EachFaceTakesItsOptionsAndNamesAnother) {
  using Action = app::CommandLine::Action;
  struct Case {
    const char* line;
    Action action;
    const char* problem;
  };
  const Case cases[] = {
      {"--list --only 3 a.d88", Action::usage_error, "--only goes with --export, not with --list"},
      {"--list --encoding utf-8 a.d88", Action::usage_error,
       "--encoding goes with the dialogue, --export, --recover, --cat or --report, not with --list"},
      {"--json a.d88", Action::usage_error, "--json goes with --list, --export or --map, not with the dialogue"},
      {"--save-image x.img --table t a.d88", Action::usage_error, "--table goes with"},
      {"--cat --quiet a.d88 1", Action::usage_error, "--quiet goes with --export, not with --cat"},
      {"--list --export out a.d88", Action::usage_error, "--list and --export are two faces: choose one"},
      {"--export", Action::usage_error, "--export needs its value (--export DIR DISK...)"},
      {"--json=yes --list a.d88", Action::usage_error, "--json takes no value"},
      {"--frobnicate", Action::usage_error, "unknown option --frobnicate"},
      {"--list --json --merge a.d88 b.d88", Action::list_documents, ""},
      {"--export=out --salvage --only 3,5-7 --encoding=utf-8 a.d88", Action::export_documents, ""},
      {"--cat --salvage --newline lf a.d88 4", Action::cat_document, ""},
      {"--map --json --retries 2 gw", Action::map_damage, ""},
      {"--table t --encoding utf-8 -- -x.img", Action::convert_interactively, ""},
      {"--list -h", Action::show_help, ""},
      // The report is a face, and an option of the export.
      {"--report rep --merge --salvage a.d88 b.scp", Action::report_disks, ""},
      {"--report rep --export out a.d88", Action::export_documents, ""},
      {"--export out --report rep a.d88", Action::export_documents, ""},
      {"--report rep --list a.d88", Action::usage_error, "--report and --list are two faces: choose one"},
      {"--report rep --quiet a.d88", Action::usage_error, "--quiet goes with --export, not with --report"},
      {"--report rep", Action::usage_error, "--report needs a folder and at least one disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const app::CommandLine command = parse(c.line);
    EXPECT_EQ(command.action, c.action) << command.problem;
    EXPECT_EQ(command.problem.rfind(c.problem, 0), 0u) << command.problem;
  }
  for (const char* line : {"--report rep --export out a.d88", "--export out --report rep a.d88"}) {
    const app::CommandLine both = parse(line);
    EXPECT_EQ(both.export_directory, "out") << line;
    EXPECT_EQ(both.report_directory, "rep") << line;
    EXPECT_EQ(both.disks, std::vector<std::string>{"a.d88"}) << line;
  }
  const app::CommandLine exported = parse("--export=out --salvage --only 3,5-7 --encoding=utf-8 a.d88");
  EXPECT_EQ(exported.export_directory, "out");
  EXPECT_EQ(exported.only, (std::vector<int>{3, 5, 6, 7}));
  EXPECT_EQ(exported.encoding, batch::Encoding::utf8);
  EXPECT_EQ(exported.damage, layout::DamagePolicy::salvage);
  EXPECT_EQ(parse("--cat a.d88 4").cat_document, 4);
  // Rebuilding is on unless refused, and the refusal reaches the export's options.
  EXPECT_TRUE(exported.rebuild);
  EXPECT_TRUE(app::export_options(exported).rebuild);
  const app::CommandLine archive = parse("--export out --no-rebuild --merge a.scp b.scp");
  EXPECT_EQ(archive.action, app::CommandLine::Action::export_documents) << archive.problem;
  EXPECT_FALSE(archive.rebuild);
  EXPECT_FALSE(app::export_options(archive).rebuild);
  EXPECT_EQ(parse("-- -x.img").disks, (std::vector<std::string>{"-x.img"}));
}

// Where the shell leaves wildcards to the program: only the disks' are the program's to expand.
TEST(CommandLine, OnlyTheDisksPatternsAreExpanded) {
  // Stands in for the search of a folder and knows two patterns; anything else matches nothing.
  // The result therefore does not depend on the files present where the test runs.
  const auto matches = [](const std::string& pattern) {
    if (pattern == "*.d88") return std::vector<std::string>{"a.d88", "b.d88"};
    if (pattern == "box\\?.imd") return std::vector<std::string>{"box\\1.imd"};
    return std::vector<std::string>{};
  };
  // Position decides, not the look of a word. "*.d88" would match two disks, yet it stays as typed
  // when it is the value of --name, --only or --export, or the program's own name. In the --export
  // case the same pattern stands twice and only the second is expanded. After "--", "--name" no
  // longer takes a value, so the pattern behind it is a disk again. A pattern without a match must
  // stay in the list and not vanish.
  const struct {
    const char* what;
    std::vector<std::string> arguments, expanded;
  } cases[] = {
      {"disks",
       {"rupotxt", "--export", "out", "*.d88", "box\\?.imd"},
       {"rupotxt", "--export", "out", "a.d88", "b.d88", "box\\1.imd"}},
      {"an option's value, after it or after =",
       {"rupotxt", "--name", "*.d88", "--only=*.d88", "x.img"},
       {"rupotxt", "--name", "*.d88", "--only=*.d88", "x.img"}},
      {"the value of the face's option",
       {"rupotxt", "--export", "*.d88", "*.d88"},
       {"rupotxt", "--export", "*.d88", "a.d88", "b.d88"}},
      {"a pattern that matches nothing, to be said", {"rupotxt", "--list", "*.xyz"}, {"rupotxt", "--list", "*.xyz"}},
      {"after --, an option's name is a disk",
       {"rupotxt", "--list", "--", "--name", "*.d88"},
       {"rupotxt", "--list", "--", "--name", "a.d88", "b.d88"}},
      {"the program's own name", {"*.d88", "--list"}, {"*.d88", "--list"}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::with_disk_patterns_expanded(c.arguments, matches), c.expanded) << c.what;
}

}  // namespace
