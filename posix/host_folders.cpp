#include "posix/host_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "posix/host_cleanup.h"
#include "posix/host_console.h"

namespace posix {
namespace {

// A pending file open as a descriptor: its writes, and its close, whose error
// may be the last write's.
class DescriptorFile : public platform::PendingFile {
 public:
  explicit DescriptorFile(int descriptor) : descriptor_(descriptor) {}
  ~DescriptorFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  bool write(const char* bytes, std::size_t length, int& error) override {
    if (error_ == 0) error_ = write_fully(descriptor_, bytes, length);
    error = error_;
    return error_ == 0;
  }

 protected:
  // Closes the file; false with the error of a write or of the close.
  bool finish(int& error) {
    if (descriptor_ >= 0) {
      if (::close(descriptor_) != 0 && error_ == 0) error_ = errno;
      descriptor_ = -1;
    }
    error = error_;
    return error_ == 0;
  }

  int descriptor_;
  int error_ = 0;
};

// A hidden file of the folder, removed unless it is placed, and at a signal.
class HostPendingFile final : public DescriptorFile {
 public:
  HostPendingFile(int directory, int descriptor, std::string name)
      : DescriptorFile(descriptor),
        directory_(directory),
        name_(std::move(name)),
        ticket_(SignalCleanup::remove_at_signal(directory, name_.c_str())) {}
  ~HostPendingFile() override {
    if (!placed_) unlinkat(directory_, name_.c_str(), 0);
    SignalCleanup::forget(ticket_);
  }

  bool place_new(const std::string& name, int& error) override {
    if (!finish(error)) return false;
    if (renameat2(directory_, name_.c_str(), directory_, name.c_str(), RENAME_NOREPLACE) == 0) {
      placed_ = true;
      return true;
    }
    // Some file systems cannot rename without replacing; a hard link cannot replace either.
    if (errno == EINVAL || errno == ENOSYS) {
      if (linkat(directory_, name_.c_str(), directory_, name.c_str(), 0) == 0) {
        unlinkat(directory_, name_.c_str(), 0);
        placed_ = true;
        return true;
      }
    }
    error = errno;
    return false;
  }

  bool place_replacing(const std::string& name, int& error) override {
    if (!finish(error)) return false;
    if (renameat(directory_, name_.c_str(), directory_, name.c_str()) != 0) {
      error = errno;
      return false;
    }
    placed_ = true;
    return true;
  }

 private:
  int directory_;
  std::string name_;
  int ticket_;
  bool placed_ = false;
};

// A device or a pipe, written to as it is: placing it only closes it.
class DeviceFile final : public DescriptorFile {
 public:
  explicit DeviceFile(int descriptor) : DescriptorFile(descriptor) {}
  bool place_new(const std::string&, int& error) override { return finish(error); }
  bool place_replacing(const std::string&, int& error) override { return finish(error); }
};

// A file with no name at all until it is placed (O_TMPFILE): nothing of it
// can be left behind, whatever ends the program, not even SIGKILL.
class UnnamedFile final : public DescriptorFile {
 public:
  UnnamedFile(int directory, int descriptor) : DescriptorFile(descriptor), directory_(directory) {}
  bool place_new(const std::string& name, int& error) override {
    if (error_ != 0) {
      error = error_;
      return false;
    }
    // linkat never replaces: EEXIST where the name is taken. Through /proc where AT_EMPTY_PATH is not allowed.
    if (linkat(descriptor_, "", directory_, name.c_str(), AT_EMPTY_PATH) != 0) {
      char path[64];
      std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor_);
      if (errno == EEXIST || linkat(AT_FDCWD, path, directory_, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        error = errno;
        return false;
      }
    }
    if (!finish(error)) {
      unlinkat(directory_, name.c_str(), 0);  // the last of its bytes may not have arrived
      return false;
    }
    return true;
  }
  // Linked under a name of its own, then renamed over the name: the name always holds a whole file.
  bool place_replacing(const std::string& name, int& error) override {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string own = ".rupotxt-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
      // Named for the moment between its link and its rename: a signal then takes the name with it.
      const int ticket = SignalCleanup::remove_at_signal(directory_, own.c_str());
      if (place_new(own, error)) {
        const bool renamed = renameat(directory_, own.c_str(), directory_, name.c_str()) == 0;
        if (!renamed) {
          error = errno;
          unlinkat(directory_, own.c_str(), 0);
        }
        SignalCleanup::forget(ticket);
        return renamed;
      }
      SignalCleanup::forget(ticket);
      if (error != EEXIST) return false;
    }
    return false;
  }

 private:
  int directory_;
};

// flock on the folder itself, not fcntl: a lock of its own open descriptor, so two locks of one process on the folder
// wait for each other as two runs do, and closing another descriptor of the folder never lets it go.
class HostFolderLock final : public platform::FolderLock {
 public:
  explicit HostFolderLock(int descriptor) : descriptor_(descriptor) {}
  ~HostFolderLock() override { ::close(descriptor_); }

