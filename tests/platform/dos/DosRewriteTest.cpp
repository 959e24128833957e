// The safe whole-file rewrite: a fault at every host step, the death of the
// process at every step, and a real full file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"
#include "platform/dos/PrivateMount.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// NoSpace, IoError and NoEntry become an errno in Inject, ShortWrite is carried out in Write, and
// Death ends the process. The numeric value appears in failure messages.
enum class Fault { None, NoSpace, IoError, ShortWrite, Death, NoEntry };

// Counts every host call of a rewrite and makes the one numbered FailAt fail
// (and the one numbered AlsoFailAt, where a failure leads to another call).
class FaultOps : public FileOps {
 public:
  Fault Kind = Fault::None;
  // Steps are numbered from 1 in the order of the calls. 0 matches no call, so a FaultOps left at
  // its defaults only records.
  int FailAt = 0;
  int AlsoFailAt = 0;
  // One entry for each counted call, the failed one included. The entry at index i is the call
  // that FailAt = i + 1 would hit.
  std::vector<std::string> Log;

  int Open(const char* path, int flags, std::uint32_t mode) override {
    return Hit("Open") ? Inject() : FileOps::Open(path, flags, mode);
  }
  std::int64_t Write(int fd, const void* buffer, std::size_t count) override {
    if (Hit("Write")) {
      // Really writes the first half and reports that count, as a host may. A single byte is
      // written whole, since half of it would be 0 and the writer would make no progress.
      if (Kind == Fault::ShortWrite) return FileOps::Write(fd, buffer, count > 1 ? count / 2 : count);
      return Inject();
    }
    return FileOps::Write(fd, buffer, count);
  }
  int Fsync(int fd) override { return Hit("Fsync") ? Inject() : FileOps::Fsync(fd); }
  int Close(int fd) override {
    if (Hit("Close")) {
      FileOps::Close(fd);  // the descriptor is gone even when close reports an error
      return Inject();
    }
    return FileOps::Close(fd);
  }
  int Rename(const char* from, const char* to) override { return Hit("Rename") ? Inject() : FileOps::Rename(from, to); }
  int Unlink(const char* path) override { return Hit("Unlink") ? Inject() : FileOps::Unlink(path); }
  int Fchmod(int fd, std::uint32_t mode) override { return Hit("Fchmod") ? Inject() : FileOps::Fchmod(fd, mode); }
  int Fchown(int fd, std::uint32_t owner, std::uint32_t group) override {
    return Hit("Fchown") ? Inject() : FileOps::Fchown(fd, owner, group);
  }
  int Fsetxattr(int fd, const char* name, const void* value, std::size_t size) override {
    return Hit("Fsetxattr") ? Inject() : FileOps::Fsetxattr(fd, name, value, size);
  }
  int Fstat(int fd, FileStatus& st) override { return Hit("Fstat") ? Inject() : FileOps::Fstat(fd, st); }
  std::int64_t Flistxattr(int fd, char* list, std::size_t size) override {
    return Hit("Flistxattr") ? Inject() : FileOps::Flistxattr(fd, list, size);
  }
  std::int64_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
    return Hit("Fgetxattr") ? Inject() : FileOps::Fgetxattr(fd, name, value, size);
  }
  int Fremovexattr(int fd, const char* name) override {
    return Hit("Fremovexattr") ? Inject() : FileOps::Fremovexattr(fd, name);
  }
  int Lock(int fd, LockCommand command, LockRange& lock) override {
    return Hit("Lock") ? Inject() : FileOps::Lock(fd, command, lock);
  }
  int Ftruncate(int fd, std::int64_t length) override {
    return Hit("Ftruncate") ? Inject() : FileOps::Ftruncate(fd, length);
  }
  int Lstat(const char* path, FileStatus& st) override { return Hit("Lstat") ? Inject() : FileOps::Lstat(path, st); }
  int Stat(const char* path, FileStatus& st) override { return Hit("Stat") ? Inject() : FileOps::Stat(path, st); }
  int Realpath(const char* path, std::string& resolved) override {
    return Hit("Realpath") ? Inject() : FileOps::Realpath(path, resolved);
  }

 private:
  // The call is logged before it is compared, so the first one has number 1. ShortWrite has
  // meaning only for Write; at any other step the real call is made. Calls not overridden here,
  // such as Opendir, pass uncounted.
  bool Hit(const char* step) {
    Log.push_back(step);
    int at = static_cast<int>(Log.size());
    return (at == FailAt || at == AlsoFailAt) && Kind != Fault::None &&
           (Kind != Fault::ShortWrite || std::string(step) == "Write");
  }
  int Inject() {
    // _exit runs no destructors and no exit handlers, so nothing gets the chance to tidy up, as
    // with a killed process. The test that forks looks for the status 99.
    if (Kind == Fault::Death) ::_exit(99);
    errno = Kind == Fault::NoSpace ? ENOSPC : Kind == Fault::NoEntry ? ENOENT : EIO;
    return -1;
  }
};

// Installs ops for the lifetime of the guard.
struct OpsGuard {
  // Only the pointer is handed on, so ops must outlive the guard: declare it first.
  explicit OpsGuard(FileOps* ops) { SetFileOps(ops); }
  // Also runs when a failed ASSERT returns early from a test, so no later test meets these ops.
  ~OpsGuard() { SetFileOps(nullptr); }
};

// Old and new bytes differ in length (12 against 20000) and in content, so a cut or mixed file
// equals neither of them.
const std::string OldBytes = "old record\r\n";
const std::string NewBytes(20000, 'n');
// A temporary file is a dot, the host name of the target, ".zirk-", the process number, a counter
// and ".tmp", for example .area.dat.zirk-123-1.tmp.
const std::regex TempName(R"(\.area\.dat\.zirk-[0-9]+-[0-9]+\.tmp)");
// A temporary file of any target below, with its directory.
const std::regex AnyTempName(R"((real/)?\.(area|target)\.dat\.zirk-[0-9]+-[0-9]+\.tmp)");

