#include "platform/dos/posix/FileOps.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int FileOps::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileOps::Write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Link(const char* from, const char* to) { return ::link(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileOps::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileOps::Fsetxattr(int fd, const char* name, const void* value, std::size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}
int FileOps::Fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
ssize_t FileOps::Flistxattr(int fd, char* list, std::size_t size) { return ::flistxattr(fd, list, size); }
ssize_t FileOps::Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int FileOps::Fremovexattr(int fd, const char* name) { return ::fremovexattr(fd, name); }
int FileOps::Lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int FileOps::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
ssize_t FileOps::Pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}
int FileOps::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int FileOps::Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileOps::Realpath(const char* path, std::string& resolved) {
  char* real = ::realpath(path, nullptr);
  if (!real) return -1;
  resolved = real;
  std::free(real);
  return 0;
}

DIR* FileOps::Opendir(const char* path) { return ::opendir(path); }
dirent* FileOps::Readdir(DIR* dir) { return ::readdir(dir); }
int FileOps::Closedir(DIR* dir) { return ::closedir(dir); }

namespace {
FileOps hostOps;
FileOps* installedOps = nullptr;
}  // namespace

FileOps& ActiveFileOps() { return installedOps ? *installedOps : hostOps; }
void SetFileOps(FileOps* ops) { installedOps = ops; }
