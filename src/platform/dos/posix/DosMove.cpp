// Moving a file to another directory in halves: first a whole second name
// for it in the target (a hard link, or across host file systems a copy that
// is complete and on disk before it gets the final name), then, once the
// caller has moved what refers to it, the original goes. Every host call
// that changes a file goes through FileOps, so tests fail each step in turn.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/dos/Dos.h"
#include "platform/dos/posix/PosixHost.h"

namespace {

// Why a file cannot be moved from or to, by what it is: None for a regular file.
DosCause CauseOfEntry(const FileStatus& st) {
  return S_ISLNK(st.Mode) ? DosCause::SymbolicLink : CauseOfFileType(st.Mode);
}

// The source opened and held as a compatibility-mode writer, as an erase
// holds it, so a file another program has open (an upload being written) is
// refused rather than moved from under it.
DosResult HoldSource(FileOps& ops, const std::string& host, int& fd) {
  bool writable = true;
  fd = ops.Open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  if (fd < 0) {
    writable = false;
    fd = ops.Open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  }
  if (fd < 0) return DosCodeForOpen(errno, host);
  ShareRequest request{false, true, ShareMode::Compatibility};
  return AcquireShare(ops, fd, true, writable, request);
}

// Reads up to count bytes at offset, continuing short reads: the count read
// (less only at the end), or -1 with errno set. Through FileOps, so that a
// test fails a read of the copy as it fails its writes.
ssize_t ReadAt(FileOps& ops, int fd, char* buffer, std::size_t count, off_t at) {
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t got = ops.Pread(fd, buffer + done, count - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Whether the two regular files hold the same bytes (their sizes are equal).
bool SameBytes(FileOps& ops, const std::string& a, const std::string& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  const int fb = fa < 0 ? -1 : ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> bufferA(65536), bufferB(65536);
  for (off_t at = 0; same;) {
    const ssize_t gotA = ReadAt(ops, fa, bufferA.data(), bufferA.size(), at);
    const ssize_t gotB = ReadAt(ops, fb, bufferB.data(), bufferB.size(), at);
    same =
        gotA >= 0 && gotA == gotB && std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(gotA)) == 0;
    if (gotA <= 0) break;
    at += gotA;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// Every byte of source written to out, continuing short writes.
DosResult CopyBytes(FileOps& ops, int source, int out) {
  std::vector<char> buffer(65536);
  for (off_t at = 0;;) {
    const ssize_t got = ReadAt(ops, source, buffer.data(), buffer.size(), at);
    if (got < 0) return DosCodeForRead(errno);
    if (got == 0) return DosOk;
    for (ssize_t done = 0; done < got;) {
      const std::int64_t n = ops.Write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return DosCodeForWrite(n < 0 ? errno : ENOSPC);
      done += n;
    }
    at += got;
  }
}

// The copy's DOS attributes and time as the source's, then flushed and its
// size checked.
DosResult FinishCopy(FileOps& ops, int source, const FileStatus& st, int out) {
  char attrib[DosAttribMaxBytes];
  const ssize_t attribSize = ::fgetxattr(source, DosAttribName, attrib, sizeof attrib);
  if (attribSize > 0) ops.Fsetxattr(out, DosAttribName, attrib, static_cast<std::size_t>(attribSize));
  const struct timespec times[2] = {{st.Accessed.Seconds, st.Accessed.Nanoseconds},
                                    {st.Modified.Seconds, st.Modified.Nanoseconds}};
  ::futimens(out, times);
  if (ops.Fsync(out) != 0) return DosCodeForWrite(errno);
  FileStatus copied{};
  if (ops.Fstat(out, copied) != 0 || copied.Size != st.Size) return DosWriteFault;
  return DosOk;
}

// File systems that keep one name per file (FAT, some network file systems)
// or forbid this user a link to the file.
bool LinksRefused(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK; }

// File systems (or kernels) without the rename that never replaces.
bool NoReplaceRefused(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

}  // namespace

DosResult HostRenameNoReplace(const std::string& from, const std::string& to) {
  FileOps& ops = ActiveFileOps();
  const auto exists = [] { return Refuse(DosAccessDenied, DosCause::FileExists); };
  if (ops.RenameNoReplace(from.c_str(), to.c_str()) == 0) return DosOk;
  if (errno == EEXIST) return exists();
  if (!NoReplaceRefused(errno)) return DosCodeForWrite(errno);
  // A second name never replaces either; then the first goes. Should that
  // fail, the file has both names, and the first is a temporary name the
  // next write of the name removes.
  if (ops.Link(from.c_str(), to.c_str()) == 0) {
    ops.Unlink(from.c_str());
    return DosOk;
  }
  if (errno == EEXIST) return exists();
  if (!LinksRefused(errno)) return DosCodeForWrite(errno);
  // Neither (a FAT file system on an old kernel): the name looked for, then
  // the plain rename, with the window between the two left open.
  FileStatus there{};
  if (ops.Lstat(to.c_str(), there) == 0) return exists();
  if (ops.Rename(from.c_str(), to.c_str()) != 0) return DosCodeForWrite(errno);
  return DosOk;
}

int DosSetHandleCount(int count) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 20;  // what DOS gives a program
  const auto wanted = static_cast<rlim_t>(count);
  if (limit.rlim_cur < wanted) {
    const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    struct rlimit next = limit;
    next.rlim_cur = raised;
    if (setrlimit(RLIMIT_NOFILE, &next) == 0) limit = next;
  }
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > wanted ? count : static_cast<int>(limit.rlim_cur);
}

DosFileMove::~DosFileMove() {
  if (held_ >= 0) ActiveFileOps().Close(held_);
}

DosResult DosFileMove::Check(std::string_view from, std::string_view to, DosTargetNames* names) {
  DosPathParts source, target;
  names_ = names;
  if (DosResult r = ResolveDosPath(from, source, sourceHost_)) return r;
  if (DosResult r = names ? ResolveTarget(to, target) : ResolveDosPath(to, target, targetHost_)) return r;
  if (source.Components.empty() || target.Components.empty()) return Refuse(DosAccessDenied, DosCause::Directory);
  FileOps& ops = ActiveFileOps();
  FileStatus st{};
  if (ops.Lstat(sourceHost_.c_str(), st) != 0) return DosCodeForOpen(errno, sourceHost_);
  if (DosCause cause = CauseOfEntry(st); cause != DosCause::None) return Refuse(DosAccessDenied, cause);
  FileStatus there{};
  how_ = How::None;
  if (ops.Lstat(targetHost_.c_str(), there) != 0) return errno == ENOENT ? DosOk : DosCodeForOpen(errno, targetHost_);
  if (DosCause cause = CauseOfEntry(there); cause != DosCause::None) return Refuse(DosAccessDenied, cause);
  // The same directory under another name (a linked directory, another
  // drive letter): the "copy" found there is the file itself.
  FileStatus sourceDir{};
  FileStatus targetDir{};
  if (ops.Stat(HostDirOf(sourceHost_).c_str(), sourceDir) != 0) return DosCodeForOpen(errno, sourceHost_);
  if (ops.Stat(HostDirOf(targetHost_).c_str(), targetDir) != 0) return DosCodeForOpen(errno, targetHost_);
  if (sourceDir.Device == targetDir.Device && sourceDir.Inode == targetDir.Inode)
    return Refuse(DosAccessDenied, DosCause::FileExists);
  // DOS never moves a file over another; a copy of this very file is what a
  // move cut short left behind.
  const bool same = (there.Device == st.Device && there.Inode == st.Inode) ||
                    (there.Size == st.Size && SameBytes(ops, sourceHost_, targetHost_));
  if (!same) return Refuse(DosAccessDenied, DosCause::FileExists);
  how_ = How::Found;
  return DosOk;
}

// As ResolveDosPath, with the last name looked up among the batch's names
// instead of in a scan of the directory: the spelling as asked, then in
// capitals, then any spelling another program gave it.
DosResult DosFileMove::ResolveTarget(std::string_view to, DosPathParts& target) {
  if (DosResult r = SplitDosPath(to, true, target)) return r;
  if (target.Components.empty()) return DosOk;
  DosPathParts dirParts = target;
  dirParts.Components.pop_back();
  std::string dir;
  if (DosResult r = ResolveHostPath(dirParts, dir)) return r;
  const std::string& name = target.Components.back();
  targetHost_ = JoinHost(dir, name);
  if (HostNameExists(targetHost_)) return DosOk;
  const std::string upper = JoinHost(dir, UpperCase(name));
  if (upper != targetHost_ && HostNameExists(upper)) {
    targetHost_ = upper;
    return DosOk;
  }
  DosTargetNames& names = *names_;
  if (!names.read_ || names.directory_ != dir) ReadNames(dir, names);
  if (names.fault_) return names.fault_;
  auto found = names.folded_.find(UpperCase(name));
  if (found != names.folded_.end()) targetHost_ = JoinHost(dir, found->second);
  return DosOk;
}

void DosFileMove::ReadNames(const std::string& dir, DosTargetNames& names) {
  names.read_ = true;
  names.directory_ = dir;
  names.fault_ = DosOk;
  names.folded_.clear();
  names.temporary_.clear();
  FileOps& ops = ActiveFileOps();
  FileDirectory* d = ops.Opendir(dir.c_str());
  if (!d) {
    if (errno != ENOENT && errno != ENOTDIR) names.fault_ = DosCodeForScan(errno);
    return;
  }
  DirectoryEntry e;
  for (;;) {
    errno = 0;
    if (!ops.Readdir(d, e)) {
      if (errno != 0) names.fault_ = DosCodeForScan(errno);
      break;
    }
    if (e.Name == "." || e.Name == "..") continue;
    if (IsTempFileName(e.Name)) names.temporary_.push_back(e.Name);
    auto [it, added] = names.folded_.emplace(UpperCase(e.Name), e.Name);
    if (!added && e.Name < it->second) it->second = e.Name;
  }
  ops.Closedir(d);
}

// The name now stands in the target (or no longer does) for the next
// Check of the batch.
void DosFileMove::NoteTarget(bool there) {
  if (!names_ || !names_->read_ || names_->directory_ != HostDirOf(targetHost_)) return;
  const std::string name = HostNameOf(targetHost_);
  const std::string key = UpperCase(name);
  auto it = names_->folded_.find(key);
  if (there && (it == names_->folded_.end() || name < it->second)) names_->folded_[key] = name;
  if (!there && it != names_->folded_.end() && it->second == name) names_->folded_.erase(it);
}

DosResult DosFileMove::Place(bool flushNow) {
  FileOps& ops = ActiveFileOps();
  if (DosResult r = HoldSource(ops, sourceHost_, held_)) return r;
  if (how_ == How::Found) return DosOk;
  if (ops.Link(sourceHost_.c_str(), targetHost_.c_str()) != 0) {
    if (errno == EEXIST) return Refuse(DosAccessDenied, DosCause::FileExists);
    // Another file system, or one without a second name for a file (or that
    // refuses this user one): a copy, so that the file is still whole in
    // both places until its records have moved. A rename would leave the
    // source's record naming a file that is gone.
    if (errno == EXDEV || LinksRefused(errno)) return Copy(flushNow);
    return DosCodeForOpen(errno, targetHost_);
  }
  how_ = How::Linked;
  NoteTarget(true);
  if (!flushNow) return DosOk;
  if (DosResult r = FlushDirectory(ops, HostDirOf(targetHost_))) {
    TakeBack();
    return r;
  }
  return DosOk;
}

// The copy is written under a temporary name that no listing shows and the
// next move of the name removes once its process is gone; only a copy that is
// whole and on disk gets the final name.
DosResult DosFileMove::Copy(bool flushNow) {
  FileOps& ops = ActiveFileOps();
  const std::string dir = HostDirOf(targetHost_);
  std::vector<std::string> leftovers;
  if (names_ && names_->read_ && names_->directory_ == dir)
    RemoveOldTempFilesAmong(ops, dir, HostNameOf(targetHost_), names_->temporary_, leftovers);
  else RemoveOldTempFiles(ops, dir, HostNameOf(targetHost_), leftovers);
  FileStatus st{};
  if (ops.Fstat(held_, st) != 0) return DosCodeForRead(errno);
  const std::string temp = TempPathFor(dir, HostNameOf(targetHost_));
  const int out = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, st.Mode & 07777);
  if (out < 0) return DosCodeForOpen(errno, temp);
  DosResult result = CopyBytes(ops, held_, out);
  if (result == DosOk) result = FinishCopy(ops, held_, st, out);
  if (ops.Close(out) != 0 && result == DosOk) result = DosCodeForWrite(errno);
  // A file another program made under the name meanwhile is never replaced.
  if (result == DosOk) result = HostRenameNoReplace(temp, targetHost_);
  if (result != DosOk) {
    ops.Unlink(temp.c_str());
    return result;
  }
  how_ = How::Copied;
  NoteTarget(true);
  if (!flushNow) return DosOk;
  if (DosResult r = FlushDirectory(ops, dir)) {
    TakeBack();
    return r;
  }
  return DosOk;
}

DosResult DosFileMove::FlushTarget() { return FlushDirectory(ActiveFileOps(), HostDirOf(targetHost_)); }

void DosFileMove::TakeBack() {
  FileOps& ops = ActiveFileOps();
  if (how_ == How::Linked || how_ == How::Copied) {
    ops.Unlink(targetHost_.c_str());
    NoteTarget(false);
  }
  if (how_ != How::Found) how_ = How::None;
}

DosResult DosFileMove::Finish() {
  FileOps& ops = ActiveFileOps();
  DosResult result = DosOk;
  if (ops.Unlink(sourceHost_.c_str()) != 0 && errno != ENOENT) result = DosCodeForOpen(errno, sourceHost_);
  if (held_ >= 0) ops.Close(held_);
  held_ = -1;
  return result;
}