// What a rewrite replaces: each takes its own path through the steps.
enum class Target { File, Link, NewFile };
const Target AllTargets[] = {Target::File, Target::Link, Target::NewFile};
const char* NameOf(Target t) { return t == Target::File ? "file" : t == Target::Link ? "link" : "new file"; }

class DosRewriteTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    // Not every file system keeps user attributes. The probe on the root decides once per test
    // whether attributes are set and expected; root_ exists only after the base SetUp.
    xattrs_ = ::setxattr(root_.c_str(), "user.zirkprobe", "1", 1, 0) == 0;
  }
  // Brings the drive back to one known file, since the tests in loops call this before every pass.
  // Mode and attribute are set so that a rewrite can be seen to carry them over.
  void Prepare() {
    for (const std::string& name : Listing()) std::filesystem::remove_all(Host(name));
    WriteHostFile(Host("area.dat"), OldBytes);
    ASSERT_EQ(::chmod(Host("area.dat").c_str(), 0640), 0);
    if (xattrs_) {
      ASSERT_EQ(::setxattr(Host("area.dat").c_str(), "user.keep", "me", 2, 0), 0);
    }
  }
  // The old file of target t (none for a new file); a link names real/target.dat.
  void Prepare(Target t) {
    // Starts from the plain file and reshapes it. For a link the file is moved and not written
    // anew, so the mode and the attribute go with it to real/target.dat.
    Prepare();
    if (t == Target::NewFile) std::filesystem::remove(Host("area.dat"));
    if (t != Target::Link) return;
    std::filesystem::create_directories(Host("real"));
    std::filesystem::rename(Host("area.dat"), Host("real/target.dat"));
    std::filesystem::create_symlink(Host("real/target.dat"), Host("link.dat"));
  }
  static const char* PathOfTarget(Target t) {
    // An existing file is asked for in capitals, which exercises the lookup without regard to
    // case. The new file is asked for in lower case, because it gets the spelling given and
    // ChangedFile expects area.dat.
    return t == Target::File ? "D:\\AREA.DAT" : t == Target::Link ? "D:\\LINK.DAT" : "D:\\area.dat";
  }
  // The host file whose bytes the rewrite of t changes.
  std::string ChangedFile(Target t) const { return Host(t == Target::Link ? "real/target.dat" : "area.dat"); }
  // Every name below the drive root, directories with their contents.
  std::vector<std::string> AllNames() {
    std::vector<std::string> names;
    // The walk goes into directories because the temporary file of a link lies beside its target
    // in real/, where Listing would not see it.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
      names.push_back(e.path().lexically_relative(root_));
    // Directory iteration has no fixed order; the lists from NamesAfter are written in sorted
    // order to match.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The names there must be after a rewrite of t with this outcome.
  static std::vector<std::string> NamesAfter(Target t, RewriteOutcome outcome) {
    // For a file and for a link the names are the same whether the bytes were replaced or not.
    // Only a new file makes a difference: refused, it leaves the drive empty.
    if (t == Target::Link) return {"link.dat", "real", "real/target.dat"};
    if (t == Target::NewFile && outcome == RewriteOutcome::NotReplaced) return {};
    return {"area.dat"};
  }
  // The file is exactly the old or the new bytes (or still absent), as the
  // outcome says, nothing else is left, and a link stays a link.
  void ExpectOldOrNew(Target t, const RewriteResult& r, const std::string& why) {
    std::string changed = ChangedFile(t);
    // Any outcome other than NotReplaced promises that the new bytes are in place, so
    // ReplacedNotDurable is held to NewBytes as well and must bring a code besides.
    if (r.Outcome == RewriteOutcome::NotReplaced) {
      if (t == Target::NewFile) {
        EXPECT_FALSE(HostFileExists(changed)) << why;
      } else {
        EXPECT_EQ(ReadHostFile(changed), OldBytes) << why;
      }
      EXPECT_NE(r.Code, DosOk) << why << ": a failure has a code";
    } else {
      EXPECT_EQ(ReadHostFile(changed), NewBytes) << why;
    }
    if (r.Outcome == RewriteOutcome::ReplacedNotDurable) {
      EXPECT_NE(r.Code, DosOk) << why;
    }
    EXPECT_EQ(AllNames(), NamesAfter(t, r.Outcome)) << why << ": nothing left behind";
    if (t == Target::Link) {
      EXPECT_TRUE(std::filesystem::is_symlink(Host("link.dat"))) << why << ": the link stays a link";
    }
  }
  RewriteResult RewriteWith(Target t, FaultOps& ops) {
    // The guard ends with this call, so the checks after it and the next Prepare run on the real
    // host calls and add nothing to the log.
    OpsGuard guard(&ops);
    return DosRewriteFile(PathOfTarget(t), NewBytes, 0);
  }
  // Records the steps of a rewrite without a fault. A run from the same prepared state makes the
  // same calls up to its fault, which is what lets an index in this list be turned into FailAt.
  std::vector<std::string> DryRun(Target t) {
    Prepare(t);
    FaultOps ops;
    RewriteResult r = RewriteWith(t, ops);
    EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced) << NameOf(t);
    return ops.Log;
  }
  std::vector<std::string> Listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool xattrs_ = false;
};

