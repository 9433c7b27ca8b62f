// One export or report folder, many runs: runs at once, a run cut short and run again, and an index that a run
// cannot read or that someone else wrote. What is checked are the invariants that hold whatever the interleaving:
// no floppy's files in another's folder, no row lost, no page copied.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "tests/e2e/e2e_support.h"
#include "tests/support/report_fixture.h"

namespace e2e {
namespace {

// A floppy of its own: one document whose lines name the floppy.
fixture::Floppy floppy_named(const std::string& what) {
  fixture::Floppy floppy;
  floppy.set_entry(1, "MEMO", report_fixture::first_start);
  floppy.write_document(report_fixture::first_start, report_fixture::lines_of(what, 40));
  return floppy;
}

// The files of a folder and the folders in it, by their paths in it, with their bytes; the records aside.
std::map<std::string, std::string> files_under(const Workspace& workspace, const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!workspace.exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(workspace.path(folder))) {
    if (!entry.is_regular_file() || entry.path().filename() == "rupotxt.json") continue;
    const std::string inside = std::filesystem::relative(entry.path(), workspace.path(folder)).string();
    files[inside] = workspace.read(folder + "/" + inside);
  }
  return files;
}

// The files of each disk folder of an export folder, by folder.
std::map<std::string, std::map<std::string, std::string>> folders_of(const Workspace& workspace,
                                                                     const std::string& folder) {
  std::map<std::string, std::map<std::string, std::string>> folders;
  for (const auto& [path, bytes] : files_under(workspace, folder)) {
    const std::size_t slash = path.find('/');
    folders[path.substr(0, slash)][path.substr(slash + 1)] = bytes;
  }
  return folders;
}

// The pages of a report folder, without the index's own.
std::set<std::string> pages_of(const Workspace& workspace, const std::string& folder) {
  std::set<std::string> pages;
  for (const auto& [name, bytes] : files_under(workspace, folder)) {
    if (name.size() > 5 && name.substr(name.size() - 5) == ".html" && name != "index.html")
      pages.insert(name.substr(0, name.size() - 5));
  }
  return pages;
}

// The pages the index's rows name, in their order.
std::vector<std::string> rows_of(const Workspace& workspace, const std::string& folder) {
  std::vector<std::string> rows;
  const std::string index = workspace.exists(folder + "/index.json") ? workspace.read(folder + "/index.json") : "";
  const std::string member = "\"page\": \"";
  for (std::size_t at = index.find(member); at != std::string::npos; at = index.find(member, at + 1)) {
    const std::size_t start = at + member.size();
    rows.push_back(index.substr(start, index.find('"', start) - start));
  }
  return rows;
}

// Two runs of the program at once in the workspace: both started before either is waited for.
std::pair<testing_support::ProgramRun, testing_support::ProgramRun> at_once(const Workspace& workspace,
                                                                            const std::vector<std::string>& first,
                                                                            const std::vector<std::string>& second) {
  testing_support::ProgramRun one, two;
  std::thread other([&] { two = workspace.run(second, ""); });
  one = workspace.run(first, "");
  other.join();
  return {one, two};
}

constexpr int trials = 6;

TEST(SharedFolder, TwoReportsAtOnceLoseNoRowAndCopyNoPage) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::vector<std::string> first = {"--report", "rep"}, second = {"--report", "rep"};
  std::set<std::string> expected;
  for (int disk = 1; disk <= 40; ++disk) {
    for (const char* run : {"a", "b"}) {
      const std::string name = std::string(run) + std::to_string(disk);
      workspace.put(name + ".img", floppy_named(name).raw());
      (run[0] == 'a' ? first : second).push_back(name + ".img");
      expected.insert(name);
    }
  }
  for (int trial = 1; trial <= trials / 2; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::filesystem::remove_all(workspace.path("rep"));
    const auto [one, two] = at_once(workspace, first, second);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(pages_of(workspace, "rep"), expected);
    const std::vector<std::string> rows = rows_of(workspace, "rep");
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()), expected);
    EXPECT_EQ(rows.size(), expected.size());
  }
}

