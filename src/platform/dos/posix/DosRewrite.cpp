// The safe whole-file rewrite: a temporary file beside the old one, flushed,
// given the old file's mode, owner and extended attributes, renamed over it,
// and the directory flushed. Every host step goes through FileOps; of the
// case-insensitive name lookup, shared with every DOS service, only its
// directory reads do.
//
// The steps, in order: resolve the target, hold the old file, remove the
// temporary files earlier rewrites of it left, write the temporary file,
// carry owner and extended attributes, apply the DOS attributes, commit
// (compared with the identity the caller read, when it gave one, then the
// rename). Until the rename in the commit, a failing step leaves the old
// file as it was and removes the temporary file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/posix/PosixHost.h"

namespace {

// ".<name>.zirk-": the start of the temporary files of name; a long name is
// cut so that the temporary name still fits the host's limit.
std::string TempPrefix(const std::string& name) {
  return "." + (name.size() > 200 ? name.substr(0, 200) : name) + ".zirk-";
}

// The digits of text as a number, or -1 when text is no plain number that fits.
long long Digits(std::string_view text) {
  if (text.empty() || text.size() > 10) return -1;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The process a temporary file of prefix's file names, or 0 when name is none.
pid_t TempFileProcess(std::string_view name, std::string_view prefix) {
  constexpr std::string_view Suffix = ".tmp";
  if (name.size() <= prefix.size() + Suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - Suffix.size()) != Suffix)
    return 0;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - Suffix.size());
  std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || Digits(rest.substr(dash + 1)) < 0) return 0;
  long long pid = Digits(rest.substr(0, dash));
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Whether the process a temporary file names can no longer be writing it:
// this one (which rewrites one file at a time), or one that no longer exists.
bool WriterGone(pid_t pid) { return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH); }

// How a temporary file left behind is named to the sysop: the DOS path of its
// directory and its host name.
std::string LeftoverName(const std::string& dir, const std::string& name) {
  std::string dosDir;
  if (!DosPathOf(dir, dosDir)) return JoinHost(dir, name);
  if (dosDir.back() != '\\') dosDir += '\\';
  return dosDir + name;
}

}  // namespace

// ".<name>.zirk-<pid>-<n>.tmp": a dot-file, so listings hide it, and one that
// names the process that left it behind.
std::string TempPathFor(const std::string& dir, const std::string& name) {
  static unsigned counter = 0;
  std::string temp = TempPrefix(name) + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
  return JoinHost(dir, temp);
}

DosResult FlushDirectory(FileOps& ops, const std::string& dir) {
  const int fd = ops.Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return DosCodeForOpen(errno, dir);
  DosResult result = ops.Fsync(fd) == 0 ? DosOk : DosCodeForWrite(errno);
  if (ops.Close(fd) != 0 && result == DosOk) result = DosCodeForWrite(errno);
  return result;
}

// Removes the temporary files of name that earlier writes left behind
// (after a failed rename whose clean-up failed too, or the death of their
// process). Another process's file goes only when that process is gone: a
// rewrite in flight holds the old file, which this one now holds, and a move
// in flight is a process that still runs. What cannot be removed is named in
// leftovers.
void RemoveOldTempFiles(FileOps& ops, const std::string& dir, const std::string& name,
                        std::vector<std::string>& leftovers) {
  FileDirectory* listing = ops.Opendir(dir.c_str());
  if (!listing) return;
  std::vector<std::string> names;
  DirectoryEntry e;
  for (;;) {
    errno = 0;
    if (!ops.Readdir(listing, e)) break;
    if (IsTempFileName(e.Name)) names.push_back(e.Name);
  }
  ops.Closedir(listing);
  RemoveOldTempFilesAmong(ops, dir, name, names, leftovers);
}

