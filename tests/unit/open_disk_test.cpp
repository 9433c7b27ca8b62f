// What a name given as a disk is, decided once for every host: the dispatcher on a host of paths held in memory.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/open_disk.h"
#include "platform/work_lane.h"
#include "tools/floppy_builder.h"

namespace {

using Kind = images::DiskHost::Kind;

// Paths by their kinds and bytes; it notes what the dispatcher asked of it.
class FakeDiskHost final : public images::DiskHost {
 public:
  // Kinds and bytes are set apart from each other: a path not listed here is missing to kind_of,
  // yet read_file still gives its bytes if files has them. The "-" row of the first test relies on
  // that.
  std::map<std::string, Kind> kinds;
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Only read_file, folder_files and open_drive write here, so a test that compares this list says
  // nothing about calls of kind_of, regular_file or the other questions.
  std::vector<std::string> asked;  // "read NAME", "folder NAME", "drive NAME"

  Kind kind_of(const std::string& path) override {
    const auto found = kinds.find(path);
    return found == kinds.end() ? Kind::missing : found->second;
  }
  bool names_anything(const std::string& path) override { return kind_of(path) != Kind::missing; }
  // The request is noted before the lookup, so a failed read is logged too: "lost.d88" expects
  // "read lost.d88". A file larger than most_bytes fails with the same reason as one that is
  // absent, and bytes is left as it was.
  bool read_file(const std::string& path, std::size_t most_bytes, std::vector<std::uint8_t>& bytes,
                 std::string& reason) override {
    asked.push_back("read " + path);
    const auto found = files.find(path);
    if (found == files.end() || found->second.size() > most_bytes) {
      reason = "No such file or directory";
      return false;
    }
    bytes = found->second;
    return true;
  }
  // Needs both the kind file and an entry in files; with either one lacking it returns false and
  // leaves size unset.
  bool regular_file(const std::string& path, std::uint64_t& size) override {
    const auto found = files.find(path);
    if (kind_of(path) != Kind::file || found == files.end()) return false;
    size = found->second.size();
    return true;
  }
  // The list is empty for every folder, so a name that leads to a folder cannot open here; the
  // tests learn from the log which folder was asked for.
  std::vector<images::FolderFile> folder_files(const std::string& folder) override {
    asked.push_back("folder " + folder);
    return {};
  }
  std::string folder_of(const std::string& path) override {
    // "stream/track00.0.raw" gives "stream", and a bare "track00.0.raw" gives ".", which is why
    // the tables expect "folder ." for it.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
  }
  // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole name is kept. For
  // "box/disk.d88" the slash is at 3 and the name starts at 4. name_start relies on the same wrap.
  std::string name_of(const std::string& path) override { return path.substr(path.rfind('/') + 1); }
  std::size_t name_start(const std::string& path) const override { return path.rfind('/') + 1; }
  // A made-up sum that depends on the length alone, so a test can recognise that the sum in a
  // disk's provenance came from the host.
  std::string sha256(const std::uint8_t*, std::size_t length) override { return "sum of " + std::to_string(length); }
  std::unique_ptr<images::FloppyUnit> open_drive(const std::string& path, std::string& reason) override {
    asked.push_back("drive " + path);
    reason = "no disk in the drive";
    return nullptr;
  }
  std::unique_ptr<images::FloppyUnit> own_drive(int) override { return nullptr; }
  const char* serial_line_noun() const override { return "a serial device"; }
};

// A system without a board plugged in, whose files are the fake host's.
class NoBoards final : public boards::BoardSystem {
 public:
  // Keeps a reference, so the host must outlive every system made from it.
  explicit NoBoards(FakeDiskHost& host) : host_(host) {}
  std::vector<std::string> plugged_in_boards() override { return {}; }
  std::unique_ptr<platform::SerialLink> open_line(const std::string&, std::string& reason) override {
    reason = "no line";
    return nullptr;
  }
  std::string board_example() const override { return "gw:/dev/ttyACM0"; }
  // Answers from the same kinds as the host, so a file named "gw" exists for the board side as
  // well.
  bool exists(const std::string& path) override { return host_.kind_of(path) != Kind::missing; }
  bool read_file(const std::string&, std::size_t, std::vector<std::uint8_t>&) override { return false; }
  std::unique_ptr<platform::Folder> open_folder(const std::string&, int& error) override {
    error = 2;
    return nullptr;
  }
  std::size_t name_start(const std::string&) const override { return 0; }
  std::string sha256(const std::vector<std::uint8_t>&) override { return ""; }
  std::string local_time(const char*) override { return "20270101-000000"; }
  bool report_on_terminal() override { return false; }
  void terminal_size(int&, int&) override {}
  void report(const std::string&) override {}
  std::string shown(const std::string& line) override { return line; }
  void hold_stops() override {}
  void release_stops() override {}

