// The safe whole-file rewrite: a temporary file beside the old one, flushed,
// given the old file's mode, owner and extended attributes, renamed over it,
// and the directory flushed. Every host step goes through FileOps.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {

std::string DirOf(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string NameOf(const std::string& hostPath) { return hostPath.substr(hostPath.rfind('/') + 1); }

// ".<name>.zirk-<pid>-<n>.tmp": a dot-file, so listings hide it, and one that
// names the process that left it behind.
std::string TempPathFor(const std::string& dir, const std::string& name) {
  static unsigned counter = 0;
  std::string base = name.size() > 200 ? name.substr(0, 200) : name;
  std::string temp = "." + base + ".zirk-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
  return dir == "/" ? "/" + temp : dir + "/" + temp;
}

bool Ignorable(int err) { return err == EPERM || err == ENOTSUP || err == EACCES; }

// Reads one extended attribute of fd whole; false on a host error (err set).
bool ReadXattr(FileOps& ops, int fd, const char* name, std::string& value, int& err) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = ops.Fgetxattr(fd, name, nullptr, 0);
    if (size < 0) {
      err = errno;
      return false;
    }
    value.assign(static_cast<std::size_t>(size), '\0');
    ssize_t got = ops.Fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) {
      err = errno;
      return false;
    }
  }
  err = ERANGE;
  return false;
}

// Every extended attribute of oldFd onto tempFd, except the DOS attributes;
// those the host refuses to set (other users' namespaces, ACLs on a file
// system without them) are left behind. Returns 0 or the DOS failure.
DosResult CarryXattrs(FileOps& ops, int oldFd, int tempFd, std::string& dosAttrib, bool& hadDosAttrib) {
  hadDosAttrib = false;
  ssize_t size = ops.Flistxattr(oldFd, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? DosOk : DosReadFault;
  std::vector<char> list(static_cast<std::size_t>(size) + 1, '\0');
  size = ops.Flistxattr(oldFd, list.data(), list.size() - 1);
  if (size < 0) return DosReadFault;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    std::string name(list.data() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    int err = 0;
    if (!ReadXattr(ops, oldFd, name.c_str(), value, err)) {
      if (err == ENODATA) continue;  // went away meanwhile
      return DosReadFault;
    }
    if (name == DosAttribName) {
      hadDosAttrib = true;
      dosAttrib = value;
      continue;
    }
    if (ops.Fsetxattr(tempFd, name.c_str(), value.data(), value.size()) != 0 && !Ignorable(errno))
      return DosCodeForWrite(errno);
  }
  return DosOk;
}

}  // namespace

