// DOS file handles on host descriptors: open with access and sharing mode,
// create, read, write, seek, close, erase, make directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "platform/dos/Dos.h"
#include "platform/dos/posix/PosixHost.h"

namespace {

// What DOS allows on a handle; the host descriptor may allow more.
struct OpenHandle {
  bool CanRead = false;
  bool CanWrite = false;
};

// The handles of the process, which threads of it open, use and close at
// once (the index of every area reads its databases on several): every look
// at the table is made under its lock, and a look hands out a copy.
struct HandleTable {
  std::mutex Lock;
  std::map<int, OpenHandle> Open;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

std::optional<OpenHandle> FindHandle(int handle) {
  HandleTable& table = Handles();
  const std::lock_guard<std::mutex> held(table.Lock);
  auto it = table.Open.find(handle);
  if (it == table.Open.end()) return std::nullopt;
  return it->second;
}

void RememberHandle(int handle, OpenHandle allowed) {
  HandleTable& table = Handles();
  const std::lock_guard<std::mutex> held(table.Lock);
  table.Open[handle] = allowed;
}

// False when handle was not open.
bool ForgetHandle(int handle) {
  HandleTable& table = Handles();
  const std::lock_guard<std::mutex> held(table.Lock);
  return table.Open.erase(handle) != 0;
}

std::string ParentOf(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string LastName(const DosPathParts& parts) {
  return parts.Components.empty() ? std::string() : parts.Components.back();
}

int OpenRetrying(const std::string& host, int flags, mode_t mode) {
  int fd;
  do fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

DosCause CauseOfHostError(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return DosCause::PermissionDenied;
    case EROFS: return DosCause::ReadOnlyFileSystem;
    case EISDIR: return DosCause::Directory;
    default: return DosCause::None;
  }
}

DosCause CauseOfFileType(std::uint32_t mode) {
  if (S_ISREG(mode)) return DosCause::None;
  if (S_ISDIR(mode)) return DosCause::Directory;
  if (S_ISFIFO(mode)) return DosCause::Fifo;
  if (S_ISSOCK(mode)) return DosCause::Socket;
  return DosCause::Device;  // character and block devices, and whatever else is no file
}

namespace {

DosResult CodeForOpen(int err, const std::string& hostPath) {
  switch (err) {
    case ENOENT: {
      FileStatus st{};
      return HostStat(ParentOf(hostPath).c_str(), st) == 0 && S_ISDIR(st.Mode) ? DosFileNotFound : DosPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT: return DosDiskFull;
    default: return DosAccessDenied;
  }
}

}  // namespace

DosResult DosCodeForOpen(int err, const std::string& hostPath) {
  return Refuse(CodeForOpen(err, hostPath), CauseOfHostError(err));
}

DosResult DosCodeForWrite(int err) {
  DosCause cause = CauseOfHostError(err);
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Refuse(DosDiskFull, cause);
    case EACCES:
    case EPERM:
    case EROFS:
    case EBADF: return Refuse(DosAccessDenied, cause);
    default: return Refuse(DosWriteFault, cause);
  }
}

DosResult DosCodeForRead(int err) {
  switch (err) {
    case EISDIR: return Refuse(DosAccessDenied, DosCause::Directory);
    case EBADF: return Refuse(DosAccessDenied, DosCause::None);
    default: return Refuse(DosReadFault, DosCause::None);
  }
}

DosResult DosCodeForScan(int err) {
  if (err == EMFILE || err == ENFILE) return Refuse(DosTooManyOpenFiles, DosCause::None);
  if (err == EACCES || err == EPERM) return Refuse(DosAccessDenied, DosCause::DirectoryUnreadable);
  return Refuse(DosReadFault, DosCause::DirectoryUnreadable);
}

DosResult DosOpen(std::string_view path, std::uint8_t mode, int& handle) {
  handle = -1;
  ShareRequest request;
  if (!RequestOf(mode, request)) return DosInvalidAccess;
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  FileStatus st{};
  if (HostStat(host.c_str(), st) != 0) return DosCodeForOpen(errno, host);
  // Only a regular file ends: a FIFO would block, a device never ends.
  if (DosCause type = CauseOfFileType(st.Mode); type != DosCause::None) return Refuse(DosAccessDenied, type);
  std::uint8_t attr = HostAttributes(host, st, LastName(parts));
  if (request.Write && (attr & AttrReadOnly)) return Refuse(DosAccessDenied, DosCause::ReadOnlyAttribute);

  int flags = !request.Write ? O_RDONLY : !request.Read ? O_WRONLY : O_RDWR;
  // Non-blocking, so that a FIFO put in the file's place after the check
  // cannot hold the open; a regular file reads and writes as without it.
  int fd = OpenRetrying(host, flags | O_NONBLOCK, 0);
  if (fd < 0) return DosCodeForOpen(errno, host);
  if (HostFstat(fd, st) != 0 || !S_ISREG(st.Mode)) {
    ::close(fd);
    return Refuse(DosAccessDenied, CauseOfFileType(st.Mode));
  }
  if (attr & AttrReadOnly) ShareAsReadOnlyFile(request);
  // A refusal of the sharing carries its cause.
  if (DosResult shared = AcquireShare(ActiveFileOps(), fd, request.Read, request.Write, request)) {
    ::close(fd);
    return shared;
  }
  RememberHandle(fd, OpenHandle{request.Read, request.Write});
  handle = fd;
  return DosOk;
}

DosResult DosCreate(std::string_view path, std::uint8_t attr, int& handle) {
  handle = -1;
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  if (parts.Components.empty()) return Refuse(DosAccessDenied, DosCause::Directory);
  FileStatus st{};
  bool existed = HostStat(host.c_str(), st) == 0;
  if (existed) {
    if (DosCause type = CauseOfFileType(st.Mode); type != DosCause::None) return Refuse(DosAccessDenied, type);
    if (HostAttributes(host, st, LastName(parts)) & AttrReadOnly)
      return Refuse(DosAccessDenied, DosCause::ReadOnlyAttribute);
  }
  int fd = OpenRetrying(host, O_RDWR | O_CREAT | O_NONBLOCK, 0666);
  if (fd < 0) return DosCodeForOpen(errno, host);
  if (HostFstat(fd, st) != 0 || !S_ISREG(st.Mode)) {
    ::close(fd);
    return Refuse(DosAccessDenied, CauseOfFileType(st.Mode));
  }
  ShareRequest request{true, true, ShareMode::Compatibility};
  // The sharing check comes before the truncation: a file another process
  // holds keeps its bytes.
  if (DosResult shared = AcquireShare(ActiveFileOps(), fd, true, true, request)) {
    ::close(fd);
    return shared;
  }
  if (::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    return DosCodeForWrite(err);
  }
  // DOS gives a created file the attributes asked for; archive and hidden
  // are best effort where the file system keeps no extended attributes.
  std::uint8_t stored = attr & StoredAttrMask;
  if (stored) {
    std::string text = FormatDosAttrib(stored);
    ::fsetxattr(fd, DosAttribName, text.data(), text.size(), 0);
  } else if (existed) {
    ::fremovexattr(fd, DosAttribName);
  }
  if (attr & AttrReadOnly) ::fchmod(fd, st.Mode & 07555);
  RememberHandle(fd, OpenHandle{true, true});
  handle = fd;
  return DosOk;
}

DosResult DosRead(int handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  const std::optional<OpenHandle> h = FindHandle(handle);
  if (!h) return DosInvalidHandle;
  if (!h->CanRead) return Refuse(DosAccessDenied, DosCause::None);
  auto* out = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(handle, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosCodeForRead(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return DosOk;
}

DosResult DosWrite(int handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  const std::optional<OpenHandle> h = FindHandle(handle);
  if (!h) return DosInvalidHandle;
  if (!h->CanWrite) return Refuse(DosAccessDenied, DosCause::None);
  const auto* in = static_cast<const char*>(buffer);
  while (done < count) {
    std::int64_t n = ActiveFileOps().Write(handle, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosCodeForWrite(errno);
    }
    if (n == 0) return DosWriteFault;
    done += static_cast<std::size_t>(n);
  }
  return DosOk;
}

DosResult DosSeek(int handle, std::int64_t offset, int origin, std::int64_t& position) {
  if (!FindHandle(handle)) return DosInvalidHandle;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return DosInvalidFunction;
  off_t at = ::lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return DosSeekError;
  position = at;
  return DosOk;
}

DosResult DosFileSize(int handle, std::int64_t& size) {
  if (!FindHandle(handle)) return DosInvalidHandle;
  FileStatus st{};
  if (HostFstat(handle, st) != 0) return DosReadFault;
  size = st.Size;
  return DosOk;
}

FileIdentity IdentityOf(const FileStatus& st) {
  FileIdentity identity;
  identity.Exists = true;
  identity.Device = st.Device;
  identity.Inode = st.Inode;
  identity.Size = st.Size;
  identity.ModifiedSeconds = st.Modified.Seconds;
  identity.ModifiedNanoseconds = st.Modified.Nanoseconds;
  return identity;
}

DosResult DosHandleIdentity(int handle, FileIdentity& identity) {
  identity = FileIdentity();
  if (!FindHandle(handle)) return DosInvalidHandle;
  FileStatus st{};
  if (HostFstat(handle, st) != 0) return DosReadFault;
  identity = IdentityOf(st);
  return DosOk;
}

DosResult DosHandle::Close() {
  if (handle_ < 0) return DosOk;
  return DosClose(std::exchange(handle_, -1));
}

DosResult DosOpen(std::string_view path, std::uint8_t mode, DosHandle& file) {
  file.Close();
  int handle = -1;
  const DosResult result = DosOpen(path, mode, handle);
  file = DosHandle(handle);
  return result;
}

DosResult DosClose(int handle) {
  if (!ForgetHandle(handle)) return DosInvalidHandle;
  // Linux releases the descriptor even when close reports an error.
  if (::close(handle) != 0 && errno == EIO) return DosWriteFault;
  return DosOk;
}

DosResult DosErase(std::string_view path) {
  DosEraser eraser;
  return eraser.Erase(path);
}

namespace {

// The host name given has in the directory open as dirFd (hostDir), found
// by HostSpelling's rule, with its own status (a symbolic link's, not its
// target's): 2 when there is none, or the host's error for the name.
DosResult FindName(int dirFd, const std::string& hostDir, const std::string& given, std::string& name, FileStatus& st) {
  std::string statted;
  auto exists = [&](const std::string& candidate) {
    if (HostStatAt(dirFd, candidate.c_str(), false, st) != 0) return false;
    statted = candidate;
    return true;
  };
  DosResult scanFailure = DosOk;
  name = HostSpelling(hostDir, given, exists, scanFailure);
  if (name.empty()) {
    if (scanFailure) return scanFailure;
    name = given;
  }
  if (name == statted || HostStatAt(dirFd, name.c_str(), false, st) == 0) return DosOk;
  // The directory is held open: a name missing from it is a missing file.
  if (errno == ENOENT) return Refuse(DosFileNotFound, DosCause::None);
  return DosCodeForOpen(errno, JoinHost(hostDir, name));
}

// The DOS attributes of the file open as fd (or, where it could not be
// opened, of path): the stat's bits and the stored value.
std::uint8_t AttributesOfOpen(int fd, const std::string& path, const FileStatus& st, std::string_view name) {
  if (fd < 0) return HostAttributes(path, st, name);
  char value[DosAttribMaxBytes];
  const std::int64_t n = ActiveFileOps().Fgetxattr(fd, DosAttribName, value, sizeof value);
  return AttributesOf(st, name, std::string_view(value, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// The file name in the directory open as dirFd opened as far as the host
// lets us: for reading and writing, else either; -1 when not at all.
int OpenToErase(int dirFd, const std::string& name, bool& readable, bool& writable) {
  auto open = [dirFd, &name](int flags) {
    int opened;
    do opened = ::openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (opened < 0 && errno == EINTR);
    return opened;
  };
  int fd;
  if ((fd = open(O_RDWR)) >= 0) readable = writable = true;
  else if ((fd = open(O_RDONLY)) >= 0) readable = true;
  else if ((fd = open(O_WRONLY)) >= 0) writable = true;
  return fd;
}

}  // namespace

DosEraser::~DosEraser() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

DosResult DosEraser::Enter(const DosPathParts& directory) {
  std::string key(1, directory.Drive);
  for (const std::string& component : directory.Components) key += "\\" + component;
  if (directoryFd_ >= 0 && key == dosDirectory_) return DosOk;
  if (directoryFd_ >= 0) ::close(directoryFd_);
  directoryFd_ = -1;
  if (DosResult r = ResolveHostPath(directory, hostDirectory_)) return r;
  // A handle to look names up in and remove them from, which needs no
  // right to read the directory, as erasing by path needs none.
  directoryFd_ = OpenRetrying(hostDirectory_, O_PATH | O_DIRECTORY, 0);
  if (directoryFd_ < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return Refuse(DosPathNotFound, DosCause::None);
    return DosCodeForOpen(err, hostDirectory_);
  }
  dosDirectory_ = std::move(key);
  return DosOk;
}

DosResult DosEraser::Erase(std::string_view path) {
  DosPathParts parts;
  if (DosResult r = SplitDosPath(path, true, parts)) return r;
  if (parts.Components.empty()) return Refuse(DosAccessDenied, DosCause::Directory);
  const std::string given = std::move(parts.Components.back());
  parts.Components.pop_back();
  if (DosResult r = Enter(parts)) return r;
  std::string name;
  FileStatus st{};
  if (DosResult r = FindName(directoryFd_, hostDirectory_, given, name, st)) return r;
  if (S_ISDIR(st.Mode)) return Refuse(DosAccessDenied, DosCause::Directory);
  // A symbolic link goes itself; what it names is checked as the file.
  FileStatus target = st;
  const bool targetThere = !S_ISLNK(st.Mode) || HostStatAt(directoryFd_, name.c_str(), true, target) == 0;
  if (targetThere && S_ISDIR(target.Mode)) return Refuse(DosAccessDenied, DosCause::Directory);
  // "X\" names a directory: a file of that name is no such path.
  if (parts.TrailingSeparator) return Refuse(DosPathNotFound, DosCause::None);
  const std::string host = JoinHost(hostDirectory_, name);
  // DOS with sharing refuses to erase a file another process holds open; we
  // hold it in compatibility mode while it goes. A file without the owner's
  // write permission is read-only whatever it stores, and is not opened at
  // all.
  bool readable = false, writable = false;
  int fd = targetThere && S_ISREG(target.Mode) && (target.Mode & S_IWUSR)
               ? OpenToErase(directoryFd_, name, readable, writable)
               : -1;
  if (targetThere && (AttributesOfOpen(fd, host, target, given) & AttrReadOnly)) {
    if (fd >= 0) ::close(fd);
    return Refuse(DosAccessDenied, DosCause::ReadOnlyAttribute);
  }
  if (fd >= 0) {
    // Its open and compatibility markers: every other open checks the one or
    // the other, so none starts while the file goes; what a writer would take
    // besides keeps out no open these do not.
    const ShareRequest request{false, false, ShareMode::Compatibility};
    if (DosResult shared = AcquireShareUntilClose(ActiveFileOps(), fd, readable, writable, request)) {
      ::close(fd);
      return shared;
    }
  }
  const int rc = ::unlinkat(directoryFd_, name.c_str(), 0);
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (rc == 0) return DosOk;
  if (err == ENOENT) return Refuse(DosFileNotFound, DosCause::None);
  return DosCodeForOpen(err, host);
}

DosResult DosMakeDir(std::string_view path) {
  DosPathParts parts;
  std::string host;
  if (DosResult r = ResolveDosPath(path, parts, host)) return r;
  if (parts.Components.empty()) return Refuse(DosAccessDenied, DosCause::Directory);
  if (::mkdir(host.c_str(), 0777) != 0) {
    int err = errno;
    if (err == EEXIST) return Refuse(DosAccessDenied, DosCause::None);
    DosResult code = DosCodeForOpen(err, host);
    return code == DosFileNotFound ? DosPathNotFound : code;
  }
  return DosOk;
}

DosResult DosLockRange(int handle, std::int64_t offset, std::int64_t length, bool lock) {
  const std::optional<OpenHandle> h = FindHandle(handle);
  if (!h) return DosInvalidHandle;
  if (offset < 0 || length <= 0) return DosInvalidFunction;
  // A write lock needs a descriptor that can write; a read-only handle takes
  // a read lock, which still keeps out every other writer's lock.
  LockRange range{!lock ? LockKind::Unlocked : h->CanWrite ? LockKind::Write : LockKind::Read, offset, length};
  int rc;
  do rc = ActiveFileOps().Lock(handle, LockCommand::Set, range);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return DosOk;
  if (errno == EAGAIN || errno == EACCES) return Refuse(DosAccessDenied, DosCause::LockConflict);
  // Where the host keeps no locks there is nobody to exclude.
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return DosOk;
  return Refuse(DosAccessDenied, DosCause::None);
}
