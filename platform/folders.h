#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A file being written that nobody sees until it is placed under its name:
// an interrupted write never leaves part of a file behind, and nothing that
// is there already is replaced. Dropped unplaced, it is removed.
class PendingFile {
 public:
  virtual ~PendingFile() = default;
  // false with the system error number once a write has failed.
  virtual bool write(const char* bytes, std::size_t length, int& error) = 0;
  // Writes out the file and gives it the name, only where nothing of that
  // name exists: false with EEXIST then, or with the error of the write.
  virtual bool place_new(const std::string& name, int& error) = 0;
  // The same, taking the place of whatever has that name: a file, or a link (not what it points to).
  virtual bool place_replacing(const std::string& name, int& error) = 0;
};

// A lock of a folder, held while it lives: runs into one folder take their turns at it.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

// An open folder that whole files are put into.
class Folder {
 public:
  enum class Opened { opened, taken, failed };

  virtual ~Folder() = default;
  virtual std::unique_ptr<PendingFile> create_pending(int& error) = 0;
  // The folder of that name in this one, made when missing; never reached
  // through a symbolic link: taken when anything but a real folder stands there.
  virtual Opened open_folder(const std::string& name, std::unique_ptr<Folder>& folder, int& error) = 0;
  // True for a folder that open_folder made: it holds nothing but what this run puts into it.
  virtual bool made_now() const { return false; }
  // True when anything goes by that name in the folder.
  virtual bool has(const std::string& name) = 0;
  // True when a file of that name (not a link) holds exactly these bytes.
  virtual bool holds(const std::string& name, const std::string& bytes) = 0;
  // The bytes of the file of that name (not a link), when it holds at most most_bytes; false otherwise.
  virtual bool read(const std::string& name, std::size_t most_bytes, std::string& bytes) = 0;
  // Waits for the folder's lock; nullptr with the error when it cannot be had. Only runs that take the lock wait
  // for it: other programs may still write. No file is left in the folder for it.
  virtual std::unique_ptr<FolderLock> lock(int& error) = 0;
  // Gives the file of that name (or a link, not what it points to) a name that nothing has: false with EEXIST
  // when new_name is taken, or with the error.
  virtual bool rename_new(const std::string& name, const std::string& new_name, int& error) = 0;
  // Removes the file of that name (or a link, not what it points to); false with the error.
  virtual bool remove(const std::string& name, int& error) = 0;
  // Removes the hidden files of pending writes whose run has ended without placing them (killed, or the machine
  // stopped); a file that a run still writes is left alone.
  virtual void remove_leftovers() = 0;

  // How a whole file takes its name: only where nothing has it yet, or in the place of what has it.
  enum class Placing { new_name, replacing };
  // The bytes written as a pending file, then placed under the name: false with the error of the step that failed.
  bool write_whole(const std::string& name, std::string_view bytes, Placing placing, int& error) {
    const std::unique_ptr<PendingFile> pending = create_pending(error);
    return pending && pending->write(bytes.data(), bytes.size(), error) &&
           (placing == Placing::replacing ? pending->place_replacing(name, error) : pending->place_new(name, error));
  }
};

class Folders {
 public:
  virtual ~Folders() = default;
  // The folder the user named, made with its parents when missing.
  virtual std::unique_ptr<Folder> open_or_make(const std::string& path, int& error) = 0;
  // The folder of that path as it is, never made: nullptr with the error when it is not there.
  virtual std::unique_ptr<Folder> open_existing(const std::string& path, int& error) = 0;
};

// The folders of a host, which opens or makes one, and opens one that is there, by calls of its own.
class FoldersOpenedBy final : public Folders {
 public:
  using Opening = std::unique_ptr<Folder> (*)(const std::string& path, int& error);
  FoldersOpenedBy(Opening opening_or_making, Opening opening_existing)
      : opening_or_making_(opening_or_making), opening_existing_(opening_existing) {}
  std::unique_ptr<Folder> open_or_make(const std::string& path, int& error) override {
    return opening_or_making_(path, error);
  }
  std::unique_ptr<Folder> open_existing(const std::string& path, int& error) override {
    return opening_existing_(path, error);
  }

 private:
  Opening opening_or_making_;
  Opening opening_existing_;
};

}  // namespace platform
