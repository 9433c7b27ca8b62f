// The export's placing of files, on a fake folder: what cannot be written is
// said and not counted, and no name is taken twice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <new>

#include "batch/faces.h"
#include "platform/exit_status.h"
#include "platform/folders.h"
#include "platform/thread_lane.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_console.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_folder_lock.h"
#include "tests/support/host_disks.h"
#include "tests/support/temp_dir.h"
#include "tools/floppy_builder.h"

namespace {

// Files placed by name; a write can be made to fail after so many bytes, as on a full disk.
struct FakeFolder final : platform::Folder {
  struct Pending final : platform::PendingFile {
    Pending(FakeFolder& folder) : folder_(folder) {}
    bool write(const char* bytes, std::size_t length, int& error) override {
      if (content_.size() + length > folder_.room) {
        error = ENOSPC;
        failed_ = true;
        return false;
      }
      content_.append(bytes, length);
      return true;
    }
    bool place_new(const std::string& name, int& error) override {
      if (failed_) {
        error = ENOSPC;
        return false;
      }
      if (folder_.files.count(name)) {
        error = EEXIST;
        return false;
      }
      folder_.files[name] = content_;
      return true;
    }
    bool place_replacing(const std::string& name, int&) override {
      folder_.files[name] = content_;
      return true;
    }
    FakeFolder& folder_;
    std::string content_;
    bool failed_ = false;
  };
  std::unique_ptr<platform::PendingFile> create_pending(int& error) override {
    if (create_error == ENOMEM) throw std::bad_alloc();
    if (create_error != 0) {
      error = create_error;
      return nullptr;
    }
    return std::make_unique<Pending>(*this);
  }
  Opened open_folder(const std::string&, std::unique_ptr<Folder>&, int& error) override {
    error = EPERM;
    return Opened::failed;  // not reached: the disk's folder is handed out by FakeFolders
  }
  bool has(const std::string& name) override { return files.count(name) != 0; }
  bool holds(const std::string& name, const std::string& bytes) override {
    return files.count(name) != 0 && files[name] == bytes;
  }
  bool read(const std::string& name, std::size_t most_bytes, std::string& bytes) override {
    if (files.count(name) == 0 || files[name].size() > most_bytes) return false;
    bytes = files[name];
    return true;
  }
  std::unique_ptr<platform::FolderLock> lock(int& error) override { return locks.lock(error); }
  bool rename_new(const std::string& name, const std::string& new_name, int& error) override {
    if (files.count(new_name) != 0 || files.count(name) == 0) {
      error = files.count(name) == 0 ? ENOENT : EEXIST;
      return false;
    }
    files[new_name] = files[name];
    files.erase(name);
    return true;
  }
  bool remove(const std::string& name, int& error) override {
    if (files.erase(name) != 0) return true;
    error = ENOENT;
    return false;
  }
  void remove_leftovers() override {}
  platform::FakeFolderLocks locks;
  std::map<std::string, std::string> files;
  std::size_t room = SIZE_MAX;
  int create_error = 0;  // no file can be created, with this error (ENOMEM: it throws)
};

struct FakeFolders final : platform::Folders {
  std::unique_ptr<platform::Folder> open_or_make(const std::string&, int&) override {
    return std::unique_ptr<platform::Folder>(new Owned(folder));
  }
  std::unique_ptr<platform::Folder> open_existing(const std::string&, int&) override {
    return std::unique_ptr<platform::Folder>(new Owned(folder));
  }
  // Hands out the one folder, which the test keeps.
  struct Owned final : platform::Folder {
    explicit Owned(FakeFolder& folder) : folder_(folder) {}
    std::unique_ptr<platform::PendingFile> create_pending(int& error) override { return folder_.create_pending(error); }
    // The disk's own folder is the one fake folder too.
    Opened open_folder(const std::string&, std::unique_ptr<Folder>& into, int&) override {
      into = std::make_unique<Owned>(folder_);
      return Opened::opened;
    }
    bool has(const std::string& name) override { return folder_.has(name); }
    bool holds(const std::string& name, const std::string& bytes) override { return folder_.holds(name, bytes); }
    bool read(const std::string& name, std::size_t most_bytes, std::string& bytes) override {
      return folder_.read(name, most_bytes, bytes);
    }
    std::unique_ptr<platform::FolderLock> lock(int& error) override { return folder_.lock(error); }
    bool rename_new(const std::string& name, const std::string& new_name, int& error) override {
      return folder_.rename_new(name, new_name, error);
    }
    bool remove(const std::string& name, int& error) override { return folder_.remove(name, error); }
    void remove_leftovers() override { folder_.remove_leftovers(); }
    FakeFolder& folder_;
  };
  FakeFolder folder;
};

struct Captured final : encoding::ConsoleSink {
  void emit(const char* bytes, std::size_t length) override { text.append(bytes, length); }
  std::string text;
};

// The host's opener, except that the disks named "hungry" ask for more memory than there is.
struct HungryDisks final : images::DiskOpener {
  std::unique_ptr<images::FloppyUnit> open(const std::string& name, std::string& reason, std::string& note) override {
    if (name.find("hungry") != std::string::npos) throw std::bad_alloc();
    return host.open(name, reason, note);
  }
  testing_support::HostDisks host;
};

// Runs an export of the disks (the floppy in each but the hungry ones) with everything but the folder real;
// returns the report and the status. On lanes, files are written and summed on threads of their own, as the
// program writes them.
std::pair<std::string, int> export_disk(const fixture::Floppy& floppy, FakeFolders& folders, bool on_lanes,
                                        const std::vector<std::string>& names = {"disk.d88"}) {
  testing_support::TempDir dir;
  const fixture::Bytes image = floppy.d88();
  std::vector<std::string> disks;
  for (const std::string& name : names) {
    dir.write(name, std::string(image.begin(), image.end()));
    disks.push_back(dir.file(name));
  }
  images::UnitDiskBios bios;
  platform::FakeConsole console;
  platform::FakeClock clock;
  platform::FakeFileSystem files;
  files.add_file("MOJITAB.FIL", {{"", true, 0}});
  platform::FakeErrorReport errors;
  platform::FakeTermination termination;
  platform::Platform host{bios, console, clock, files, errors, termination};
  driver::Program program(host);
  HungryDisks disks_opener;
  Captured out;
  Captured err;
  platform::ThreadLane writing;
  platform::ThreadLane summing;
  batch::BatchRun run(
      program, bios,
      {disks_opener, folders, out, err, clock, on_lanes ? &writing : nullptr, on_lanes ? &summing : nullptr});
  batch::ExportOptions options;
  options.directory = "out";
  options.sha256 = [](const std::string& bytes) { return std::to_string(bytes.size()) + " bytes"; };
  const batch::StreamText text;
  const int status = batch::export_documents({run, text, text}, disks, options);
  return {err.text, status};
}

fixture::Floppy two_documents() {
  fixture::Floppy floppy;
  fixture::Bytes pairs;
  fixture::encode_text("line one\nline two\n", pairs);
  floppy.set_entry(1, "FIRST", 0x0003);
  floppy.write_document(0x0003, pairs);
  floppy.set_entry(2, "SECOND", 0x0006);
  floppy.write_document(0x0006, pairs);
  return floppy;
}

// Each test runs with the files written on the main thread, and on lanes of their own.
class ExportPlacing : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Lanes, ExportPlacing, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "OnLanes" : "AtOnce"; });

