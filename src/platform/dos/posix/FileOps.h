#pragma once
// The host file operations behind every write path, injectable so that tests
// can make each step fail in turn (no space, I/O error, short write, death of
// the process). The default calls the host directly.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  // link(2): a second name for a file, as a move within one file system leaves it.
  virtual int Link(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size);
  // Reading steps of the same paths, so that a test sees (and may fail) every host call.
  virtual int Fstat(int fd, struct stat* st);
  virtual ssize_t Flistxattr(int fd, char* list, std::size_t size);
  virtual ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t size);
  virtual int Fremovexattr(int fd, const char* name);
  // fcntl with F_OFD_SETLK, F_OFD_SETLKW or F_OFD_GETLK.
  virtual int Lock(int fd, int command, struct flock* lock);
  virtual int Ftruncate(int fd, off_t length);
  // What another program appended to a file the rewrite has just replaced.
  virtual ssize_t Pread(int fd, void* buffer, std::size_t count, off_t offset);
  // Resolving the target of a rewrite: whether it is a symbolic link, the
  // file the link names, the directory a new file goes into.
  virtual int Lstat(const char* path, struct stat* st);
  virtual int Stat(const char* path, struct stat* st);
  // realpath(3) into resolved: 0, or -1 with errno set.
  virtual int Realpath(const char* path, std::string& resolved);
  // The directory reads behind the case-insensitive name lookup, the
  // directory search and the clean-up of old temporary files: a failure
  // there must never read as "no such name". Readdir answers null at the end
  // and on an error, which sets errno (the caller clears it before).
  virtual DIR* Opendir(const char* path);
  virtual dirent* Readdir(DIR* dir);
  virtual int Closedir(DIR* dir);
};

FileOps& ActiveFileOps();
// Installs a replacement (null restores the default). Not owned.
void SetFileOps(FileOps* ops);
