#pragma once
// The host file operations behind every write path, injectable so that tests
// can make each step fail in turn (no space, I/O error, short write, death of
// the process). The default calls the host directly.
#include <sys/types.h>

#include <cstddef>

class FileOps {
 public:
  virtual ~FileOps() = default;
  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size);
};

FileOps& ActiveFileOps();
// Installs a replacement (null restores the default). Not owned.
void SetFileOps(FileOps* ops);