// Floppies of one file name, or one source twice, exported into one folder at once: each disk folder holds the
// files of one floppy alone, all of them, and no file is there twice.
TEST(SharedFolder, ExportsAtOnceNeverMixFloppiesNorCopyFiles) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::filesystem::create_directories(workspace.path("x"));
  std::filesystem::create_directories(workspace.path("y"));
  constexpr int disks = 12;
  std::vector<std::string> from_x = {"--export", "out"}, from_y = {"--export", "out"};
  for (int disk = 1; disk <= disks; ++disk) {
    const std::string name = "disk" + std::to_string(disk) + ".img";
    workspace.put("x/" + name, floppy_named("第一" + std::to_string(disk)).raw());
    workspace.put("y/" + name, floppy_named("第二" + std::to_string(disk)).raw());
    from_x.push_back("x/" + name);
    from_y.push_back("y/" + name);
  }
  // Each floppy's files as an export of it alone makes them.
  std::vector<std::map<std::string, std::string>> of_x, of_y;
  for (const auto& [reference, files] : {std::pair{"ref-x", &of_x}, std::pair{"ref-y", &of_y}}) {
    std::vector<std::string> arguments = reference == std::string("ref-x") ? from_x : from_y;
    arguments[1] = reference;
    const auto run = workspace.run(arguments, "");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& [folder, in_folder] : folders_of(workspace, reference)) files->push_back(in_folder);
  }
  ASSERT_EQ(of_x.size(), static_cast<std::size_t>(disks));
  struct Case {
    const char* what;
    const std::vector<std::string>& second;
    std::vector<std::map<std::string, std::string>> folders;  // in any order
  };
  std::vector<std::map<std::string, std::string>> both = of_x;
  both.insert(both.end(), of_y.begin(), of_y.end());
  const Case cases[] = {
      {"floppies of one name", from_y, both},
      {"one source twice", from_x, of_x},
  };
  for (const Case& c : cases) {
    for (int trial = 1; trial <= trials; ++trial) {
      SCOPED_TRACE(std::string(c.what) + ", trial " + std::to_string(trial));
      std::filesystem::remove_all(workspace.path("out"));
      const auto [one, two] = at_once(workspace, from_x, c.second);
      EXPECT_EQ(one.status, 0) << one.err;
      EXPECT_EQ(two.status, 0) << two.err;
      std::vector<std::map<std::string, std::string>> found;
      for (const auto& [folder, files] : folders_of(workspace, "out")) found.push_back(files);
      std::sort(found.begin(), found.end());
      std::vector<std::map<std::string, std::string>> expected = c.folders;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(found, expected);
    }
  }
}

// A report killed after its first pages leaves an index of the pages that are there; run again, it replaces
// each page of the same source, and the folder holds one page a disk and no hidden file.
TEST(SharedFolder, AReportCutShortAndRunAgainCopiesNoPage) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::vector<std::string> arguments = {"--report", "rep"};
  std::set<std::string> expected;
  for (int disk = 1; disk <= 16; ++disk) {
    const std::string name = "box" + std::to_string(disk);
    workspace.put(name + ".img", floppy_named(name).raw());
    arguments.push_back(name + ".img");
    expected.insert(name);
  }
  for (const int signal_number : {SIGKILL, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    std::filesystem::remove_all(workspace.path("rep"));
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(workspace.dir.path().c_str()) != 0 || dup2(said[1], 2) < 0) _exit(127);
      close(said[0]);
      std::vector<char*> argv = {const_cast<char*>(RUPOTXT_PROGRAM)};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(RUPOTXT_PROGRAM, argv.data());
      _exit(127);
    }
    close(said[1]);
    // Killed once it has said its third page: the program's own lines, not the clock, say where it is.
    std::string err;
    char chunk[4096];
    int pages_said = 0;
    while (pages_said < 3) {
      const ssize_t got = read(said[0], chunk, sizeof chunk);
      if (got <= 0) break;
      err.append(chunk, static_cast<std::size_t>(got));
      pages_said = 0;
      for (std::size_t at = err.find(" -> rep/"); at != std::string::npos; at = err.find(" -> rep/", at + 1))
        ++pages_said;
    }
    kill(child, signal_number);
    close(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GE(pages_said, 3) << err;
    // Every page there has its row: a run again knows each one for this source's.
    const std::set<std::string> pages = pages_of(workspace, "rep");
    const std::vector<std::string> rows = rows_of(workspace, "rep");
    for (const std::string& page : pages)
      EXPECT_NE(std::find(rows.begin(), rows.end(), page), rows.end()) << page << " has no row";
    EXPECT_LT(pages.size(), expected.size());

    const auto again = workspace.run(arguments, "");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(pages_of(workspace, "rep"), expected);
    EXPECT_EQ(rows_of(workspace, "rep").size(), expected.size());
    EXPECT_NE(again.err.find("report of 16 disks"), std::string::npos) << again.err;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.path("rep")))
      EXPECT_NE(entry.path().filename().string().rfind(".rupotxt", 0), 0u) << "left behind: " << entry.path();
  }
}

