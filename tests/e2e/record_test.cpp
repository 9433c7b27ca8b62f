// The record of a disk folder (rupotxt.json) after several exports of one source, and what the record costs.

#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

using nlohmann::json;

// A floppy of two documents, the second with a sector of bad CRC whose bytes were kept: --salvage converts it as
// read, the other policies mark it.
fixture::Floppy two_document_floppy() {
  fixture::Floppy floppy = floppy_of(
      {{1, shift_jis("日記"), 0x0003, pairs_of("今日は晴れ。\n")}, {2, "CUT", 0x0006, lines_of("長い文書\n", 100)}});
  floppy.set_status(0, 12, 0xB0);  // the second sector of document 2
  return floppy;
}

// The SHA-256 of a file of the workspace, as coreutils computes it.
std::string sha256_of_file(const Workspace& workspace, const std::string& name) {
  const auto run = testing_support::run_program("/usr/bin/sha256sum", {name}, "", workspace.dir.path().string());
  return run.out.substr(0, 64);
}

std::set<std::string> keys_of(const json& object) {
  std::set<std::string> keys;
  for (const auto& member : object.items()) keys.insert(member.key());
  return keys;
}

// Three exports of one floppy into one folder, each with other options: the record lists every file of them all,
// each with the options, encoding and run that made it and the SHA-256 of its bytes; the same export again
// changes nothing.
TEST(ExportRecord, ListsEveryFileThatTheExportsOfItsSourcePutInTheFolder) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("box.d88", two_document_floppy().d88());
  struct Export {
    std::vector<std::string> options;
    std::vector<std::string> made;  // the files it adds to the folder
  };
  const Export exports[] = {
      {{}, {"日記.TXT", "CUT.TXT"}},
      {{"--encoding", "utf-8"}, {"日記~2.TXT", "CUT~2.TXT"}},
      {{"--only", "2", "--salvage"}, {"CUT~3.TXT"}},
  };
  for (const Export& each : exports) {
    std::vector<std::string> arguments = {"--export", "out"};
    arguments.insert(arguments.end(), each.options.begin(), each.options.end());
    arguments.push_back("box.d88");
    const auto run = workspace.run(arguments, "");
    ASSERT_EQ(run.status, 65) << run.err;  // document 2 is damaged in each
    for (const std::string& file : each.made) ASSERT_TRUE(workspace.exists("out/box/" + file)) << file << run.err;
  }

  const std::string text = workspace.read("out/box/rupotxt.json");
  const json record = json::parse(text);
  EXPECT_EQ(keys_of(record), (std::set<std::string>{"record_version", "program", "identity", "source", "options",
                                                    "documents", "files", "runs", "date"}));
  EXPECT_EQ(record["record_version"], 1);
  // What the last export did, as every record said it.
  EXPECT_EQ(record["options"]["damage"], "salvage");
  ASSERT_EQ(record["documents"].size(), 1u);
  EXPECT_EQ(record["documents"][0]["file"], "CUT~3.TXT");

  struct Listed {
    const char* file;
    int number;
    const char* encoding;
    const char* damage;
    int run;
  };
  const Listed listed[] = {
      {"日記.TXT", 1, "shift_jis", "mark", 1},     {"CUT.TXT", 2, "shift_jis", "mark", 1},
      {"日記~2.TXT", 1, "utf-8", "mark", 2},       {"CUT~2.TXT", 2, "utf-8", "mark", 2},
      {"CUT~3.TXT", 2, "shift_jis", "salvage", 3},
  };
  const json& files = record["files"];
  ASSERT_EQ(files.size(), std::size(listed)) << text;
  for (std::size_t i = 0; i < std::size(listed); ++i) {
    SCOPED_TRACE(listed[i].file);
    const json& file = files[i];
    EXPECT_EQ(keys_of(file), (std::set<std::string>{"file", "number", "name", "name_bytes", "bytes", "lines", "sha256",
                                                    "encoding", "run", "options"}));
    EXPECT_EQ(file["file"], listed[i].file);
    EXPECT_EQ(file["number"], listed[i].number);
    EXPECT_EQ(file["encoding"], listed[i].encoding);
    EXPECT_EQ(file["options"]["encoding"], listed[i].encoding);
    EXPECT_EQ(file["options"]["damage"], listed[i].damage);
    EXPECT_EQ(file["run"], listed[i].run);
    const std::string path = "out/box/" + std::string(listed[i].file);
    EXPECT_EQ(file["sha256"], sha256_of_file(workspace, path));
    EXPECT_EQ(file["bytes"], workspace.read(path).size());
  }
  const json& runs = record["runs"];
  ASSERT_EQ(runs.size(), 3u) << text;
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(runs[run]["run"], run + 1);
    EXPECT_EQ(runs[run].contains("only"), run == 2);
  }
  EXPECT_EQ(runs[1]["options"]["encoding"], "utf-8");
  EXPECT_EQ(runs[2]["only"], json::array({2}));

  // The first export again makes no file: every entry stays, and an export more changes nothing.
  ASSERT_EQ(workspace.run({"--export", "out", "box.d88"}, "").status, 65);
  const json again = json::parse(workspace.read("out/box/rupotxt.json"));
  EXPECT_EQ(again["files"], record["files"]);
  EXPECT_EQ(again["runs"], record["runs"]);
  EXPECT_EQ(again["documents"].size(), 2u);
  const std::string before = workspace.read("out/box/rupotxt.json");
  const auto last = workspace.run({"--export", "out", "--json", "box.d88"}, "");
  EXPECT_EQ(last.status, 65);
  EXPECT_EQ(workspace.read("out/box/rupotxt.json"), before);
  // --json gives the record as the folder has it.
  EXPECT_EQ(json::parse(last.out)["records"][0], json::parse(before));
}