 private:
  FakeDiskHost& host_;
};

struct Opened {
  bool unit = false;
  std::string reason;
  std::vector<std::string> asked;
};

// Opens one name and keeps only whether a unit came back; the unit itself is gone on return. The
// log is copied whole and is never cleared, so each case needs a fresh host.
Opened open_named(FakeDiskHost& host, const std::string& name) {
  app::DiskNameOpener opener(host, [&host] { return std::make_unique<NoBoards>(host); });
  Opened opened;
  std::string note;
  opened.unit = opener.open(name, opened.reason, note) != nullptr;
  opened.asked = host.asked;
  return opened;
}

std::vector<std::uint8_t> d88_image() {
  const fixture::Bytes bytes = fixture::Floppy().d88();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(OpenDisk, EachKindOfNameGoesWhereItIsRead) {
  struct Case {
    const char* name;
    Kind kind;
    bool has_bytes;
    bool opens;
    std::vector<std::string> asked;  // of the host, in order
    const char* reason_part;         // "" where the disk opens
  };
  std::vector<Case> cases;
  cases.push_back({"disk.d88", Kind::file, true, true, {"read disk.d88"}, ""});
  cases.push_back({"-", Kind::missing, true, true, {"read -"}, ""});
  cases.push_back({"/dev/fd0", Kind::drive, false, false, {"drive /dev/fd0"}, "no disk in the drive"});
  // The expected reason joins the host's serial_line_noun with the system's board_example, and no
  // read, folder or drive request may come before it.
  cases.push_back({"/dev/ttyACM0",
                   Kind::serial_line,
                   false,
                   false,
                   {},
                   "a serial device: a flux board on it is named gw:/dev/ttyACM0"});
  cases.push_back({"stream", Kind::folder, false, false, {"folder stream"}, ""});
  // One track's file stands for its whole folder: the folder is listed, and the file named is not
  // read by itself.
  cases.push_back({"stream/track00.0.raw", Kind::file, false, false, {"folder stream"}, ""});
  cases.push_back({"track00.0.raw", Kind::file, false, false, {"folder ."}, ""});
  cases.push_back({"lost.d88", Kind::missing, false, false, {"read lost.d88"}, "No such file or directory"});
  // A board is a board only when no file goes by its name; the host's paths are not asked for one.
  cases.push_back({"gw", Kind::missing, false, false, {}, ""});
  cases.push_back({"gw:/dev/ttyACM0", Kind::missing, false, false, {}, ""});
  // The same name as two rows above, now with a file behind it: the file wins and is read as an
  // image.
  cases.push_back({"gw", Kind::file, true, true, {"read gw"}, ""});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeDiskHost host;
    if (test.kind != Kind::missing) host.kinds[test.name] = test.kind;
    if (test.has_bytes) host.files[test.name] = d88_image();
    const Opened opened = open_named(host, test.name);
    EXPECT_EQ(opened.unit, test.opens) << opened.reason;
    EXPECT_EQ(opened.asked, test.asked);
    EXPECT_NE(opened.reason.find(test.reason_part), std::string::npos) << opened.reason;
    // The table's part pins the wording only for some rows; this asks that every refusal give some
    // reason.
    if (!test.opens) {
      EXPECT_FALSE(opened.reason.empty());
    }
  }
}

TEST(OpenDisk, AFileOpensWithItsPathAndTheHostsSum) {
  FakeDiskHost host;
  host.kinds["box/disk.d88"] = Kind::file;
  host.files["box/disk.d88"] = d88_image();
  app::DiskNameOpener opener(host, [&host] { return std::make_unique<NoBoards>(host); });
  std::string reason;
  std::string note;
  const auto unit = opener.open("box/disk.d88", reason, note);
  ASSERT_NE(unit, nullptr) << reason;
  const images::SourceFile source = unit->provenance().source;
  EXPECT_EQ(source.path, "box/disk.d88");
  EXPECT_EQ(source.size, d88_image().size());
  // The size runs through the fake's sum, so this holds only if the host was given the full length
  // of the image.
  EXPECT_EQ(source.sha256, "sum of " + std::to_string(d88_image().size()));
  EXPECT_EQ(source.format, "D88");
}

// Calls open_ahead and then open on one opener and compares the log of both together. An image
// must show a single read, made by one call and used by the other; a folder or a track's file must
// show a single listing and no read.
TEST(OpenDisk, OnlyAnImageFileIsReadAheadAndThenNotReadAgain) {
  struct Case {
    const char* name;
    Kind kind;
    std::vector<std::string> asked;  // of the host, by the read ahead and the opening after it
  };
  std::vector<Case> cases;
  cases.push_back({"disk.d88", Kind::file, {"read disk.d88"}});
  cases.push_back({"-", Kind::file, {"read -"}});
  cases.push_back({"stream", Kind::folder, {"folder stream"}});
  cases.push_back({"track00.0.raw", Kind::file, {"folder ."}});
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeDiskHost host;
    host.kinds[test.name] = test.kind;
    // The track's file has bytes here, unlike in the first test, so reading it ahead would succeed
    // and show up in the log as "read track00.0.raw".
    if (test.kind == Kind::file) host.files[test.name] = d88_image();
    // Declared before the opener, which holds its address, so that it is destroyed after it.
    platform::SameThreadLane lane;
    app::DiskNameOpener opener(
        host, [&host] { return std::make_unique<NoBoards>(host); }, &lane);
    opener.open_ahead(test.name);
    std::string reason;
    std::string note;
    // The result is not checked, since the folder rows cannot open on this host; what counts is
    // the log.
    opener.open(test.name, reason, note);
    EXPECT_EQ(host.asked, test.asked);
  }
}

}  // namespace