// Rows that someone else wrote into the index lead nowhere but to the report's own pages, and say nothing to the
// terminal but text; an index that does not read is kept under another name, said, and the status is not 0, while
// the disk's page is written all the same.
TEST(ReportIndex, APlantedOrBrokenIndexIsNeitherFollowedNorLost) {
  const std::string planted_rows =
      R"({"version": 1, "disks": [
 {"page": "javascript:alert(document.domain)//", "source": "a", "identity": "a", "state": "whole"},
 {"page": "https://evil.example/x", "source": "b", "identity": "b", "state": "whole"},
 {"page": "../../../../etc/passwd#", "source": "c", "identity": "c", "state": "whole"},
 {"page": "gone", "source": "d", "identity": "d", "state": "whole"},
 {"page": "ghost", "source": "ghost.img", "identity": "e", "state": "damaged",
  "notice": "ghost: \u001b]0;owned\u0007\u001b[2J\u009b2J fell"}]})";
  struct Case {
    const char* what;
    std::string index;
    int status;
    std::string said;             // on standard error
    std::set<std::string> pages;  // linked from the index
  };
  const std::string kept_aside =
      "rupotxt: rep/index.json does not read as an index: kept as "
      "rep/index-unreadable.json; the index begins again with the disks of this run\n";
  const Case cases[] = {
      {"rows planted to lead elsewhere", planted_rows, 0, "rupotxt: ghost: ", {"ghost", "disk"}},
      {"not JSON", "{\"version\": 1, \"disks\": [", 73, kept_aside, {"disk"}},
      {"ten megabytes of [", std::string(10 << 20, '['), 73, kept_aside, {"disk"}},
      {"another version", R"({"version": 9, "disks": []})", 73, kept_aside, {"disk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace workspace;
    workspace.put("MOJITAB.FIL", std::string());
    workspace.put("disk.img", floppy_named("disk").raw());
    std::filesystem::create_directories(workspace.path("rep"));
    workspace.put("rep/index.json", c.index);
    workspace.put("rep/ghost.html", std::string("a page of an earlier run"));
    const auto run = workspace.run({"--report", "rep", "disk.img"}, "");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find_first_of("\x1b\x07"), std::string::npos);
    EXPECT_EQ(run.err.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(workspace.exists("rep/index-unreadable.json"), c.status != 0);
    if (c.status != 0) {
      EXPECT_EQ(workspace.read("rep/index-unreadable.json"), c.index);
    }
    EXPECT_TRUE(workspace.exists("rep/disk.html"));
    // The index links its own pages, which are there, and nothing else.
    const std::string index = workspace.read("rep/index.html");
    std::set<std::string> linked;
    const std::string href = "href=\"";
    for (std::size_t at = index.find(href); at != std::string::npos; at = index.find(href, at + 1)) {
      const std::size_t start = at + href.size();
      const std::string target = index.substr(start, index.find('"', start) - start);
      ASSERT_GT(target.size(), 5u) << target;
      ASSERT_EQ(target.substr(target.size() - 5), ".html") << target;
      linked.insert(target.substr(0, target.size() - 5));
    }
    EXPECT_EQ(linked, c.pages);
    for (const char* planted : {"javascript", "evil.example", "passwd", "gone"})
      EXPECT_EQ(index.find(planted), std::string::npos) << planted;
  }
}

// A disk whose file name is not UTF-8 has one page, of a valid UTF-8 name, however often it is reported.
TEST(ReportIndex, ADiskNameThatIsNotUtf8HasOnePageRunAfterRun) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put(
      "\xff\xfe"
      "A.img",
      floppy_named("disk").raw());
  for (int run_number = 1; run_number <= 3; ++run_number) {
    SCOPED_TRACE(run_number);
    const auto run = workspace.run({"--report", "rep",
                                    "\xff\xfe"
                                    "A.img"},
                                   "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(": whole -> rep/\uFFFD\uFFFDA.html\n"), std::string::npos) << run.err;
    EXPECT_EQ(pages_of(workspace, "rep"), std::set<std::string>{"\uFFFD\uFFFDA"});
    EXPECT_EQ(rows_of(workspace, "rep"), std::vector<std::string>{"\uFFFD\uFFFDA"});
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A disk named by mistake leaves the index, and its page the folder; a name that no row has takes nothing out.
TEST(ReportIndex, ReportForgetTakesARowAndItsPageOut) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("keep.img", floppy_named("keep").raw());
  workspace.put("typo.img", floppy_named("typo").raw());
  ASSERT_EQ(workspace.run({"--report", "rep", "keep.img", "typo.img"}, "").status, 0);
  workspace.put("rep/mine.html", std::string("mine"));
  struct Case {
    const char* forget;
    int status;
    std::string said;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"typo",
       0,
       "rupotxt: rep/typo.html: taken out of the index, and removed\nreport of 1 disk: rep/index.html\n",
       {"keep"}},
      {"typo",
       66,
       "rupotxt: rep/index.json has no disk of the page typo.html: nothing is taken out\n"
       "report of 1 disk: rep/index.html\n",
       {"keep"}},
      {"mine", 66, "rupotxt: rep/index.json has no disk of the page mine.html: nothing is taken out\n", {"keep"}},
      {"../keep", 66, "rupotxt: rep/index.json has no disk of the page ../keep.html: nothing is taken out\n", {"keep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forget);
    const auto run = workspace.run({"--report", "rep", "--report-forget", c.forget}, "");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.substr(0, c.said.size()), c.said);
    EXPECT_EQ(rows_of(workspace, "rep"), c.rows);
    EXPECT_FALSE(workspace.exists("rep/typo.html"));
    EXPECT_EQ(workspace.read("rep/mine.html"), "mine");
    EXPECT_TRUE(workspace.exists("rep/keep.html"));
  }
  EXPECT_EQ(workspace.read("rep/index.html").find("typo"), std::string::npos);
}

}  // namespace
}  // namespace e2e