// Another program, which takes no locks, writes the file between the
// caller's read (its identity) and the rewrite: the rewrite must not put its
// bytes over that write.
TEST_F(DosRewriteTest, AFileChangedSinceTheReadIsNotReplaced) {
  // What the other program does between taking the identity and the rewrite; None is the control
  // case in which the rewrite must go through.
  enum class Change { None, Append, OneNanosecond, ReplacedSameSize, Created, Removed };
  struct Case {
    const char* why;
    Target target;
    Change change;
  };
  const Case cases[] = {
      {"unchanged", Target::File, Change::None},
      {"unchanged link", Target::Link, Change::None},
      {"still missing", Target::NewFile, Change::None},
      {"appended to", Target::File, Change::Append},
      {"appended to through the link", Target::Link, Change::Append},
      {"modified a nanosecond later, same size", Target::File, Change::OneNanosecond},
      {"replaced by another file of the same size", Target::File, Change::ReplacedSameSize},
      {"created since", Target::NewFile, Change::Created},
      {"removed since", Target::File, Change::Removed},
  };
  for (const Case& c : cases) {
    Prepare(c.target);
    FileIdentity read;
    // Taken before the change, and DosOk for a missing file too: absence is a state of its own,
    // told by Exists, that the rewrite can compare later.
    ASSERT_EQ(DosFileIdentity(PathOfTarget(c.target), read), DosOk) << c.why;
    EXPECT_EQ(read.Exists, c.target != Target::NewFile) << c.why;
    const std::string file = ChangedFile(c.target);
    std::string expected = c.target == Target::NewFile ? "" : OldBytes;
    switch (c.change) {
      case Change::None: break;
      case Change::Append:
      case Change::Created: {
        // One branch serves both changes: O_CREAT makes the file that was missing, O_APPEND adds
        // to the one that was there. Expected becomes "+" alone or the old record with "+" behind
        // it.
        int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "+", 1), 1);
        ::close(fd);
        expected += "+";
        break;
      }
      case Change::OneNanosecond: {
        // The access time is left out by UTIME_OMIT and the modification time moves by a single
        // nanosecond. Size and content stay, so a comparison in whole seconds or by size would
        // miss it.
        timespec times[2] = {{0, UTIME_OMIT}, {read.ModifiedSeconds, read.ModifiedNanoseconds + 1}};
        // Nanoseconds must stay below 1000000000: 999999999 + 1 is carried into the next second
        // with 0 nanoseconds, since utimensat would refuse the larger value.
        if (times[1].tv_nsec >= 1000000000) times[1] = {read.ModifiedSeconds + 1, 0};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        break;
      }
      case Change::ReplacedSameSize:
        // Twelve bytes like the old record, put in place by a rename, so the size alone cannot
        // give the change away.
        expected = std::string(OldBytes.size(), 'x');
        WriteHostFile(Host("other.dat"), expected);
        ASSERT_EQ(::rename(Host("other.dat").c_str(), file.c_str()), 0);
        break;
      case Change::Removed: ASSERT_EQ(::unlink(file.c_str()), 0); break;
    }
    // The identity is an optional last argument; passing it is what asks the rewrite to compare
    // before it replaces.
    RewriteResult r = DosRewriteFile(PathOfTarget(c.target), NewBytes, 0, &read);
    if (c.change == Change::None) {
      EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced) << c.why;
      EXPECT_EQ(ReadHostFile(file), NewBytes) << c.why;
      continue;
    }
    EXPECT_EQ(r.Outcome, RewriteOutcome::ChangedMeanwhile) << c.why;
    EXPECT_NE(r.Code, DosOk) << c.why;
    if (c.change == Change::Removed) {
      EXPECT_FALSE(HostFileExists(file)) << c.why;
    } else {
      EXPECT_EQ(ReadHostFile(file), expected) << c.why << ": the other program's bytes stay";
    }
    // Only temporary names are looked for, not the full list, because the changes leave different
    // files behind.
    for (const std::string& name : AllNames())
      EXPECT_FALSE(std::regex_match(name, AnyTempName)) << c.why << ": left " << name;
  }
}

// A writer that opened the old file before the rename appends to it after:
// the rewrite hands those bytes back, since the new file does not hold them.
class AppendAcrossRenameOps : public FileOps {
 public:
  std::string Appended;
  int Rename(const char* from, const char* to) override {
    // Opened before the rename on purpose: the descriptor stays with the old file after the name
    // has gone to the new one, so the write below lands in bytes that no path reaches any more.
    int fd = ::open(to, O_WRONLY | O_APPEND);
    int renamed = FileOps::Rename(from, to);
    if (fd >= 0 && !Appended.empty() && ::write(fd, Appended.data(), Appended.size()) < 0) Appended.clear();
    if (fd >= 0) ::close(fd);
    return renamed;
  }
};

// The late bytes come back in LateAppended and are not merged into the new file, which holds
// exactly NewBytes in every row; what to do with them is left to the caller.
TEST_F(DosRewriteTest, WhatIsAppendedToTheOldFileAfterTheRenameIsHandedBack) {
  struct Case {
    const char* why;
    bool withIdentity;
    std::string appended;
    std::string late;
  };
  const Case cases[] = {
      {"nothing appended", true, "", ""},
      {"a record appended", true, "late bytes", "late bytes"},
      {"no identity given: nothing is looked at", false, "late bytes", ""},
  };
  for (const Case& c : cases) {
    Prepare(Target::File);
    FileIdentity read;
    ASSERT_EQ(DosFileIdentity("D:\\AREA.DAT", read), DosOk);
    AppendAcrossRenameOps ops;
    ops.Appended = c.appended;
    RewriteResult r;
    {
      OpsGuard guard(&ops);
      // The old file's identity is what late bytes are measured against. With nullptr the rewrite
      // looks at nothing afterwards, and LateAppended stays empty although bytes were written.
      r = DosRewriteFile("D:\\AREA.DAT", NewBytes, 0, c.withIdentity ? &read : nullptr);
    }
    EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced) << c.why;
    EXPECT_EQ(ReadHostFile(Host("area.dat")), NewBytes) << c.why;
    EXPECT_EQ(r.LateAppended, c.late) << c.why;
  }
}