 private:
  int descriptor_;
};

// The run that a hidden name of a pending file was made by: ".rupotxt-PID-N.tmp" for a file placed over another,
// ".rupotxt-SEED-N" for a named pending file, whose seed holds the process id above its low 32 bits. 0 for
// any other name.
pid_t maker_of(const char* name) {
  constexpr const char prefix[] = ".rupotxt-";
  if (std::strncmp(name, prefix, sizeof prefix - 1) != 0) return 0;
  const char* number = name + sizeof prefix - 1;
  char* end = nullptr;
  const std::size_t length = std::strlen(name);
  const bool replacement = length > 4 && std::strcmp(name + length - 4, ".tmp") == 0;
  errno = 0;
  const unsigned long long value = std::strtoull(number, &end, replacement ? 10 : 16);
  if (errno != 0 || end == number || *end != '-') return 0;
  const unsigned long long pid = replacement ? value : value >> 32;
  return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

class HostFolder final : public platform::Folder {
 public:
  explicit HostFolder(int descriptor, bool made_now = false) : descriptor_(descriptor), made_now_(made_now) {}
  ~HostFolder() override { ::close(descriptor_); }

  std::unique_ptr<platform::PendingFile> create_pending(int& error) override {
    if (unnamed_files_) {
      const int descriptor = openat(descriptor_, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
      if (descriptor >= 0) return std::make_unique<UnnamedFile>(descriptor_, descriptor);
      // A file system without unnamed files: named hidden ones from now on.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error = errno;
        return nullptr;
      }
      unnamed_files_ = false;
    }
    return create_pending_file(descriptor_, error);
  }

  bool has(const std::string& name) override {
    struct stat info;
    return fstatat(descriptor_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

  bool holds(const std::string& name, const std::string& bytes) override {
    std::string held;
    return read(name, bytes.size(), held) && held == bytes;
  }

  bool read(const std::string& name, std::size_t most_bytes, std::string& bytes) override {
    const int file = openat(descriptor_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return false;
    struct stat info;
    bool whole =
        fstat(file, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= most_bytes;
    if (whole) {
      bytes.resize(static_cast<std::size_t>(info.st_size));
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t got = ::read(file, bytes.data() + at, bytes.size() - at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += static_cast<std::size_t>(got);
      }
      whole = at == bytes.size();
    }
    ::close(file);
    return whole;
  }

  Opened open_folder(const std::string& name, std::unique_ptr<platform::Folder>& folder, int& error) override {
    const bool made = mkdirat(descriptor_, name.c_str(), 0777) == 0;
    if (!made && errno != EEXIST) {
      error = errno;
      return Opened::failed;
    }
    const int opened = openat(descriptor_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) {
      // A link, a file, anything but a real folder of that name.
      if (errno == ELOOP || errno == ENOTDIR) return Opened::taken;
      error = errno;
      return Opened::failed;
    }
    folder = std::make_unique<HostFolder>(opened, made);
    return Opened::opened;
  }

  bool made_now() const override { return made_now_; }

  std::unique_ptr<platform::FolderLock> lock(int& error) override {
    const int folder = openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      error = errno;
      return nullptr;
    }
    while (flock(folder, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(folder);
      return nullptr;
    }
    return std::make_unique<HostFolderLock>(folder);
  }

  bool rename_new(const std::string& name, const std::string& new_name, int& error) override {
    if (renameat2(descriptor_, name.c_str(), descriptor_, new_name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS) {
      if (linkat(descriptor_, name.c_str(), descriptor_, new_name.c_str(), 0) == 0) {
        unlinkat(descriptor_, name.c_str(), 0);
        return true;
      }
    }
    error = errno;
    return false;
  }

  bool remove(const std::string& name, int& error) override {
    if (unlinkat(descriptor_, name.c_str(), 0) == 0) return true;
    error = errno;
    return false;
  }

  void remove_leftovers() override {
    const int listed = openat(descriptor_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* entries = fdopendir(listed);
    if (entries == nullptr) {
      ::close(listed);
      return;
    }
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(entries)) {
      const pid_t maker = maker_of(entry->d_name);
      // A run of this process, or one still running, may yet place its file.
      if (maker == 0 || maker == getpid() || kill(maker, 0) == 0 || errno != ESRCH) continue;
      struct stat info;
      if (fstatat(descriptor_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        leftovers.emplace_back(entry->d_name);
    }
    closedir(entries);
    for (const std::string& name : leftovers) unlinkat(descriptor_, name.c_str(), 0);
  }

 private:
  int descriptor_;
  bool made_now_;
  bool unnamed_files_ = true;
};

}  // namespace

std::unique_ptr<platform::PendingFile> create_pending_file(int directory, int& error) {
  // The name needs no secrecy, only to be new: O_EXCL refuses whatever stands there, a planted link too.
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const unsigned long long seed =
      static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, ".rupotxt-%llx-%d", seed, attempt);
    // No signal may come between the file's creation and its registration for removal.
    sigset_t fatal;
    sigset_t before;
    sigemptyset(&fatal);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, signal_number);
    pthread_sigmask(SIG_BLOCK, &fatal, &before);
    // O_EXCL never follows a link planted under that name.
    const int descriptor = openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int open_error = errno;
    std::unique_ptr<platform::PendingFile> file;
    if (descriptor >= 0) file = std::make_unique<HostPendingFile>(directory, descriptor, name);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (file) return file;
    if (open_error != EEXIST) {
      error = open_error;
      return nullptr;
    }
  }
  error = EEXIST;
  return nullptr;
}

std::unique_ptr<platform::PendingFile> open_device(const std::string& path, int& error) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  return std::make_unique<DeviceFile>(descriptor);
}

std::unique_ptr<platform::Folder> open_existing_folder(const std::string& path, int& error) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    error = errno;
    return nullptr;
  }
  return std::make_unique<HostFolder>(descriptor);
}

std::unique_ptr<platform::Folder> open_or_make_folder(const std::string& path, int& error) {
  std::error_code made;
  std::filesystem::create_directories(path, made);
  std::unique_ptr<platform::Folder> folder = open_existing_folder(path, error);
  // What stopped the folder being made says more than the open that followed.
  if (!folder && made) error = made.value();
  return folder;
}

}  // namespace posix