TEST_P(ExportPlacing, AFileThatCannotBeWrittenIsSaidAndCountedAsAFailure) {
  struct Case {
    const char* name;
    std::size_t room;
    int create_error;
    const char* said;
  };
  const Case cases[] = {
      {"a full disk: no document fits", 5, 0, ": 1 FIRST: cannot write out/disk/FIRST.TXT: No space left on device\n"},
      {"no file can be created", SIZE_MAX, EMFILE,
       ": 1 FIRST: cannot create out/disk/FIRST.TXT: Too many open files\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFolders folders;
    folders.folder.room = c.room;
    folders.folder.create_error = c.create_error;
    const auto [report, status] = export_disk(two_documents(), folders, GetParam());
    EXPECT_EQ(status, exit_status::output_not_created);
    EXPECT_TRUE(folders.folder.files.empty());
    EXPECT_NE(report.find(c.said), std::string::npos) << report;
    EXPECT_EQ(report.find("FIRST -> "), std::string::npos) << report;  // no file claimed, no counts
    EXPECT_NE(report.find("exported 0 documents (0 lines) of 1 disk; 0 documents damaged, 2 failures (a disk not "
                          "opened, a file not written)\n"),
              std::string::npos)
        << report;
  }
}

// The disk's folder is made while its documents convert: what that cannot have is said as the folder's failure.
TEST_P(ExportPlacing, NoMemoryToClaimTheFolderIsTheFoldersFailure) {
  FakeFolders folders;
  folders.folder.create_error = ENOMEM;
  const auto [report, status] = export_disk(two_documents(), folders, GetParam());
  EXPECT_EQ(status, exit_status::output_not_created);
  EXPECT_TRUE(folders.folder.files.empty());
  EXPECT_EQ(report.find("FIRST"), std::string::npos) << report;
  EXPECT_NE(report.find("rupotxt: out/disk: Cannot allocate memory\nexported 0 documents (0 lines) of 0 disks; 0 "
                        "documents damaged, 1 failure"),
            std::string::npos)
      << report;
}

// Whatever one disk's reading asks that the system cannot give is that disk's failure: the next is exported.
TEST_P(ExportPlacing, ADiskThatExhaustsTheMemoryIsLeftOutAndTheBoxGoesOn) {
  FakeFolders folders;
  const auto [report, status] = export_disk(two_documents(), folders, GetParam(), {"hungry.d88", "disk.d88"});
  EXPECT_EQ(status, exit_status::disk_not_opened);
  EXPECT_NE(report.find("hungry.d88: not enough memory to read it; left out, the other disks go on\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(folders.folder.files.size(), 3u) << report;  // the two documents and the record
  EXPECT_EQ(folders.folder.files.count("rupotxt.json"), 1u);
  EXPECT_NE(report.find("exported 2 documents (4 lines) of 1 disk; 0 documents damaged, 1 failure"), std::string::npos)
      << report;
}

TEST_P(ExportPlacing, TakenNamesGetTheNextNumberAndCountsAreWhatWasWritten) {
  FakeFolders folders;
  folders.folder.files["FIRST.TXT"] = "someone else's";
  folders.folder.files["FIRST~2.TXT"] = "and another";
  const auto [report, status] = export_disk(two_documents(), folders, GetParam());
  EXPECT_EQ(status, exit_status::success) << report;
  EXPECT_EQ(folders.folder.files["FIRST.TXT"], "someone else's");
  EXPECT_EQ(folders.folder.files["FIRST~3.TXT"], "line one\r\nline two\r\n");
  EXPECT_NE(report.find(": 1 FIRST -> out/disk/FIRST~3.TXT: 2 lines, 20 bytes\n"), std::string::npos) << report;
  // Each file's sum is the one of its own bytes, whichever thread made it.
  const std::string& record = folders.folder.files["rupotxt.json"];
  EXPECT_NE(record.find("\"file\": \"FIRST~3.TXT\", \"number\": 1"), std::string::npos) << record;
  EXPECT_NE(record.find("\"sha256\": \"20 bytes\""), std::string::npos) << record;
}

}  // namespace