TEST_F(DosRewriteTest, ReplacesAndCarriesModeAndAttributes) {
  Prepare();
  RewriteResult r = DosRewriteFile("D:\\area.DAT", NewBytes, AttrHidden);
  EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced);
  EXPECT_EQ(r.Code, DosOk);
  EXPECT_EQ(ReadHostFile(Host("area.dat")), NewBytes);
  EXPECT_EQ(Listing(), std::vector<std::string>{"area.dat"}) << "same host name, no temporary file";
  struct stat st {};
  ASSERT_EQ(::stat(Host("area.dat").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits; 0640 was set by Prepare on the old
  // file and must be on its replacement.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (xattrs_) {
    char value[16];
    // getxattr returns the length and puts no NUL behind the value, hence the check for 2 and the
    // string built with an explicit length.
    ASSERT_EQ(::getxattr(Host("area.dat").c_str(), "user.keep", value, sizeof value), 2);
    EXPECT_EQ(std::string(value, 2), "me");
    // The DOS attributes are stored as text: AttrHidden, given to the rewrite above, becomes the
    // three characters "0x2".
    ASSERT_EQ(::getxattr(Host("area.dat").c_str(), "user.DOSATTRIB", value, sizeof value), 3);
    EXPECT_EQ(std::string(value, 3), "0x2");
  }
}

TEST_F(DosRewriteTest, NewFilesReadOnlyTargetsAndLinks) {
  RewriteResult r = DosRewriteFile("D:\\Fresh.Dat", "abc", AttrReadOnly);
  EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced);
  EXPECT_EQ(ReadHostFile(Host("Fresh.Dat")), "abc") << "a new file gets the program's spelling";
  std::uint8_t attr = 0;
  ASSERT_EQ(DosGetAttributes("D:\\FRESH.DAT", attr), DosOk);
  EXPECT_EQ(attr & AttrReadOnly, AttrReadOnly);

  // The attribute stored by the first rewrite now stands in the way of the second, although the
  // caller asks for attribute 0 this time.
  r = DosRewriteFile("D:\\FRESH.DAT", "xyz", 0);
  EXPECT_EQ(r.Outcome, RewriteOutcome::NotReplaced) << "a read-only file is not replaced, as DOS refuses to create it";
  EXPECT_EQ(r.Code, DosAccessDenied);
  EXPECT_EQ(ReadHostFile(Host("Fresh.Dat")), "abc");

  std::filesystem::create_directories(Host("dir"));
  // Three refusals that must be kept apart by code: the name is a directory, the directory of the
  // name is missing, the drive is not mapped.
  EXPECT_EQ(DosRewriteFile("D:\\DIR", "x", 0).Code, DosAccessDenied);
  EXPECT_EQ(DosRewriteFile("D:\\NODIR\\X", "x", 0).Code, DosPathNotFound);
  EXPECT_EQ(DosRewriteFile("Q:\\X", "x", 0).Code, DosInvalidDrive);

  WriteHostFile(Host("real/target.dat"), "old");
  std::filesystem::create_symlink(Host("real/target.dat"), Host("link.dat"));
  // The rename has to take place at the link's target. A rename onto the link's own name would
  // replace the link by a plain file and leave the target with its old bytes.
  r = DosRewriteFile("D:\\LINK.DAT", "via link", 0);
  EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced);
  EXPECT_TRUE(std::filesystem::is_symlink(Host("link.dat"))) << "the link stays a link";
  EXPECT_EQ(ReadHostFile(Host("real/target.dat")), "via link");
}

TEST_F(DosRewriteTest, KeepsAServersBinaryAttributesWhenTheBitsAgree) {
  if (!xattrs_) GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  Prepare();
  // The length is given because the value holds NUL bytes, at which a plain C string would end.
  std::string binary("\0\0\4\0\4\0\0\0\1\0\0\0\x22\0\0\0\x11\x22\x33\x44\0\0\0\0", 24);
  ASSERT_EQ(::setxattr(Host("area.dat").c_str(), "user.DOSATTRIB", binary.data(), binary.size(), 0), 0);
  // The bits asked for agree with those in the stored value, so the value has to be carried over
  // byte for byte and not rewritten as text.
  ASSERT_EQ(DosRewriteFile("D:\\AREA.DAT", "x", AttrHidden | AttrArchive).Outcome, RewriteOutcome::Replaced);
  char value[64];
  ssize_t n = ::getxattr(Host("area.dat").c_str(), "user.DOSATTRIB", value, sizeof value);
  // A failed getxattr returns -1; it is turned into an empty string, so the comparison fails in
  // place of building a string of a huge length.
  EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), binary) << "creation time etc. survive";
  ASSERT_EQ(DosRewriteFile("D:\\AREA.DAT", "y", 0).Outcome, RewriteOutcome::Replaced);
  n = ::getxattr(Host("area.dat").c_str(), "user.DOSATTRIB", value, sizeof value);
  EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "0x0") << "other bits: our text";
}

// A dry run lists the steps, then each one is made to fail in turn with each kind of fault.
// Whatever the step, the file must be wholly old or wholly new and nothing may be left behind.
TEST_F(DosRewriteTest, FaultAtEveryStep) {
  for (Target target : AllTargets) {
    std::vector<std::string> steps = DryRun(target);
    auto rename = std::find(steps.begin(), steps.end(), "Rename");
    ASSERT_NE(rename, steps.end());
    std::size_t renameAt = static_cast<std::size_t>(rename - steps.begin());
    // Steps that must stop the rewrite when they fail: every open before the
    // rename is the old file's or the temporary file's, and a lookup that
    // fails leaves the target unknown.
    auto vital = [&](std::size_t i) {
      const std::string& s = steps[i];
      // After the rename the new file is in place, so no later failure can still lead to
      // NotReplaced.
      if (i > renameAt) return false;
      // Close counts only directly before the rename, where it ends the writing of the temporary
      // file. Fsetxattr counts only where attributes are kept. Steps not named here may go either
      // way, and just the old-or-new check applies to them.
      return s == "Write" || s == "Rename" || s == "Fsync" || s == "Fchmod" || s == "Flistxattr" || s == "Open" ||
             s == "Lstat" || s == "Realpath" || s == "Stat" || (s == "Close" && i + 1 == renameAt) ||
             (s == "Fsetxattr" && xattrs_);
    };
    for (Fault kind : {Fault::NoSpace, Fault::IoError, Fault::ShortWrite}) {
      for (std::size_t i = 0; i < steps.size(); ++i) {
        std::string why = std::string(NameOf(target)) + ", step " + std::to_string(i + 1) + " (" + steps[i] +
                          "), fault " + std::to_string(int(kind));
        Prepare(target);
        // A new object for each pass, because the log inside it is also the step counter.
        FaultOps ops;
        ops.Kind = kind;
        ops.FailAt = static_cast<int>(i + 1);
        RewriteResult r = RewriteWith(target, ops);
        ExpectOldOrNew(target, r, why);
        // Only Write can be cut short, so at other steps this is a run without a fault. At a Write
        // of 20000 bytes the host takes 10000 and the rewrite must send the rest; every pass ends
        // as Replaced.
        if (kind == Fault::ShortWrite) {
          EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced) << why << ": a short write is continued";
          continue;
        }
        if (vital(i)) {
          EXPECT_EQ(r.Outcome, RewriteOutcome::NotReplaced) << why;
        }
        // Past the rename the bytes are in place but the directory entry may not have reached the
        // disk, which is an outcome of its own. A failing Close there is left open.
        if (i > renameAt && steps[i] != "Close") {
          EXPECT_EQ(r.Outcome, RewriteOutcome::ReplacedNotDurable) << why << ": the directory was not flushed";
        }
        // The code must keep a full disk apart from a bad one: ENOSPC gives DosDiskFull and EIO
        // gives DosWriteFault.
        if (steps[i] == "Write") {
          EXPECT_EQ(r.Code, kind == Fault::NoSpace ? DosDiskFull : DosWriteFault) << why;
        }
      }
    }
  }
}

