// Linux's renameat2, for the program's only flag: one process alone in its file system (the page's memory, or
// node's run) cannot have another take the name between the look and the rename.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

extern "C" int renameat2(int old_directory, const char* old_name, int new_directory, const char* new_name,
                         unsigned flags) {
  if ((flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) != 0) {
    errno = EINVAL;
    return -1;
  }
  struct stat taken;
  if ((flags & RENAME_NOREPLACE) != 0 && fstatat(new_directory, new_name, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(old_directory, old_name, new_directory, new_name);
}
