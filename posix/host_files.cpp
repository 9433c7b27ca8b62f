/*
 * Opens text files for line-by-line reading and creates text files whose content goes to a pending
 * file first. Reading drops carriage returns and stops at a 0x1A byte, the end of the file or an
 * error. Writing splits the translated path into folder and file name, then hands a writer the
 * open folder and a pending file in it; devices and pipes are opened directly instead. Failures
 * come back as system error numbers.
 */
#include "posix/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "posix/host_folders.h"

namespace posix {

void HostTextReader::attach(std::FILE* file) {
  file_ = file;
  at_end_ = false;
  has_error_ = false;
  error_number_ = 0;
}

// Size must be at least 1 for the terminating zero. A newline is kept, so a line without one was
// cut at size - 1 bytes or ended by the end of the file or an error.
void HostTextReader::read_line(char* line, int size) {
  int length = 0;
  while (length < size - 1 && !at_end_ && !has_error_) {
    errno = 0;
    const int byte = std::getc(file_);
    if (byte == EOF) {
      if (std::ferror(file_)) {
        has_error_ = true;
        error_number_ = errno;
      } else {
        at_end_ = true;
      }
      break;
    }
    if (byte == '\r') continue;
    if (byte == 0x1A) {  // the end of a text file
      at_end_ = true;
      break;
    }
    line[length++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  line[length] = 0;
}

void HostTextReader::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

// The pending file is placed or removed relative to this descriptor, so it must stay open until
// that is done. For a device it is -1 and nothing is closed.
void HostTextWriter::release() {
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

const char* HostFileSystem::host_name(const char* name) {
  if (names_ == nullptr) return name;
  names_->to_host(name, host_name_, sizeof host_name_);
  return host_name_;
}

// A reader counts as in use only once attach gives it a file, so a failed open leaves it free.
platform::TextReader* HostFileSystem::open_path_for_reading(const char* host_path, int& error) {
  HostTextReader* reader = free_reader(error);
  if (reader == nullptr) return nullptr;
  std::FILE* file = std::fopen(host_path, "rb");
  if (file == nullptr) {
    error = errno;
    return nullptr;
  }
  reader->attach(file);
  return reader;
}

platform::TextWriter* HostFileSystem::create_for_writing(const char* name, int& error) {
  const std::string path = host_name(name);
  const std::size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/", and "x/y/a.txt" gives "x/y".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat info;
  // A link is looked at itself, not its target, so a link to a device still takes the pending file
  // route.
  const bool found = fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (file_name.empty() || file_name == "." || file_name == ".." || (found && S_ISDIR(info.st_mode))) {
    error = EISDIR;
    return nullptr;
  }
  HostTextWriter* writer = free_writer(error);
  if (writer == nullptr) return nullptr;
  if (found && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    std::unique_ptr<platform::PendingFile> device = open_device(path, error);
    if (!device) return nullptr;
    writer->attach(-1, std::move(device), file_name, text_encoding(), text_line_end());
    return writer;
  }
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    error = errno;
    return nullptr;
  }
  std::unique_ptr<platform::PendingFile> file = create_pending_file(directory, error);
  if (!file) {
    ::close(directory);
    return nullptr;
  }
  writer->attach(directory, std::move(file), file_name, text_encoding(), text_line_end());
  return writer;
}

int HostFileSystem::path_read_error(const char* host_path) {
  struct stat info;
  if (stat(host_path, &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return access(host_path, R_OK) == 0 ? 0 : errno;
}

// False for devices and pipes, which are written to in place; true even for a dangling link.
bool HostFileSystem::would_replace(const char* name) {
  struct stat info;
  return fstatat(AT_FDCWD, host_name(name), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

std::string utc_date_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc;
  gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return date;
}

bool local_calendar(std::time_t time, std::tm& calendar) { return localtime_r(&time, &calendar) != nullptr; }

}  // namespace posix