// The host lookups that find the target: which failures stop the rewrite, and
// with which code. Each row fails the given occurrence of a call (and, where
// its failure leads to another lookup, that one too).
TEST_F(DosRewriteTest, LookupFaults) {
  struct Case {
    const char* why;
    Target target;
    const char* step;
    // Counted from 1 among the calls of the same name, not among all steps.
    int occurrence;
    Fault kind;
    // Also fails the call that follows the failure. The dry run cannot list that call, since it is
    // made only because the first one failed.
    bool failNextToo;
    RewriteOutcome outcome;
    DosResult code;
  };
  const Case cases[] = {
      {"whether the file is a link cannot be told", Target::File, "Lstat", 1, Fault::IoError, false,
       RewriteOutcome::NotReplaced, DosAccessDenied},
      {"a name lstat does not find is no link; the open finds the file", Target::File, "Lstat", 1, Fault::NoEntry,
       false, RewriteOutcome::Replaced, DosOk},
      {"a link whose kind cannot be told is not overwritten", Target::Link, "Lstat", 1, Fault::IoError, false,
       RewriteOutcome::NotReplaced, DosAccessDenied},
      {"a link whose target cannot be resolved is not overwritten", Target::Link, "Realpath", 1, Fault::IoError, false,
       RewriteOutcome::NotReplaced, DosAccessDenied},
      {"the directory of a new file cannot be asked for", Target::NewFile, "Stat", 1, Fault::IoError, false,
       RewriteOutcome::NotReplaced, DosPathNotFound},
      {"whether the new file's name exists cannot be told", Target::NewFile, "Lstat", 1, Fault::IoError, false,
       RewriteOutcome::NotReplaced, DosAccessDenied},
      {"the temporary file's directory is still there", Target::File, "Open", 2, Fault::NoEntry, false,
       RewriteOutcome::NotReplaced, DosFileNotFound},
      {"the temporary file's directory has gone", Target::File, "Open", 2, Fault::NoEntry, true,
       RewriteOutcome::NotReplaced, DosPathNotFound},
      {"the new file's temporary file, its directory gone", Target::NewFile, "Open", 2, Fault::NoEntry, true,
       RewriteOutcome::NotReplaced, DosPathNotFound},
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps = DryRun(c.target);
    int at = 0;
    // Leaves at one past the index of the wanted call, which is its number counted from 1. With
    // the steps Lstat, Open, Open, the second Open is at index 2 and at ends as 3, ready for
    // FailAt.
    for (int seen = 0; at < static_cast<int>(steps.size()) && seen < c.occurrence; ++at)
      if (steps[static_cast<std::size_t>(at)] == c.step) ++seen;
    ASSERT_EQ(steps[static_cast<std::size_t>(at - 1)], c.step) << c.why << ": the call is made";
    Prepare(c.target);
    FaultOps ops;
    ops.Kind = c.kind;
    ops.FailAt = at;
    if (c.failNextToo) ops.AlsoFailAt = at + 1;
    RewriteResult r = RewriteWith(c.target, ops);
    EXPECT_EQ(r.Outcome, c.outcome) << c.why;
    EXPECT_EQ(r.Code, c.code) << c.why;
    // ENOENT from the open does not say what is missing, so the directory is asked for next. If
    // that Stat finds it the code is DosFileNotFound, if it fails DosPathNotFound. Log[at] is call
    // number at + 1.
    if (c.failNextToo) {
      ASSERT_GT(ops.Log.size(), static_cast<std::size_t>(at));
      EXPECT_EQ(ops.Log[static_cast<std::size_t>(at)], "Stat") << c.why << ": the directory is asked for";
    }
    ExpectOldOrNew(c.target, r, c.why);
  }
}

