/*
 * Carries out file operations by handing each one to a single host call and turning the host's
 * structures and constants into the program's own types. Results come back as the host gave them:
 * -1 or null with errno set, short counts and EINTR included, so retrying is left to the caller,
 * as LockRetrying does for locks. The virtual methods share their stat code with the free Host
 * functions, which go straight to the host even while a replacement is installed. ActiveFileOps
 * picks between that replacement and the one default object each time it is called.
 */
#include "platform/dos/posix/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Completes the type the header only declares, so callers can hold a directory without seeing DIR.
// Opendir allocates it and Closedir frees it.
struct FileDirectory {
  DIR* Dir = nullptr;
};

namespace {

FileStatus StatusOf(const struct stat& st) {
  FileStatus status;
  status.Mode = st.st_mode;
  status.Device = st.st_dev;
  status.Inode = st.st_ino;
  status.Owner = st.st_uid;
  status.Group = st.st_gid;
  status.Size = st.st_size;
  status.Accessed = FileTime{st.st_atim.tv_sec, st.st_atim.tv_nsec};
  status.Modified = FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  return status;
}

// The result of a stat call, the status filled in when it succeeded.
int Filled(int rc, const struct stat& st, FileStatus& status) {
  // On failure status keeps what the caller had in it, so it means something only after a 0.
  if (rc == 0) status = StatusOf(st);
  return rc;
}

short HostLockType(LockKind kind) {
  switch (kind) {
    case LockKind::Read: return F_RDLCK;
    case LockKind::Write: return F_WRLCK;
    case LockKind::Unlocked: break;
  }
  return F_UNLCK;
}

// Some file systems report DT_UNKNOWN for every entry, so Unknown stays apart from Other: it calls
// for a stat, while Other is a known type such as a pipe or device.
EntryType EntryTypeOf(unsigned char type) {
  switch (type) {
    case DT_UNKNOWN: return EntryType::Unknown;
    case DT_REG: return EntryType::Regular;
    case DT_DIR: return EntryType::Directory;
    case DT_LNK: return EntryType::SymbolicLink;
    default: return EntryType::Other;
  }
}

}  // namespace

int HostStat(const char* path, FileStatus& status) {
  struct stat st {};
  return Filled(::stat(path, &st), st, status);
}
int HostLstat(const char* path, FileStatus& status) {
  struct stat st {};
  return Filled(::lstat(path, &st), st, status);
}
int HostFstat(int fd, FileStatus& status) {
  struct stat st {};
  return Filled(::fstat(fd, &st), st, status);
}

// A relative name is looked up from dirFd, whatever the working directory is; an absolute one
// ignores dirFd.
int HostStatAt(int dirFd, const char* name, bool follow, FileStatus& status) {
  struct stat st {};
  return Filled(::fstatat(dirFd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW), st, status);
}

int FileOps::Open(const char* path, int flags, std::uint32_t mode) { return ::open(path, flags, mode); }
std::int64_t FileOps::Write(int fd, const void* buffer, std::size_t count) { return ::write(fd, buffer, count); }
int FileOps::Fsync(int fd) { return ::fsync(fd); }
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Link(const char* from, const char* to) { return ::link(from, to); }
// The host tests for an existing target and renames in one step, so no file created in between can
// be overwritten.
int FileOps::RenameNoReplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::Fchmod(int fd, std::uint32_t mode) { return ::fchmod(fd, mode); }
int FileOps::Fchown(int fd, std::uint32_t owner, std::uint32_t group) { return ::fchown(fd, owner, group); }
int FileOps::Fsetxattr(int fd, const char* name, const void* value, std::size_t size) {
  return ::fsetxattr(fd, name, value, size, 0);
}
int FileOps::Fstat(int fd, FileStatus& status) { return HostFstat(fd, status); }
std::int64_t FileOps::Flistxattr(int fd, char* list, std::size_t size) { return ::flistxattr(fd, list, size); }
std::int64_t FileOps::Fgetxattr(int fd, const char* name, void* value, std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int FileOps::Fremovexattr(int fd, const char* name) { return ::fremovexattr(fd, name); }
// Open-file-description locks: each open of a file holds its own, in this
// process as against any other, as DOS sharing and record locks need.
int FileOps::Lock(int fd, LockCommand command, LockRange& range) {
  // The zeroed structure matters: the open-file-description commands demand l_pid 0 and answer
  // EINVAL otherwise.
  struct flock lock {};
  lock.l_type = HostLockType(range.Kind);
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(range.Start);
  lock.l_len = static_cast<off_t>(range.Length);
  const int hostCommand = command == LockCommand::Set          ? F_OFD_SETLK
                          : command == LockCommand::SetWaiting ? F_OFD_SETLKW
                                                               : F_OFD_GETLK;
  const int rc = ::fcntl(fd, hostCommand, &lock);
  // A query overwrites lock with one lock that stands in the way, or sets only its type to
  // F_UNLCK. Just the kind is passed on; Start and Length remain the range asked about. Asking for
  // Write over 64 bytes where another descriptor has a read lock on the first gives Read, with
  // Length still 64.
  if (rc == 0 && command == LockCommand::Query)
    range.Kind = lock.l_type == F_UNLCK   ? LockKind::Unlocked
                 : lock.l_type == F_RDLCK ? LockKind::Read
                                          : LockKind::Write;
  return rc;
}
int FileOps::Ftruncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
std::int64_t FileOps::Pread(int fd, void* buffer, std::size_t count, std::int64_t offset) {
  return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}
int FileOps::Lstat(const char* path, FileStatus& status) { return HostLstat(path, status); }
int FileOps::Stat(const char* path, FileStatus& status) { return HostStat(path, status); }
int FileOps::Realpath(const char* path, std::string& resolved) {
  // With a null buffer realpath allocates the result itself, hence the free once it is copied.
  char* real = ::realpath(path, nullptr);
  if (!real) return -1;
  resolved = real;
  std::free(real);
  return 0;
}

FileDirectory* FileOps::Opendir(const char* path) {
  DIR* dir = ::opendir(path);
  return dir ? new FileDirectory{dir} : nullptr;
}
bool FileOps::Readdir(FileDirectory* dir, DirectoryEntry& entry) {
  const dirent* e = ::readdir(dir->Dir);
  if (!e) return false;
  // The name is copied because the next readdir on this directory may overwrite the host's entry.
  // The entries "." and ".." are passed on too.
  entry.Name = e->d_name;
  entry.Type = EntryTypeOf(e->d_type);
  return true;
}
int FileOps::Closedir(FileDirectory* dir) {
  const int rc = ::closedir(dir->Dir);
  // The wrapper goes even when closedir fails, so dir must not be used or closed again after
  // either result.
  delete dir;
  return rc;
}

namespace {
FileOps hostOps;
FileOps* installedOps = nullptr;
}  // namespace

// A reference obtained earlier does not follow a later SetFileOps; only a new call sees the
// change.
FileOps& ActiveFileOps() { return installedOps ? *installedOps : hostOps; }
void SetFileOps(FileOps* ops) { installedOps = ops; }