void RemoveOldTempFilesAmong(FileOps& ops, const std::string& dir, const std::string& name,
                             const std::vector<std::string>& names, std::vector<std::string>& leftovers) {
  const std::string prefix = TempPrefix(name);
  for (const std::string& temp : names) {
    const pid_t pid = TempFileProcess(temp, prefix);
    if (pid <= 0 || !WriterGone(pid)) continue;
    if (ops.Unlink(JoinHost(dir, temp).c_str()) != 0 && errno != ENOENT) leftovers.push_back(LeftoverName(dir, temp));
  }
}

namespace {

// The temporary files the last whole read of each directory found, by host
// directory; the directory searches of several threads note them at once.
struct TempFilesSeen {
  std::mutex Lock;
  std::unordered_map<std::string, std::vector<std::string>> ByDirectory;
};

TempFilesSeen& Seen() {
  static TempFilesSeen seen;
  return seen;
}

std::string DirectoryKey(const std::string& dir) {
  return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

}  // namespace

void NoteTempFiles(const std::string& dir, std::vector<std::string> names) {
  TempFilesSeen& seen = Seen();
  const std::lock_guard<std::mutex> held(seen.Lock);
  seen.ByDirectory[DirectoryKey(dir)] = std::move(names);
}

bool KnownTempFiles(const std::string& dir, std::vector<std::string>& names) {
  TempFilesSeen& seen = Seen();
  const std::lock_guard<std::mutex> held(seen.Lock);
  auto it = seen.ByDirectory.find(DirectoryKey(dir));
  if (it == seen.ByDirectory.end()) return false;
  names = it->second;
  return true;
}

bool IsTempFileName(std::string_view name) {
  return name.size() > 1 && name[0] == '.' && name.find(".zirk-") != std::string_view::npos && name.ends_with(".tmp");
}

namespace {

bool Ignorable(int err) { return err == EPERM || err == ENOTSUP || err == EACCES; }

// Reads one extended attribute of fd whole; false on a host error (err set).
bool ReadXattr(FileOps& ops, int fd, const char* name, std::string& value, int& err) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::int64_t size = ops.Fgetxattr(fd, name, nullptr, 0);
    if (size < 0) {
      err = errno;
      return false;
    }
    value.assign(static_cast<std::size_t>(size), '\0');
    std::int64_t got = ops.Fgetxattr(fd, name, value.data(), value.size());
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
  std::int64_t size = ops.Flistxattr(oldFd, nullptr, 0);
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

// Where the new bytes go: a symbolic link is followed, so the file it names
// is the one replaced and the link stays a link.
struct RewriteTarget {
  std::string Host;
  std::string Dir;
  std::string Name;
};

// The old file, held as a compatibility-mode writer until the new one is in
// its place, so that no other process opens it half-way.
struct HeldFile {
  int Fd = -1;
  bool Existed = false;
  FileStatus St{};
};

struct TempFile {
  std::string Path;
  int Fd = -1;
  bool Created = false;  // the name exists on the host and must go on failure
};

RewriteResult Result(RewriteOutcome outcome, DosResult code) {
  RewriteResult result;
  result.Outcome = outcome;
  result.Code = code;
  return result;
}

// What the old file had that the DOS attributes step needs.
struct CarriedState {
  std::uint32_t Mode = 0;
  bool HadDosAttrib = false;
  std::string DosAttrib;
};

// A symbolic link at host is replaced by the path of the file it names. A
// dangling link keeps its own path; any other failure to tell stops here,
// since the link would otherwise be overwritten by a plain file.
DosResult FollowLink(FileOps& ops, std::string& host) {
  FileStatus linkSt{};
  if (ops.Lstat(host.c_str(), linkSt) != 0) return errno == ENOENT ? DosOk : DosCodeForOpen(errno, host);
  if (!S_ISLNK(linkSt.Mode)) return DosOk;
  std::string real;
  if (ops.Realpath(host.c_str(), real) != 0) return errno == ENOENT ? DosOk : DosCodeForOpen(errno, host);
  host = std::move(real);
  return DosOk;
}

DosResult ResolveTarget(FileOps& ops, std::string_view path, RewriteTarget& target) {
  DosPathParts parts;
  if (DosResult r = SplitDosPath(path, true, parts)) return r;
  if (parts.Components.empty()) return Refuse(DosAccessDenied, DosCause::Directory);
  // A name that could not be looked up must not become a second file beside
  // the one it names in another case.
  if (DosResult r = ResolveHostPath(parts, target.Host)) return r;
  if (DosResult r = FollowLink(ops, target.Host)) return r;
  target.Dir = HostDirOf(target.Host);
  target.Name = HostNameOf(target.Host);
  return DosOk;
}

void ReleaseOldFile(FileOps& ops, HeldFile& old) {
  if (old.Fd >= 0) ops.Close(old.Fd);
  old.Fd = -1;
}

// DOS refuses to create over a read-only file; so do we, also for a
// privileged user, and a file that is no regular file is no target.
DosResult CheckWritable(FileOps& ops, const HeldFile& old) {
  if (DosCause type = CauseOfFileType(old.St.Mode); type != DosCause::None) return Refuse(DosAccessDenied, type);
  std::string stored;
  int err = 0;
  std::uint8_t storedAttr = 0;
  if (ReadXattr(ops, old.Fd, DosAttribName, stored, err)) ParseDosAttrib(stored, storedAttr);
  bool writable = (old.St.Mode & S_IWUSR) && !(storedAttr & AttrReadOnly);
  return writable ? DosOk : Refuse(DosAccessDenied, DosCause::ReadOnlyAttribute);
}

// The code for an old file that could not be opened: what it is when it is no
// regular file (a socket cannot be opened at all), else the host's error.
DosResult OldOpenFailure(FileOps& ops, int err, const RewriteTarget& target) {
  FileStatus st{};
  if (ops.Stat(target.Host.c_str(), st) == 0)
    if (DosCause type = CauseOfFileType(st.Mode); type != DosCause::None) return Refuse(DosAccessDenied, type);
  return DosCodeForOpen(err, target.Host);
}

// Opens and checks the old file and takes its share; a file that does not
// exist needs its directory. On failure nothing stays open.
DosResult HoldOldFile(FileOps& ops, const RewriteTarget& target, HeldFile& old) {
  // Non-blocking: a FIFO in the file's place must not hold the rewrite.
  old.Fd = ops.Open(target.Host.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
  old.Existed = old.Fd >= 0;
  if (!old.Existed) {
    if (errno != ENOENT) return OldOpenFailure(ops, errno, target);
    FileStatus dirSt{};
    return ops.Stat(target.Dir.c_str(), dirSt) == 0 && S_ISDIR(dirSt.Mode) ? DosOk
                                                                           : Refuse(DosPathNotFound, DosCause::None);
  }
  DosResult r = ops.Fstat(old.Fd, old.St) != 0 ? Refuse(DosReadFault, DosCause::None) : CheckWritable(ops, old);
  ShareRequest request{false, true, ShareMode::Compatibility};
  // A refused share carries its cause.
  if (r == DosOk) r = AcquireShare(ops, old.Fd, true, true, request);
  if (r != DosOk) ReleaseOldFile(ops, old);
  return r;
}

// The DOS code for a temporary file that could not be created; the directory
// is asked for through ops, as every other step of the rewrite.
DosResult TempOpenFailure(FileOps& ops, int err, const RewriteTarget& target, const std::string& tempPath) {
  if (err == ENOSPC || err == EDQUOT) return DosDiskFull;
  if (err != ENOENT) return DosCodeForOpen(err, tempPath);
  FileStatus dirSt{};
  return ops.Stat(target.Dir.c_str(), dirSt) == 0 && S_ISDIR(dirSt.Mode) ? DosFileNotFound : DosPathNotFound;
}

// Creates the temporary file and writes every byte, continuing short writes.
// A new file is created with the default mode; one that replaces an old file
// stays private until the old mode is carried over.
DosResult WriteTempFile(FileOps& ops, const RewriteTarget& target, bool existed, std::string_view bytes,
                        TempFile& temp) {
  temp.Path = TempPathFor(target.Dir, target.Name);
  temp.Fd = ops.Open(temp.Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, existed ? 0600 : 0666);
  if (temp.Fd < 0) return TempOpenFailure(ops, errno, target, temp.Path);
  temp.Created = true;
  for (std::size_t done = 0; done < bytes.size();) {
    std::int64_t n = ops.Write(temp.Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosCodeForWrite(errno);
    if (n == 0) return DosWriteFault;
    done += static_cast<std::size_t>(n);
  }
  return DosOk;
}

// Only a privileged process may give a file away; keep at least the group
// where we are a member of it, else the file becomes the rewriting user's.
DosResult CarryOwner(FileOps& ops, const FileStatus& oldSt, int tempFd) {
  FileStatus tempSt{};
  if (ops.Fstat(tempFd, tempSt) != 0) return DosReadFault;
  if (tempSt.Owner == oldSt.Owner && tempSt.Group == oldSt.Group) return DosOk;
  if (ops.Fchown(tempFd, oldSt.Owner, oldSt.Group) == 0) return DosOk;
  if (errno != EPERM) return Refuse(DosAccessDenied, CauseOfHostError(errno));
  if (ops.Fchown(tempFd, static_cast<uid_t>(-1), oldSt.Group) != 0 && errno != EPERM)
    return Refuse(DosAccessDenied, CauseOfHostError(errno));
  return DosOk;
}

// Owner, mode and extended attributes of the old file onto the temporary one;
// the old DOS attributes are kept aside for the next step.
DosResult CarryOwnerAndXattrs(FileOps& ops, const HeldFile& old, int tempFd, CarriedState& carried) {
  if (DosResult r = CarryOwner(ops, old.St, tempFd)) return r;
  carried.Mode = old.St.Mode & 07777;
  // After the owner, since a change of owner clears the set-id bits.
  if (ops.Fchmod(tempFd, carried.Mode) != 0) return Refuse(DosAccessDenied, CauseOfHostError(errno));
  return CarryXattrs(ops, old.Fd, tempFd, carried.DosAttrib, carried.HadDosAttrib);
}

// The stored DOS attributes asked for. A file server's binary form is kept
// when its bits agree, so its creation time survives; else our hex text.
DosResult StoreDosAttrib(FileOps& ops, int tempFd, const CarriedState& carried, std::uint8_t attr) {
  std::uint8_t stored = attr & StoredAttrMask;
  std::uint8_t oldBits = 0;
  bool keepOld = carried.HadDosAttrib && ParseDosAttrib(carried.DosAttrib, oldBits) &&
                 (oldBits & StoredAttrMask) == stored && !(oldBits & AttrReadOnly);
  if (!stored && !carried.HadDosAttrib) return DosOk;
  std::string text = keepOld ? carried.DosAttrib : FormatDosAttrib(stored);
  if (ops.Fsetxattr(tempFd, DosAttribName, text.data(), text.size()) != 0 && !Ignorable(errno))
    return DosCodeForWrite(errno);
  return DosOk;
}

// Read-only is the missing write permissions, taken off the carried mode (or
// the new file's own).
DosResult ApplyReadOnly(FileOps& ops, const HeldFile& old, int tempFd, std::uint32_t mode) {
  if (!old.Existed) {
    FileStatus tempSt{};
    if (ops.Fstat(tempFd, tempSt) != 0) return Refuse(DosReadFault, DosCause::None);
    mode = tempSt.Mode & 07777;
  }
  return ops.Fchmod(tempFd, mode & ~std::uint32_t{0222}) == 0 ? DosOk
                                                              : Refuse(DosAccessDenied, CauseOfHostError(errno));
}

DosResult ApplyAttributes(FileOps& ops, const HeldFile& old, int tempFd, const CarriedState& carried,
                          std::uint8_t attr) {
  if (DosResult r = StoreDosAttrib(ops, tempFd, carried, attr)) return r;
  return attr & AttrReadOnly ? ApplyReadOnly(ops, old, tempFd, carried.Mode) : DosOk;
}

// The identity of the host file now: 0, or the DOS code of a failed stat
// (a missing file is 0 with Exists false).
DosResult HostIdentity(FileOps& ops, const std::string& host, FileIdentity& identity) {
  identity = FileIdentity();
  FileStatus st{};
  if (ops.Stat(host.c_str(), st) == 0) {
    identity = IdentityOf(st);
    return DosOk;
  }
  return errno == ENOENT ? DosOk : DosCodeForOpen(errno, host);
}

// Whether the target is still the file the caller read. A program that
// takes no locks may have appended to it, written it in place, or replaced
// or created it; any failure to tell counts as a change.
bool ChangedSince(FileOps& ops, const RewriteTarget& target, const FileIdentity& expected) {
  FileIdentity now;
  return HostIdentity(ops, target.Host, now) != DosOk || !(now == expected);
}

// Flushes and closes the temporary file and renames it over the old one: the
// rename is the moment the file changes. Given an expected identity, the
// file is compared with it last, so that as little time as can be passes
// between the comparison and the rename.
DosResult PutInPlace(FileOps& ops, const RewriteTarget& target, TempFile& temp, const FileIdentity* expected,
                     bool& changed) {
  if (ops.Fsync(temp.Fd) != 0) return DosCodeForWrite(errno);
  int closeResult = ops.Close(temp.Fd);
  temp.Fd = -1;
  if (closeResult != 0) return DosCodeForWrite(errno);
  if (expected && ChangedSince(ops, target, *expected)) {
    changed = true;
    return DosAccessDenied;
  }
  if (ops.Rename(temp.Path.c_str(), target.Host.c_str()) != 0) return DosCodeForWrite(errno);
  return DosOk;
}

// The new file is in place; only whether the directory reached the disk is
// left to report.
RewriteResult DirectoryFlushed(FileOps& ops, const std::string& dir) {
  const DosResult r = FlushDirectory(ops, dir);
  return Result(r ? RewriteOutcome::ReplacedNotDurable : RewriteOutcome::Replaced, r);
}

// Undoes a rewrite that stopped before the rename: the old file stays as it
// was, and the temporary file goes (or is named in leftovers when it cannot).
RewriteResult Abandon(FileOps& ops, const RewriteTarget& target, HeldFile& old, TempFile& temp, DosResult code,
                      std::vector<std::string>& leftovers) {
  if (temp.Fd >= 0) ops.Close(temp.Fd);
  temp.Fd = -1;
  if (temp.Created && ops.Unlink(temp.Path.c_str()) != 0 && errno != ENOENT)
    leftovers.push_back(LeftoverName(target.Dir, HostNameOf(temp.Path)));
  ReleaseOldFile(ops, old);
  return Result(RewriteOutcome::NotReplaced, code);
}

// The bytes appended to the old file since the caller read it, once the new
// file has replaced it: a program that opened it before the rename may still
// have written to it. Only appends can be carried; the comparison before the
// rename has seen every earlier change, so whatever grew came after it.
std::string LateAppended(FileOps& ops, const HeldFile& old, const FileIdentity& expected) {
  constexpr std::int64_t MaxCarried = std::int64_t{16} << 20;
  FileStatus st{};
  if (ops.Fstat(old.Fd, st) != 0 || st.Inode != expected.Inode || st.Device != expected.Device ||
      st.Size <= expected.Size || st.Size - expected.Size > MaxCarried)
    return {};
  std::string bytes(static_cast<std::size_t>(st.Size - expected.Size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::int64_t n =
        ops.Pread(old.Fd, bytes.data() + done, bytes.size() - done, expected.Size + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

RewriteResult Commit(FileOps& ops, const RewriteTarget& target, HeldFile& old, TempFile& temp,
                     const FileIdentity* expected, std::vector<std::string>& leftovers) {
  bool changed = false;
  if (DosResult r = PutInPlace(ops, target, temp, expected, changed)) {
    RewriteResult result = Abandon(ops, target, old, temp, r, leftovers);
    if (changed) result.Outcome = RewriteOutcome::ChangedMeanwhile;
    return result;
  }
  RewriteResult result = DirectoryFlushed(ops, target.Dir);
  // Looked at after the directory flush, which takes a while: a node that
  // opened the old file just before the rename has then most likely written.
  if (expected && expected->Exists && old.Existed) result.LateAppended = LateAppended(ops, old, *expected);
  ReleaseOldFile(ops, old);
  return result;
}

RewriteResult Rewrite(FileOps& ops, std::string_view path, std::string_view bytes, std::uint8_t attr,
                      const FileIdentity* expected, TempCleanup cleanup, std::vector<std::string>& leftovers) {
  RewriteTarget target;
  HeldFile old;
  if (DosResult r = ResolveTarget(ops, path, target)) return Result(RewriteOutcome::NotReplaced, r);
  if (DosResult r = HoldOldFile(ops, target, old)) return Result(RewriteOutcome::NotReplaced, r);
  std::vector<std::string> known;
  if (cleanup == TempCleanup::Known && KnownTempFiles(target.Dir, known))
    RemoveOldTempFilesAmong(ops, target.Dir, target.Name, known, leftovers);
  else RemoveOldTempFiles(ops, target.Dir, target.Name, leftovers);
  TempFile temp;
  CarriedState carried;
  DosResult r = WriteTempFile(ops, target, old.Existed, bytes, temp);
  if (r == DosOk && old.Existed) r = CarryOwnerAndXattrs(ops, old, temp.Fd, carried);
  if (r == DosOk) r = ApplyAttributes(ops, old, temp.Fd, carried, attr);
  if (r != DosOk) return Abandon(ops, target, old, temp, r, leftovers);
  return Commit(ops, target, old, temp, expected, leftovers);
}

}  // namespace

DosResult DosFileIdentity(std::string_view path, FileIdentity& identity) {
  FileOps& ops = ActiveFileOps();
  identity = FileIdentity();
  RewriteTarget target;
  if (DosResult r = ResolveTarget(ops, path, target)) return r;
  return HostIdentity(ops, target.Host, identity);
}

RewriteResult DosRewriteFile(std::string_view path, std::string_view bytes, std::uint8_t attr,
                             const FileIdentity* expected, TempCleanup cleanup) {
  std::vector<std::string> leftovers;
  RewriteResult result = Rewrite(ActiveFileOps(), path, bytes, attr, expected, cleanup, leftovers);
  result.Leftovers = std::move(leftovers);
  return result;
}

DosResult DosCanRewrite(std::string_view path) {
  FileOps& ops = ActiveFileOps();
  RewriteTarget target;
  if (DosResult r = ResolveTarget(ops, path, target)) return r;
  FileStatus st{};
  if (ops.Stat(target.Host.c_str(), st) == 0) {
    if (DosCause type = CauseOfFileType(st.Mode); type != DosCause::None) return Refuse(DosAccessDenied, type);
    if (HostAttributes(target.Host, st, target.Name) & AttrReadOnly)
      return Refuse(DosAccessDenied, DosCause::ReadOnlyAttribute);
    // The rewrite opens the old file for reading and writing.
    if (::faccessat(AT_FDCWD, target.Host.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
      return DosCodeForOpen(errno, target.Host);
  } else if (errno != ENOENT) {
    return DosCodeForOpen(errno, target.Host);
  }
  // The temporary file is created beside it.
  FileStatus dirSt{};
  if (ops.Stat(target.Dir.c_str(), dirSt) != 0 || !S_ISDIR(dirSt.Mode)) return Refuse(DosPathNotFound, DosCause::None);
  if (::faccessat(AT_FDCWD, target.Dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return DosCodeForOpen(errno, target.Dir);
  return DosOk;
}