// The process dies at each step; the file is the old or the new one, and at
// most one temporary file, named after the dead process, remains.
TEST_F(DosRewriteTest, DeathAtEveryStep) {
  for (Target target : AllTargets) {
    std::vector<std::string> steps = DryRun(target);
    std::size_t renameAt = static_cast<std::size_t>(std::find(steps.begin(), steps.end(), "Rename") - steps.begin());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      std::string why =
          std::string(NameOf(target)) + ", death at step " + std::to_string(i + 1) + " (" + steps[i] + ")";
      Prepare(target);
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child must not run on into the test framework, so it ends by _exit on both ways: 99 in
      // Inject, or 0 if the step never came. A guard for the ops would have no use here.
      if (child == 0) {
        FaultOps ops;
        ops.Kind = Fault::Death;
        ops.FailAt = static_cast<int>(i + 1);
        SetFileOps(&ops);
        DosRewriteFile(PathOfTarget(target), NewBytes, 0);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      // 99 proves that the death came at the chosen step; 0 would mean that the rewrite made fewer
      // calls than the dry run.
      EXPECT_EQ(WEXITSTATUS(status), 99) << why;
      std::string changed = ChangedFile(target);
      // The rename step itself still counts as before the change, because Inject ends the process
      // in place of making the host call.
      if (i <= renameAt && target == Target::NewFile) {
        EXPECT_FALSE(HostFileExists(changed)) << why << ": the rename is the moment of change";
      } else {
        EXPECT_EQ(ReadHostFile(changed), i <= renameAt ? OldBytes : NewBytes)
            << why << ": the rename is the moment of change";
      }
      std::size_t temps = 0;
      // The names of a finished rewrite serve as the list of allowed ones, and anything else must
      // be a temporary file. That a new file is still absent before the rename was checked above.
      std::vector<std::string> expected = NamesAfter(target, RewriteOutcome::Replaced);
      for (const std::string& name : AllNames()) {
        if (std::find(expected.begin(), expected.end(), name) != expected.end()) continue;
        EXPECT_TRUE(std::regex_match(name, target == Target::Link ? AnyTempName : TempName))
            << why << ": stray " << name;
        // The number in the name lets a later rewrite tell whether the owner still runs, so it has
        // to be that of the process that died.
        EXPECT_NE(name.find(std::to_string(child)), std::string::npos) << why << ": named after its process";
        ++temps;
      }
      EXPECT_LE(temps, 1u) << why;
      if (target == Target::Link) {
        EXPECT_TRUE(std::filesystem::is_symlink(Host("link.dat"))) << why << ": the link stays a link";
      }
    }
  }
}

// A private tmpfs of a few pages shows the kernel's own "no space".
TEST_F(DosRewriteTest, RealFullFileSystem) {
  std::string mnt = Host("mnt");
  std::filesystem::create_directories(mnt);
  // The mount and the changed drive table belong to the child; the fixture's own table stays as it
  // was. The child reports by its exit status, since test assertions made there would not reach
  // the parent.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With pages of 4 KiB, 64k is 16 pages. The old 20000 bytes take 5 and 60000 new ones need 15,
    // too many beside them; 30000 need 8, and 5 + 8 = 13 fit.
    if (!EnterPrivateMount(mnt, "tmpfs", "size=64k")) ::_exit(MountRefused);
    ResetDriveTable();
    if (!MapDrive('E', mnt)) ::_exit(10);
    std::string old(20000, 'o');
    WriteHostFile(mnt + "/db", old);
    // Read back first, because a set-up cut short by the small size would make the later
    // comparison with the old bytes meaningless.
    if (ReadHostFile(mnt + "/db") != old) ::_exit(11);
    RewriteResult r = DosRewriteFile("E:\\DB", std::string(60000, 'n'), 0);
    if (r.Outcome != RewriteOutcome::NotReplaced) ::_exit(1);
    if (r.Code != DosDiskFull) ::_exit(2);
    if (ReadHostFile(mnt + "/db") != old) ::_exit(3);
    std::size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(mnt); it != std::filesystem::directory_iterator(); ++it)
      ++entries;
    if (entries != 1) ::_exit(4);
    // Shows that the failed attempt gave its pages back: with the remains of its temporary file
    // still there, these bytes would not fit either.
    r = DosRewriteFile("E:\\DB", std::string(30000, 'n'), 0);
    if (r.Outcome != RewriteOutcome::Replaced || ReadHostFile(mnt + "/db") != std::string(30000, 'n')) ::_exit(5);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == MountRefused) GTEST_SKIP() << "mounting a private tmpfs is not allowed here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 outcome, 2 code, 3 old bytes, 4 temporary file left, 5 second rewrite";
}

// The rename fails and so does the removal of the temporary file: the
// rewrite names the file it leaves, and the next rewrite of the same file
// removes it.
TEST_F(DosRewriteTest, ATemporaryFileLeftByADoubleFaultIsNamedAndRemovedNextTime) {
  std::vector<std::string> steps = DryRun(Target::File);
  const auto rename = std::find(steps.begin(), steps.end(), "Rename");
  ASSERT_NE(rename, steps.end());
  Prepare(Target::File);
  FaultOps ops;
  ops.Kind = Fault::IoError;
  // The index of the rename plus 1 is its step number. The step after it exists only because the
  // rename failed: it is the Unlink that should remove the temporary file.
  ops.FailAt = static_cast<int>(rename - steps.begin()) + 1;
  ops.AlsoFailAt = ops.FailAt + 1;
  RewriteResult r = RewriteWith(Target::File, ops);
  // Makes sure that the log reaches the index read next, which belongs to the call after the
  // rename.
  ASSERT_GT(ops.Log.size(), static_cast<std::size_t>(ops.FailAt));
  ASSERT_EQ(ops.Log[static_cast<std::size_t>(ops.FailAt)], "Unlink") << "the failed rename is cleaned up";
  EXPECT_EQ(r.Outcome, RewriteOutcome::NotReplaced);
  EXPECT_EQ(ReadHostFile(Host("area.dat")), OldBytes);
  std::vector<std::string> names = Listing();
  ASSERT_EQ(names.size(), 2u);
  // The list is sorted and '.' (0x2E) comes before 'a' (0x61), so the temporary file is first and
  // area.dat second.
  ASSERT_TRUE(std::regex_match(names[0], TempName)) << names[0];
  ASSERT_EQ(r.Leftovers.size(), 1u);
  EXPECT_EQ(r.Leftovers[0], "D:\\" + names[0]) << "the DOS directory and the host name";

  // The process named in the leftover is this one and still runs, yet the file must go: a process
  // can judge its own finished rewrites, unlike those of another that is alive.
  r = DosRewriteFile("D:\\AREA.DAT", NewBytes, 0);
  EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced);
  EXPECT_TRUE(r.Leftovers.empty());
  EXPECT_EQ(Listing(), std::vector<std::string>{"area.dat"}) << "the leftover of this process is gone";
}

