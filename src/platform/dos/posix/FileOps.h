#pragma once
// The host file operations behind every write path, injectable so that tests
// can make each step fail in turn (no space, I/O error, short write, death of
// the process). The default calls the host directly. The operations speak
// zirk's own types; a failure answers -1 (or null) with errno set.
#include <cstddef>
#include <cstdint>
#include <string>

// What a stat tells of a file.
struct FileTime {
  std::int64_t Seconds = 0;
  std::int64_t Nanoseconds = 0;
};
struct FileStatus {
  std::uint32_t Mode = 0;  // the type and permission bits, as the host's mode has them
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::int64_t Size = 0;
  FileTime Accessed, Modified;
};

// A byte-range lock of one open file (its open file description): Unlocked
// to let go, and as the answer of a query when nothing stands in the way.
enum class LockKind { Unlocked, Read, Write };
struct LockRange {
  LockKind Kind = LockKind::Unlocked;
  std::int64_t Start = 0;
  std::int64_t Length = 0;  // 0: to the end of the file, however far it grows
};
// Take (or let go) at once, take waiting, or ask what would stand in the way.
enum class LockCommand { Set, SetWaiting, Query };

// An open directory, and one of its entries.
struct FileDirectory;
enum class EntryType { Unknown, Regular, Directory, SymbolicLink, Other };
struct DirectoryEntry {
  std::string Name;
  EntryType Type = EntryType::Unknown;  // what the directory says, before the entry is read
};

class FileOps {
 public:
  virtual ~FileOps() = default;
  // flags: the host's open flags; mode: the permissions of a new file.
  virtual int Open(const char* path, int flags, std::uint32_t mode);
  virtual std::int64_t Write(int fd, const void* buffer, std::size_t count);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  // A rename that never replaces: EEXIST when to exists; a file system that
  // cannot make it answers EINVAL (or ENOSYS, ENOTSUP).
  virtual int RenameNoReplace(const char* from, const char* to);
  // A second name for a file, as a move within one file system leaves it.
  virtual int Link(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Fchmod(int fd, std::uint32_t mode);
  virtual int Fchown(int fd, std::uint32_t owner, std::uint32_t group);
  virtual int Fsetxattr(int fd, const char* name, const void* value, std::size_t size);
  // Reading steps of the same paths, so that a test sees (and may fail) every host call.
  virtual int Fstat(int fd, FileStatus& status);
  virtual std::int64_t Flistxattr(int fd, char* list, std::size_t size);
  virtual std::int64_t Fgetxattr(int fd, const char* name, void* value, std::size_t size);
  virtual int Fremovexattr(int fd, const char* name);
  // The sharing markers and the record locks; a query answers in range.
  virtual int Lock(int fd, LockCommand command, LockRange& range);
  virtual int Ftruncate(int fd, std::int64_t length);
  // What another program appended to a file the rewrite has just replaced.
  virtual std::int64_t Pread(int fd, void* buffer, std::size_t count, std::int64_t offset);
  // Resolving the target of a rewrite: whether it is a symbolic link, the
  // file the link names, the directory a new file goes into.
  virtual int Lstat(const char* path, FileStatus& status);
  virtual int Stat(const char* path, FileStatus& status);
  // The real path of path into resolved: 0, or -1 with errno set.
  virtual int Realpath(const char* path, std::string& resolved);
  // The directory reads behind the case-insensitive name lookup, the
  // directory search and the clean-up of old temporary files: a failure
  // there must never read as "no such name". Readdir answers false at the
  // end and on an error, which sets errno (the caller clears it before).
  virtual FileDirectory* Opendir(const char* path);
  virtual bool Readdir(FileDirectory* dir, DirectoryEntry& entry);
  virtual int Closedir(FileDirectory* dir);
};

FileOps& ActiveFileOps();
// Installs a replacement (null restores the default). Not owned.
void SetFileOps(FileOps* ops);

// The host's own calls as FileOps's default makes them, for the reads that
// need no fault of their own.
int HostStat(const char* path, FileStatus& status);
int HostLstat(const char* path, FileStatus& status);
int HostFstat(int fd, FileStatus& status);
// name in the directory open as dirFd; follow: a symbolic link's target.
int HostStatAt(int dirFd, const char* name, bool follow, FileStatus& status);