// A record of a release that listed only its documents: they stay listed, as the first run's, with the SHA-256 of
// the files that are still there.
TEST(ExportRecord, AnEarlierReleasesRecordKeepsItsFiles) {
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  workspace.put("box.d88", two_document_floppy().d88());
  ASSERT_EQ(workspace.run({"--export", "out", "box.d88"}, "").status, 65);
  // The record as the earlier release wrote it: no list of files, no runs.
  std::string earlier = workspace.read("out/box/rupotxt.json");
  const std::size_t files = earlier.find(", \"files\": ");
  const std::size_t date = earlier.rfind(", \"date\": ");
  ASSERT_LT(files, date);
  workspace.put("out/box/rupotxt.json", earlier.erase(files, date - files));
  ASSERT_EQ(workspace.run({"--export", "out", "--encoding", "utf-8", "box.d88"}, "").status, 65);
  const json record = json::parse(workspace.read("out/box/rupotxt.json"));
  ASSERT_EQ(record["files"].size(), 4u) << record.dump(1);
  EXPECT_EQ(record["files"][0]["file"], "日記.TXT");
  EXPECT_EQ(record["files"][0]["run"], 1);
  EXPECT_EQ(record["files"][0]["sha256"], sha256_of_file(workspace, "out/box/日記.TXT"));
  EXPECT_EQ(record["files"][3]["file"], "CUT~2.TXT");
  EXPECT_EQ(record["files"][3]["run"], 2);
  EXPECT_EQ(record["runs"].size(), 2u);
}

// Records that this program does not read as its own are never taken for a list of files: the files named in
// them are not read, and the export still makes its own files and record.
TEST(ExportRecord, ARecordItCannotReadListsOnlyThisExport) {
  const std::string options = R"({"encoding": "shift_jis", "newline": "crlf", "table": {"path": "MOJITAB.FIL",
    "sha256": null}, "damage": "mark", "rebuild": true})";
  struct Case {
    const char* what;
    std::string documents;  // of a record of an earlier release
  };
  const Case cases[] = {
      {"nested deep", std::string(10000, '[') + std::string(10000, ']')},
      {"a file of another folder",
       R"([{"number": 1, "name": "x", "name_bytes": "78", "file": "../../secret", "bytes": 1, "lines": 1}])"},
      {"a count past a floppy's", R"([{"number": 1, "name": "x", "name_bytes": "78", "file": "a", "bytes": )"
                                  R"(99999999999999999999, "lines": 1}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace workspace;
    workspace.put("MOJITAB.FIL", std::string());
    workspace.put("secret", std::string("not the export's"));
    workspace.put("box.d88", two_document_floppy().d88());
    ASSERT_EQ(workspace.run({"--export", "out", "box.d88"}, "").status, 65);
    const json first = json::parse(workspace.read("out/box/rupotxt.json"));
    workspace.put("out/box/rupotxt.json", "{\"record_version\": 1, \"program\": \"rupotxt\", \"identity\": " +
                                              first["identity"].dump() + ", \"options\": " + options +
                                              ", \"documents\": " + c.documents + ", \"date\": \"2020-01-01\"}\n");
    const auto run = workspace.run({"--export", "out", "--encoding", "utf-8", "box.d88"}, "");
    EXPECT_EQ(run.status, 65) << run.err;
    const json record = json::parse(workspace.read("out/box/rupotxt.json"));
    std::vector<std::string> files;
    for (const json& file : record["files"]) {
      files.push_back(file["file"]);
      EXPECT_NE(file["sha256"], sha256_of_file(workspace, "secret"));
    }
    EXPECT_EQ(files, (std::vector<std::string>{"日記~2.TXT", "CUT~2.TXT"}));
  }
}

// Each disk's record is written as the disk ends and then let go: a box of a thousand floppies of 21 documents
// takes no more memory than one of twenty, to within less than a record of each disk (about 5 KB).
TEST(ExportRecord, ABoxOfManyDisksTakesNoMoreMemoryThanAFew) {
  fixture::Floppy floppy(8);
  for (int document = 1; document <= 21; ++document) {
    const auto start = static_cast<std::uint16_t>(3 + 3 * (document - 1));
    floppy.set_entry(document, "DOC" + std::to_string(document), start);
    floppy.write_document(start, pairs_of("document " + std::to_string(document) + "\n"));
  }
  Workspace workspace;
  workspace.put("MOJITAB.FIL", std::string());
  std::filesystem::create_directories(workspace.path("box"));
  const fixture::Bytes image = floppy.d88();
  for (int disk = 0; disk < 1000; ++disk) workspace.put("box/" + std::to_string(disk) + ".d88", image);
  const auto export_of = [](int disks, const char* folder) {
    std::vector<std::string> arguments = {"--export", folder, "--json"};
    for (int disk = 0; disk < disks; ++disk) arguments.push_back("box/" + std::to_string(disk) + ".d88");
    return arguments;
  };
  const long few = peak_kilobytes(workspace, export_of(20, "few"));
  const long many = peak_kilobytes(workspace, export_of(1000, "many"));
  ASSERT_GT(few, 0);
  ASSERT_GT(many, 0);
  ASSERT_TRUE(workspace.exists("many/999/DOC21.TXT"));
  // Held to the end, the records would be 980 x 4 KB and more; the names of the disks' folders stay (a few KB).
  EXPECT_LT(many - few, 980) << few << " KB for 20 disks, " << many << " KB for 1000";
}

}  // namespace
}  // namespace e2e