// A rewrite that takes the leftovers from the directory's last whole read
// clears those that read found without reading it again; one left after it
// waits for a rewrite that reads. A directory never read whole is read.
TEST_F(DosRewriteTest, KnownLeftoversAreThoseTheLastReadFound) {
  const std::string gone = "2147483646";  // far above any process number
  const std::string seen = ".area.dat.zirk-" + gone + "-1.tmp", later = ".area.dat.zirk-" + gone + "-2.tmp";
  Prepare();
  WriteHostFile(Host(seen), "half");
  // Known asks for no read of its own, but this directory has not been read whole yet, so there is
  // nothing known to go by and the rewrite has to read it once.
  EXPECT_EQ(DosRewriteFile("D:\\AREA.DAT", NewBytes, 0, nullptr, TempCleanup::Known).Outcome, RewriteOutcome::Replaced);
  EXPECT_FALSE(HostFileExists(Host(seen))) << "not read yet: read for the rewrite";

  WriteHostFile(Host(seen), "half");
  DosFindData found;
  // A search for all names with every kind of entry reads the directory to its end, and that is
  // the read the next rewrite draws on. The order matters: seen exists before it, later is written
  // after it.
  ASSERT_EQ(DosFindFirst("D:\\*.*", AttrHidden | AttrSystem | AttrDirectory, found), DosOk);
  WriteHostFile(Host(later), "half");
  EXPECT_EQ(DosRewriteFile("D:\\AREA.DAT", NewBytes, 0, nullptr, TempCleanup::Known).Outcome, RewriteOutcome::Replaced);
  EXPECT_FALSE(HostFileExists(Host(seen))) << "found by the search";
  EXPECT_TRUE(HostFileExists(Host(later))) << "made after the search, which the rewrite did not repeat";

  // Without the last argument the rewrite reads the directory again and so finds what the search
  // could not have seen.
  EXPECT_EQ(DosRewriteFile("D:\\AREA.DAT", NewBytes, 0).Outcome, RewriteOutcome::Replaced);
  EXPECT_FALSE(HostFileExists(Host(later))) << "a rewrite that reads finds it";
}

// What an earlier run left beside the file: only the temporary files of this
// file whose process no longer exists go; one that cannot be removed is named.
TEST_F(DosRewriteTest, LeftoversOfEndedProcessesGoWithTheNextRewrite) {
  // Far above any process number the host hands out.
  const std::string gone = "2147483646";
  // The parent process runs while the test does. This process's own number would not do, since a
  // rewrite also removes what its own process left.
  const std::string alive = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool removed;
    const char* why;
  };
  const Case cases[] = {
      {".area.dat.zirk-" + gone + "-1.tmp", true, "its process has ended"},
      {".area.dat.zirk-" + gone + "-17.tmp", true, "another of its temporary files"},
      {".area.dat.zirk-" + alive + "-1.tmp", false, "its process still runs and may be writing it"},
      {".other.dat.zirk-" + gone + "-1.tmp", false, "another file's"},
      {".area.dat.zirk-" + gone + ".tmp", false, "not of the pattern: no counter"},
      {".area.dat.zirk-x" + gone + "-1.tmp", false, "not of the pattern: no process number"},
      {"area.dat.zirk-" + gone + "-1.tmp", false, "not of the pattern: no leading dot"},
  };
  // Used twice, because the first rewrite removes some of the files and the second half needs all
  // of them again.
  auto prepareAll = [&] {
    Prepare();
    for (const Case& c : cases) WriteHostFile(Host(c.name), "half");
  };
  prepareAll();
  RewriteResult r = DosRewriteFile("D:\\AREA.DAT", NewBytes, 0);
  EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced);
  EXPECT_TRUE(r.Leftovers.empty());
  for (const Case& c : cases) EXPECT_EQ(HostFileExists(Host(c.name)), !c.removed) << c.name << ": " << c.why;

  // The clean-up is done before the file is written; what it cannot remove
  // is named, and the file is written all the same.
  class NoUnlink : public FileOps {
   public:
    // Every removal is refused while all other calls work, so the clean-up fails but the new file
    // can still be renamed into place.
    int Unlink(const char*) override {
      errno = EACCES;
      return -1;
    }
  } refusing;
  prepareAll();
  {
    OpsGuard guard(&refusing);
    r = DosRewriteFile("D:\\AREA.DAT", NewBytes, 0);
  }
  EXPECT_EQ(r.Outcome, RewriteOutcome::Replaced);
  EXPECT_EQ(ReadHostFile(Host("area.dat")), NewBytes);
  std::vector<std::string> expected;
  for (const Case& c : cases)
    if (c.removed) expected.push_back("D:\\" + c.name);
  std::sort(expected.begin(), expected.end());
  // Both lists are sorted, so the test does not depend on the order in which the leftovers are
  // found.
  std::sort(r.Leftovers.begin(), r.Leftovers.end());
  EXPECT_EQ(r.Leftovers, expected);
}