RewriteResult DosRewriteFile(std::string_view path, std::string_view bytes, std::uint8_t attr) {
  FileOps& ops = ActiveFileOps();
  RewriteResult result;
  auto notReplaced = [&](DosResult code) {
    result.Outcome = RewriteOutcome::NotReplaced;
    result.Code = code;
    return result;
  };

  DosPathParts parts;
  if (DosResult r = SplitDosPath(path, true, parts)) return notReplaced(r);
  if (parts.Components.empty()) return notReplaced(DosAccessDenied);
  std::string host = HostPathOfParts(parts);
  // A symbolic link stays a link: the file it names is the one replaced.
  struct stat linkSt{};
  if (::lstat(host.c_str(), &linkSt) == 0 && S_ISLNK(linkSt.st_mode)) {
    if (char* real = ::realpath(host.c_str(), nullptr)) {
      host = real;
      std::free(real);
    }
  }
  std::string dir = DirOf(host);
  std::string name = NameOf(host);

  // The old file, held as a compatibility-mode writer until the new one is
  // in its place, so that no other process opens it half-way.
  int oldFd = ops.Open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY, 0);
  struct stat oldSt{};
  bool existed = oldFd >= 0;
  if (!existed && errno != ENOENT) return notReplaced(DosCodeForOpen(errno, host));
  auto closeOld = [&] {
    if (oldFd >= 0) ops.Close(oldFd);
    oldFd = -1;
  };
  if (existed) {
    if (ops.Fstat(oldFd, &oldSt) != 0) {
      closeOld();
      return notReplaced(DosReadFault);
    }
    std::string stored;
    int err = 0;
    std::uint8_t storedAttr = 0;
    if (ReadXattr(ops, oldFd, DosAttribName, stored, err)) ParseDosAttrib(stored, storedAttr);
    if (!S_ISREG(oldSt.st_mode) || !(oldSt.st_mode & S_IWUSR) || (storedAttr & AttrReadOnly)) {
      closeOld();
      return notReplaced(DosAccessDenied);
    }
    ShareRequest request{false, true, ShareMode::Compatibility};
    if (AcquireShare(ops, oldFd, true, true, request) != DosOk) {
      closeOld();
      return notReplaced(DosAccessDenied);
    }
  } else {
    struct stat dirSt{};
    if (::stat(dir.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode)) return notReplaced(DosPathNotFound);
  }

  std::string tempPath = TempPathFor(dir, name);
  int tempFd = ops.Open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        existed ? 0600 : 0666);
  if (tempFd < 0) {
    int err = errno;
    closeOld();
    return notReplaced(err == ENOSPC || err == EDQUOT ? DosDiskFull : DosCodeForOpen(err, tempPath));
  }
  auto abandon = [&](DosResult code) {
    if (tempFd >= 0) ops.Close(tempFd);
    ops.Unlink(tempPath.c_str());
    closeOld();
    return notReplaced(code);
  };

  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ops.Write(tempFd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon(DosCodeForWrite(errno));
    if (n == 0) return abandon(DosWriteFault);
    done += static_cast<std::size_t>(n);
  }

  std::string oldDosAttrib;
  bool hadDosAttrib = false;
  mode_t mode = 0;
  if (existed) {
    struct stat tempSt{};
    if (ops.Fstat(tempFd, &tempSt) != 0) return abandon(DosReadFault);
    if (tempSt.st_uid != oldSt.st_uid || tempSt.st_gid != oldSt.st_gid) {
      // Only a privileged process may give a file away; keep at least the
      // group where we are a member of it.
      if (ops.Fchown(tempFd, oldSt.st_uid, oldSt.st_gid) != 0) {
        if (errno != EPERM) return abandon(DosAccessDenied);
        if (ops.Fchown(tempFd, static_cast<uid_t>(-1), oldSt.st_gid) != 0 && errno != EPERM)
          return abandon(DosAccessDenied);
      }
    }
    mode = oldSt.st_mode & 07777;
    // After the owner, since a change of owner clears the set-id bits.
    if (ops.Fchmod(tempFd, mode) != 0) return abandon(DosAccessDenied);
    if (DosResult r = CarryXattrs(ops, oldFd, tempFd, oldDosAttrib, hadDosAttrib)) return abandon(r);
  }

  std::uint8_t stored = attr & StoredAttrMask;
  std::uint8_t oldBits = 0;
  bool keepOld = hadDosAttrib && ParseDosAttrib(oldDosAttrib, oldBits) && (oldBits & StoredAttrMask) == stored &&
                 !(oldBits & AttrReadOnly);
  if (stored || hadDosAttrib) {
    std::string text = keepOld ? oldDosAttrib : FormatDosAttrib(stored);
    if (ops.Fsetxattr(tempFd, DosAttribName, text.data(), text.size()) != 0 && !Ignorable(errno))
      return abandon(DosCodeForWrite(errno));
  }
  if (attr & AttrReadOnly) {
    if (!existed) {
      struct stat tempSt{};
      if (ops.Fstat(tempFd, &tempSt) != 0) return abandon(DosReadFault);
      mode = tempSt.st_mode & 07777;
    }
    if (ops.Fchmod(tempFd, mode & ~mode_t{0222}) != 0) return abandon(DosAccessDenied);
  }

  if (ops.Fsync(tempFd) != 0) return abandon(DosCodeForWrite(errno));
  int closeResult = ops.Close(tempFd);
  tempFd = -1;
  if (closeResult != 0) return abandon(DosCodeForWrite(errno));
  if (ops.Rename(tempPath.c_str(), host.c_str()) != 0) return abandon(DosCodeForWrite(errno));
  closeOld();

  result.Outcome = RewriteOutcome::Replaced;
  result.Code = DosOk;
  int dirFd = ops.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dirFd < 0) {
    result.Outcome = RewriteOutcome::ReplacedNotDurable;
    result.Code = DosWriteFault;
    return result;
  }
  if (ops.Fsync(dirFd) != 0) {
    result.Outcome = RewriteOutcome::ReplacedNotDurable;
    result.Code = DosCodeForWrite(errno);
  }
  ops.Close(dirFd);
  return result;
}
