// Moving a file to another directory, as DOS function 56h moves it within a
// drive, and across host file systems (a file area on another disk) by a
// copy that is flushed and checked before the original goes. Every host call
// that changes a file goes through FileOps, so tests fail each step in turn.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/Dos.h"
#include "platform/dos/DosHost.h"

namespace {

// The source opened and held as a compatibility-mode writer, as an erase
// holds it, so a file another program has open (an upload being written) is
// refused rather than moved from under it.
struct HeldSource {
  int Fd = -1;
  ~HeldSource() {
    if (Fd >= 0) ::close(Fd);
  }
};

DosResult HoldSource(const std::string& host, HeldSource& held) {
  bool writable = true;
  held.Fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (held.Fd < 0) {
    writable = false;
    held.Fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  }
  if (held.Fd < 0) return DosCodeForOpen(errno, host);
  ShareRequest request{false, true, ShareMode::Compatibility};
  return AcquireShare(ActiveFileOps(), held.Fd, true, writable, request);
}

// Every byte of source written to out.
DosResult CopyBytes(FileOps& ops, int source, int out) {
  char buffer[65536];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(source, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosCodeForRead(errno);
    if (got == 0) return DosOk;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ops.Write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return DosCodeForWrite(n < 0 ? errno : ENOSPC);
      done += n;
    }
    at += got;
  }
}

// The copy's DOS attributes and time as the source's, then flushed and its
// size checked.
DosResult FinishCopy(FileOps& ops, int source, const struct stat& st, int out) {
  char attrib[64];
  const ssize_t attribSize = ::fgetxattr(source, DosAttribName, attrib, sizeof attrib);
  if (attribSize > 0) ops.Fsetxattr(out, DosAttribName, attrib, static_cast<std::size_t>(attribSize));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out, times);
  if (ops.Fsync(out) != 0) return DosCodeForWrite(errno);
  struct stat copied {};
  if (ops.Fstat(out, &copied) != 0 || copied.st_size != st.st_size) return DosWriteFault;
  return DosOk;
}

// Copies the held source to target (which must not exist): the bytes, the
// mode, the time and the DOS attributes; flushed, and its size checked. On
// any failure the partial copy is removed.
DosResult CopyAcross(FileOps& ops, int source, const struct stat& st, const std::string& target) {
  const int out = ops.Open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) return DosCodeForOpen(errno, target);
  DosResult result = CopyBytes(ops, source, out);
  if (result == DosOk) result = FinishCopy(ops, source, st, out);
  if (ops.Close(out) != 0 && result == DosOk) result = DosCodeForWrite(errno);
  if (result != DosOk) ops.Unlink(target.c_str());
  return result;
}

}  // namespace

DosResult DosMoveFile(std::string_view from, std::string_view to) {
  DosPathParts source, target;
  if (DosResult r = SplitDosPath(from, true, source)) return r;
  if (DosResult r = SplitDosPath(to, true, target)) return r;
  if (source.Components.empty() || target.Components.empty()) return DosAccessDenied;
  const std::string sourceHost = HostPathOfParts(source), targetHost = HostPathOfParts(target);
  struct stat st {};
  if (::lstat(sourceHost.c_str(), &st) != 0) return DosCodeForOpen(errno, sourceHost);
  if (!S_ISREG(st.st_mode)) return DosAccessDenied;
  // DOS never moves a file over another.
  struct stat existing {};
  if (::lstat(targetHost.c_str(), &existing) == 0) return DosAccessDenied;
  HeldSource held;
  if (DosResult r = HoldSource(sourceHost, held)) return r;
  FileOps& ops = ActiveFileOps();
  if (ops.Rename(sourceHost.c_str(), targetHost.c_str()) == 0) return DosOk;
  if (errno != EXDEV) return DosCodeForOpen(errno, targetHost);
  if (DosResult r = CopyAcross(ops, held.Fd, st, targetHost)) return r;
  // The copy is whole and on disk: only now does the original go. Should it
  // stay, the copy goes instead, so the file is never in both places.
  if (ops.Unlink(sourceHost.c_str()) != 0) {
    const int err = errno;
    ops.Unlink(targetHost.c_str());
    return DosCodeForOpen(err, sourceHost);
  }
  return DosOk;
}