// Whether a rewrite can succeed, asked before anything is written: the
// lasting reasons it cannot, each with its cause.
TEST_F(DosRewriteTest, WhetherAFileCanBeRewritten) {
  Prepare();
  WriteHostFile(Host("ro.dat"), "r");
  // A file without any write bit is what DOS callers see as read-only, so the cause is the
  // attribute and not a missing permission.
  ASSERT_EQ(::chmod(Host("ro.dat").c_str(), 0444), 0);
  std::filesystem::create_directories(Host("dir"));
  // An ordinary open of a FIFO for writing waits until a reader comes, and none does here; a
  // question that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/null", Host("null"));
  struct Case {
    const char* path;
    DosResult code;
    DosCause cause;
    const char* why;
  };
  const Case cases[] = {
      {"D:\\AREA.DAT", DosOk, DosCause::None, "a plain file"},
      {"D:\\NEW.DAT", DosOk, DosCause::None, "a new file in a directory we may write"},
      {"D:\\RO.DAT", DosAccessDenied, DosCause::ReadOnlyAttribute, "the read-only attribute"},
      {"D:\\DIR", DosAccessDenied, DosCause::Directory, "a directory"},
      {"D:\\FIFO", DosAccessDenied, DosCause::Fifo, "a FIFO"},
      {"D:\\NULL", DosAccessDenied, DosCause::Device, "a link to a device"},
      {"D:\\NODIR\\X.DAT", DosPathNotFound, DosCause::None, "a directory that does not exist"},
  };
  for (const Case& c : cases) {
    // The question and the rewrite are held against each other: for each refused row both must
    // give the same code and the same cause, so a caller can rely on the answer before it prepares
    // its bytes.
    const DosResult asked = DosCanRewrite(c.path);
    EXPECT_EQ(asked, c.code) << c.why;
    EXPECT_EQ(asked.Cause(), c.cause) << c.why;
    RewriteResult r = DosRewriteFile(c.path, "x", 0);
    if (c.code != DosOk) {
      EXPECT_EQ(r.Code, c.code) << c.why << ": the rewrite fails as the question said";
      EXPECT_EQ(r.Code.Cause(), c.cause) << c.why;
    }
  }
}

// The host's own refusals: a read-only file system, and permissions (for an
// unprivileged user; a privileged one passes them).
TEST_F(DosRewriteTest, ReadOnlyFileSystemsAndPermissionsAreNamed) {
  const std::string mnt = Host("mnt");
  std::filesystem::create_directories(mnt);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!EnterPrivateMount(mnt, "tmpfs", "size=64k")) ::_exit(MountRefused);
    WriteHostFile(mnt + "/db", "old");
    // The file has to be written first; from here on the mount takes no more changes, neither to a
    // file that exists nor for a new one.
    if (::mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(MountRefused);
    ResetDriveTable();
    if (!MapDrive('E', mnt)) ::_exit(10);
    // Code and cause are checked together, because DosAccessDenied alone is shared with
    // directories, devices and missing permissions.
    const auto readOnly = [](DosResult r) { return r == DosAccessDenied && r.Cause() == DosCause::ReadOnlyFileSystem; };
    if (!readOnly(DosCanRewrite("E:\\DB"))) ::_exit(1);
    if (!readOnly(DosCanRewrite("E:\\NEW"))) ::_exit(2);
    if (!readOnly(DosRewriteFile("E:\\DB", "new", 0).Code)) ::_exit(3);
    if (ReadHostFile(mnt + "/db") != "old") ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) != MountRefused) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "read-only file system: 1 file, 2 new file, 3 rewrite, 4 bytes changed";
  }

  // The first half needs no such rights of its own and is complete by now, so skipping here loses
  // only the permission checks.
  if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged user to become an unprivileged one";
  // Another user's files in another user's directory.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  WriteHostFile(Host("theirs.dat"), "old");
  ASSERT_EQ(::chmod(Host("theirs.dat").c_str(), 0644), 0);
  child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user number is given up, the process may no longer change its
    // group. MountRefused is used again here to mean that the set-up was not possible.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(MountRefused);
    const auto denied = [](DosResult r) { return r == DosAccessDenied && r.Cause() == DosCause::PermissionDenied; };
    if (!denied(DosCanRewrite("D:\\THEIRS.DAT"))) ::_exit(1);
    // The file does not exist, so this asks about the directory: it is writable by its owner
    // alone, and a new file cannot be made in it.
    if (!denied(DosCanRewrite("D:\\MINE.DAT"))) ::_exit(2);
    if (!denied(DosRewriteFile("D:\\THEIRS.DAT", "new", 0).Code)) ::_exit(3);
    int h = -1;
    if (!denied(DosOpen("D:\\THEIRS.DAT", AccessReadWrite, h))) ::_exit(4);
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == MountRefused) GTEST_SKIP() << "could not become an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "permissions: 1 file, 2 new file, 3 rewrite, 4 open";
}

}  // namespace

// A reader takes the identity from its open handle: after the name was
// replaced the handle still tells the file it reads, which a look by name
// then sees as changed; a handle never opened tells nothing.
TEST_F(DosRewriteTest, TheHandleIdentityIsTheOpenedFilesAfterARename) {
  Prepare();
  DosHandle handle;
  // Opened for reading without denying others anything; the handle stays open over the rename
  // below.
  ASSERT_EQ(DosOpen("D:\\AREA.DAT", AccessRead | ShareDenyNone, handle), DosOk);
  FileIdentity opened;
  ASSERT_EQ(DosHandleIdentity(handle.Get(), opened), DosOk);
  FileIdentity byName;
  ASSERT_EQ(DosFileIdentity("D:\\AREA.DAT", byName), DosOk);
  EXPECT_TRUE(opened.Exists);
  // As long as the name still leads to the opened file, the look through the handle and the look
  // by name must agree in every field.
  EXPECT_EQ(opened, byName);
  EXPECT_EQ(opened.Size, static_cast<std::int64_t>(OldBytes.size()));

  WriteHostFile(Host("other.dat"), "a longer file than the old one");
  // The name now belongs to another file, while the open handle keeps the old one alive. That is
  // why the handle's identity stays equal to the first and the one by name does not.
  std::filesystem::rename(Host("other.dat"), Host("area.dat"));
  FileIdentity still;
  ASSERT_EQ(DosHandleIdentity(handle.Get(), still), DosOk);
  EXPECT_EQ(still, opened);
  ASSERT_EQ(DosFileIdentity("D:\\AREA.DAT", byName), DosOk);
  EXPECT_NE(byName, opened);

  FileIdentity none;
  // A failing call must not leave a half-filled identity: Exists is still false, so the result
  // cannot be taken for a file.
  EXPECT_EQ(DosHandleIdentity(-1, none), DosInvalidHandle);
  EXPECT_FALSE(none.Exists);
}
