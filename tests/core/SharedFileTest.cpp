// The shared-open policy: the open mode that follows the DOS version, and the
// bounded retry while another process holds a file.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "fixtures/Bounded.h"
#include "fixtures/HeldFile.h"
#include "fixtures/TempDir.h"
#include "platform/console/Keyboard.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/console/Video.h"
#include "platform/dos/Dos.h"
#include "platform/dos/Process.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// What the platform answers while a BBS node holds the file.
DosResult HeldByANode() { return DosResult(DosAccessDenied, DosCause::SharingConflict); }

// Takes the platform's pause over while it lives: every pause asked for is
// recorded instead of slept, so a retry that runs to its bound costs no time.
class CountedPauses {
 public:
  // The list outlives each object, so entries from an earlier test are cleared before the hook
  // goes in. Because the list is static, the lambda can reach it without capturing anything.
  CountedPauses() {
    Pauses().clear();
    SetDosDelay([](int milliseconds) { Pauses().push_back(milliseconds); });
  }
  // Left in place, the hook would swallow the pauses of later tests that need real time to pass
  // for a holder to let go.
  ~CountedPauses() { SetDosDelay(nullptr); }
  // A copy's destructor would take the hook out while the first object still counts on it.
  CountedPauses(const CountedPauses&) = delete;
  CountedPauses& operator=(const CountedPauses&) = delete;
  static std::vector<int>& Pauses() {
    static std::vector<int> pauses;
    return pauses;
  }
};

// Gives each test a fresh directory with one file, a scripted keyboard and screen, and a known
// pattern on row 1. Open mode, DOS version and console are global to the process, so TearDown puts
// them back for the next test.
class SharedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDriveTable();
    SetConsole(&console);
    savedVersion_ = DosMajorVersion();
    SetShareMode(NormalSelector);
    // Bytes run 1, 6, 11 and so on, wrapping at 256. As 5 is odd, no value recurs within 256
    // bytes, so a row restored a column off or only in part differs from the saved copy.
    for (int i = 0; i < ScreenColumns * 2; ++i) Video().Bytes[i] = static_cast<std::uint8_t>(i * 5 + 1);
    std::memcpy(row1_, Video().Bytes, sizeof row1_);
    WriteHostFile(dir / "FILES.DIR", "records\r\n");
    // From here on file is the DOS path, and dir / "FILES.DIR" is the host path of the same file,
    // used to look at it from outside.
    ASSERT_TRUE(DosPathOf(dir / "FILES.DIR", file));
  }
  void TearDown() override {
    // The version goes back first, because the mode a selector stands for depends on the version
    // in force when SetShareMode runs.
    SetDosMajorVersion(savedVersion_);
    SetShareMode(NormalSelector);
    // The console is a member of this fixture and dies with it, so the global pointer must let go
    // of it here.
    SetConsole(nullptr);
  }
  bool RowOneRestored() const { return std::memcmp(row1_, Video().Bytes, sizeof row1_) == 0; }
  // True when some presented frame said on row 1 that it waits for the file.
  bool WaitWasShown() const {
    // Looks through the presented frames, since the row has been put back by the time the
    // operation returns. A search from position 0 with rfind asks whether the row starts with the
    // text; the attributes at columns 1 and 80 show that the colour spans the row.
    for (const ScreenFrame& frame : console.Frames())
      if (frame.Row(1).rfind(" Waiting for " + file, 0) == 0 && frame.AttrAt(1, 1) == Settings.InfoColor &&
          frame.AttrAt(80, 1) == Settings.InfoColor)
        return true;
    return false;
  }

  TempDir dir;
  ScriptedConsole console;
  std::string file;

 private:
  std::uint8_t savedVersion_ = 3;
  // Two bytes per column, so both characters and colours are compared.
  std::uint8_t row1_[ScreenColumns * 2];
};

// The low bits of a mode are the access and bits 4-6 the sharing: 0x41 is deny none (0x40) plus
// write (1). DOS 2 gets no sharing bits, so there selectors 3 and 4 shrink to plain 0x00 and 0x01.
// The version 6 rows show that later versions share the entries of version 3.
TEST_F(SharedFileTest, SelectorTableFollowsTheDosVersion) {
  struct Case {
    std::uint8_t dos, selector, mode;
  };
  const Case cases[] = {
      {2, 0, 0x00}, {2, 1, 0x01}, {2, 2, 0x02}, {2, 3, 0x00}, {2, 4, 0x01}, {3, 0, 0x20},
      {3, 1, 0x11}, {3, 2, 0x02}, {3, 3, 0x40}, {3, 4, 0x41}, {6, 3, 0x40}, {6, 4, 0x41},
  };
  for (const Case& c : cases) {
    SetDosMajorVersion(c.dos);
    SetShareMode(c.selector);
    EXPECT_EQ(CurrentOpenMode(), c.mode) << "DOS " << int(c.dos) << ", selector " << int(c.selector);
  }
}

TEST_F(SharedFileTest, ASelectorOutsideTheTableLeavesTheModeAlone) {
  // The table ends at 4, so 5 is the first value outside it and 255 the largest a byte can hold.
  for (std::uint8_t selector : {5, 9, 128, 255}) {
    // Starts from 0x20, not from the normal 0x02, so that falling back to the normal mode would be
    // noticed as well as picking up a stray entry.
    SetShareMode(0);
    SetShareMode(selector);
    EXPECT_EQ(CurrentOpenMode(), 0x20) << int(selector);
  }
}

// The mode is global, so one left behind by an open would apply to whatever is opened next. Both
// ways out are checked, the success and the early failure.
TEST_F(SharedFileTest, OpenSharedPutsTheNormalModeBackWhateverTheResult) {
  int handle = -1;
  ASSERT_EQ(OpenShared(file, 1, handle), DosOk);
  EXPECT_EQ(CurrentOpenMode(), 0x02);
  DosClose(handle);
  EXPECT_EQ(OpenShared(file + ".NOT", 1, handle), DosFileNotFound);
  EXPECT_EQ(CurrentOpenMode(), 0x02);
}

// A missing file is no conflict and waiting would not bring it back. An empty frame list shows
// that the retry was not entered at all, neither for the open nor for the erase.
TEST_F(SharedFileTest, AMissingFileAnswersAtOnceWithoutWaiting) {
  int handle = -1;
  EXPECT_EQ(OpenShared(file + ".NOT", 1, handle), DosFileNotFound);
  EXPECT_EQ(EraseShared(file + ".NOT"), DosFileNotFound);
  EXPECT_FALSE(WaitWasShown());
  EXPECT_TRUE(console.Frames().empty()) << "not even the keyboard was asked";
}

// The pauses are not taken over here: real time has to pass until the node lets go.
TEST_F(SharedFileTest, AFileADenyingNodeHoldsIsOpenedOnceItLetsGo) {
  HeldFile node(file, AccessReadWrite | ShareDenyRead, 800);
  ASSERT_EQ(node.OpenResult(), 0);
  int handle = -1;
  int probe = -1;
  // The probe itself denies nothing to others, so a refusal can come only from the node's deny
  // mode. It has to run before OpenShared, while the file is still held.
  ASSERT_EQ(DosOpen(file, AccessRead | ShareDenyNone, probe), DosAccessDenied) << "the node really denies";
  EXPECT_EQ(OpenShared(file, 1, handle), DosOk);
  DosClose(handle);
  EXPECT_TRUE(WaitWasShown());
  EXPECT_TRUE(RowOneRestored());
  EXPECT_EQ(CurrentOpenMode(), 0x02);
}

// An operation that keeps reporting a conflict is tried RetryAttempts times, and then its last
// answer is handed on to the caller.
TEST_F(SharedFileTest, TheRetryIsBoundedAndReturnsFive) {
  CountedPauses pauses;
  int calls = 0;
  DosResult result = RetryOnLocked(file, [&] {
    ++calls;
    return HeldByANode();
  });
  EXPECT_EQ(result, DosAccessDenied);
  EXPECT_EQ(calls, RetryAttempts);
  // Compares number and length of the pauses at once. There is one fewer than there are tries,
  // because nothing is waited for after the last.
  EXPECT_EQ(CountedPauses::Pauses(), std::vector<int>(RetryAttempts - 1, RetryPauseMs)) << "one pause between tries";
  EXPECT_TRUE(RowOneRestored());
}

// All three keys are queued before the first try fails. The check after it takes 'a' and F1 off
// the queue without effect, reaches Escape and gives up, so there is no second call and nothing is
// left for the program to read later.
TEST_F(SharedFileTest, EscapeCancelsTheWaitAndOtherKeysAreDropped) {
  console.PushChar('a');
  console.PushExtended(Scan::F1);
  console.PushChar(27);
  int calls = 0;
  DosResult result = RetryOnLocked(file, [&] {
    ++calls;
    return HeldByANode();
  });
  EXPECT_EQ(result, DosAccessDenied);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_TRUE(WaitWasShown());
  EXPECT_TRUE(RowOneRestored());
}

TEST_F(SharedFileTest, AFileThatNeverFreesFailsWithFiveWhenEscapeIsPressed) {
  HeldFile node(file, AccessReadWrite | ShareDenyAll, -1);
  ASSERT_EQ(node.OpenResult(), 0);
  // Queued ahead, so the wait ends at its first look at the keyboard and the test does not have to
  // sit through all the retries.
  console.PushChar(27);
  int handle = -1;
  EXPECT_EQ(OpenShared(file, 1, handle), DosAccessDenied);
  EXPECT_EQ(CurrentOpenMode(), 0x02);
}

// The first run uses answers 0 to 2: two conflicts, then a missing path that ends it after three
// calls. The second starts at answer 3 and succeeds at once.
TEST_F(SharedFileTest, TheRetryEndsAtTheFirstOtherAnswer) {
  const DosResult answers[] = {DosAccessDenied, DosAccessDenied, DosPathNotFound, DosOk};
  int calls = 0;
  auto answer = [&] {
    DosResult r = answers[calls++];
    // The retry goes by the cause and not by the code alone, so a plain denial from the table is
    // exchanged for one marked as a sharing conflict.
    return r == DosAccessDenied ? HeldByANode() : r;
  };
  EXPECT_EQ(RetryOnLocked(file, answer), DosPathNotFound);
  EXPECT_EQ(calls, 3);
  // Sets the index afresh, so the second run reads the final answer even if the check above has
  // failed.
  calls = 3;
  EXPECT_EQ(RetryOnLocked(file, answer), DosOk);
  EXPECT_FALSE(console.Frames().empty());
}

TEST_F(SharedFileTest, ARewriteWaitsForTheNodeAndThenReplacesTheFile) {
  HeldFile node(file, AccessRead | ShareDenyAll, 800);
  ASSERT_EQ(node.OpenResult(), 0);
  RewriteResult result = RewriteShared(file, "new bytes", AttrArchive);
  // Any outcome in which the file was replaced will do here; the content read back is the real
  // proof.
  EXPECT_NE(result.Outcome, RewriteOutcome::NotReplaced) << "code " << result.Code;
  EXPECT_EQ(ReadHostFile(dir / "FILES.DIR"), "new bytes");
  EXPECT_TRUE(WaitWasShown());
}

// The directory part is what is missing, so the answer is path not found, and as it is no conflict
// the rewrite does not wait.
TEST_F(SharedFileTest, ARewriteIntoAMissingDirectoryFailsAtOnce) {
  std::string missing;
  ASSERT_TRUE(DosPathOf(dir / "NODIR/FILE.DAT", missing));
  RewriteResult result = RewriteShared(missing, "x", AttrArchive);
  EXPECT_EQ(result.Outcome, RewriteOutcome::NotReplaced);
  EXPECT_EQ(result.Code, DosPathNotFound);
  EXPECT_FALSE(WaitWasShown());
}

TEST_F(SharedFileTest, AnEraseWaitsForTheNode) {
  HeldFile node(file, AccessRead | ShareDenyAll, 800);
  ASSERT_EQ(node.OpenResult(), 0);
  EXPECT_EQ(EraseShared(file), DosOk);
  EXPECT_FALSE(HostFileExists(dir / "FILES.DIR"));
}

// The node denies only writing, yet a plain compatibility open would still be refused. The text
// open must ask with a sharing mode and wait until the node is gone.
TEST_F(SharedFileTest, ATextOpenWaitsForTheNode) {
  HeldFile node(file, AccessReadWrite | ShareDenyWrite, 800);
  ASSERT_EQ(node.OpenResult(), 0);
  DosTextReader reader;
  ASSERT_EQ(OpenSharedText(file, reader), DosOk) << "compatibility mode conflicts with a deny mode";
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "records");
  EXPECT_TRUE(WaitWasShown());
}

// The wait for a held file looks for Escape between its attempts without
// ever sleeping: the screen stays as it is, and the retries must go on.
TEST_F(SharedFileTest, TheRetryNeverSleepsInItsChecksForEscape) {
  CountedPauses pauses;
  int calls = 0;
  RetryOnLocked(file, [&] {
    ++calls;
    return HeldByANode();
  });
  EXPECT_EQ(calls, RetryAttempts);
  // Two ways of sleeping are counted apart: idle waits of the console, which must not occur, and
  // the platform's pauses, which must be exactly those between the tries.
  EXPECT_EQ(console.IdleWaits(), 0);
  EXPECT_EQ(CountedPauses::Pauses().size(), static_cast<std::size_t>(RetryAttempts - 1)) << "only the pauses";
}

// A 5 that no other program causes never passes by waiting: it fails at
// once, the keyboard is not even asked, and the cause stays known.
TEST_F(SharedFileTest, ARefusalThatIsNoConflictFailsAtOnceWithItsCause) {
  const std::string dirPath = dir / "AREA.DIR";
  std::filesystem::create_directories(dirPath);
  ASSERT_EQ(::mkfifo((dir / "NODE.FIF").c_str(), 0644), 0);
  // Reached through a link, so the refusal has to be judged by what the link points to.
  std::filesystem::create_symlink("/dev/zero", dir / "ZERO.DAT");
  WriteHostFile(dir / "LOCKED.DAT", "keep");
  ASSERT_EQ(::chmod((dir / "LOCKED.DAT").c_str(), 0444), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "NODE.SOK";
  // The path must be strictly shorter than the array, because strcpy also writes the terminating
  // zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding creates the socket's entry in the directory, which is what the case below opens.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be used in a
  // lambda that returns a string.
  auto dos = [](const std::string& host) {
    std::string path;
    EXPECT_TRUE(DosPathOf(host, path));
    return path;
  };
  // The helpers return closures that run later, in the loop. They copy the path, because the
  // string passed in is a temporary that is gone by then.
  auto open = [](const std::string& path) {
    return [path] {
      int handle = -1;
      DosResult r = OpenShared(path, 1, handle);
      // Should an open succeed against expectation, its handle is closed and does not stay around
      // for the following cases.
      if (r == DosOk) DosClose(handle);
      return r;
    };
  };
  auto openText = [](const std::string& path) {
    return [path] {
      DosTextReader reader;
      return OpenSharedText(path, reader);
    };
  };
  auto rewrite = [](const std::string& path) {
    return [path] {
      RewriteResult r = RewriteShared(path, "new", AttrArchive);
      EXPECT_EQ(r.Outcome, RewriteOutcome::NotReplaced) << path;
      return r.Code;
    };
  };
  auto erase = [](const std::string& path) { return [path] { return EraseShared(path); }; };
  struct Case {
    const char* why;
    std::function<DosResult()> operation;
    DosCause cause;
  };
  const Case cases[] = {
      {"a directory read as text", openText(dos(dirPath)), DosCause::Directory},
      {"a directory rewritten", rewrite(dos(dirPath)), DosCause::Directory},
      {"a directory erased", erase(dos(dirPath)), DosCause::Directory},
      {"a FIFO read", open(dos(dir / "NODE.FIF")), DosCause::Fifo},
      {"a FIFO rewritten", rewrite(dos(dir / "NODE.FIF")), DosCause::Fifo},
      {"a socket read", open(dos(socketPath)), DosCause::Socket},
      {"a link to a character device read", openText(dos(dir / "ZERO.DAT")), DosCause::Device},
      {"a link to a character device rewritten", rewrite(dos(dir / "ZERO.DAT")), DosCause::Device},
      {"a read-only file rewritten", rewrite(dos(dir / "LOCKED.DAT")), DosCause::ReadOnlyAttribute},
      {"a read-only file erased", erase(dos(dir / "LOCKED.DAT")), DosCause::ReadOnlyAttribute},
  };
  // The cases share one console whose frames add up, so the first case that waits also makes the
  // later ones report frames.
  for (const Case& c : cases) {
    const DosResult r = c.operation();
    EXPECT_EQ(r, DosAccessDenied) << c.why;
    EXPECT_EQ(r.Cause(), c.cause) << c.why;
    EXPECT_TRUE(console.Frames().empty()) << c.why << ": no wait, not even the keyboard was asked";
    EXPECT_EQ(CurrentOpenMode(), 0x02) << c.why;
  }
  EXPECT_EQ(ReadHostFile(dir / "LOCKED.DAT"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "ZERO.DAT")) << "the link stays a link";
  ::close(sock);
}

// Another program's POSIX lock (or a zirk stopped while it holds the gate of
// the sharing check) is waited for like any other holder: row 1 says so,
// and Escape ends the wait. The write runs in a child process, so that a wait
// inside the host would fail the test instead of hanging it.
TEST_F(SharedFileTest, AnotherProgramsLockIsWaitedForVisiblyAndEscapeEndsIt) {
  struct Case {
    const char* why;
    off_t start, length;
  };
  // In a POSIX lock a length of 0 reaches to the end of the file, however far it grows. The second
  // case locks one byte far behind the file's 9 bytes, so the content itself is free and only the
  // sharing check runs into it.
  const Case cases[] = {
      {"a write lock over the whole file", 0, 0},
      {"a lock on the gate of the sharing check alone", 0x7FFFFFFF00000000, 1},
  };
  for (const Case& c : cases) {
    LockedFile lock(dir / "FILES.DIR", c.start, c.length);
    ASSERT_TRUE(lock.Held()) << c.why;
    // Failed expectations in a child would not reach this process, so each check returns a number
    // of its own. Escape is queued inside the child too, which leaves the parent's console
    // untouched for the next case.
    int code = ExitCodeWithin(20, [&] {
      console.PushChar(27);
      RewriteResult r = RewriteShared(file, "new bytes", AttrArchive);
      if (r.Outcome != RewriteOutcome::NotReplaced || r.Code != DosAccessDenied) return 1;
      if (r.Code.Cause() != DosCause::SharingConflict) return 2;
      if (!WaitWasShown()) return 3;
      if (console.PendingEvents() != 0) return 4;
      if (!RowOneRestored()) return 5;
      if (ReadHostFile(dir / "FILES.DIR") != "records\r\n") return 6;
      return 0;
    });
    EXPECT_EQ(code, 0) << c.why << ": -1 the write back hung, 1 outcome, 2 cause, 3 no wait shown, "
                       << "4 Escape not read, 5 row 1 not restored, 6 the file changed";
  }
}

// A temporary file that an earlier rewrite left and that cannot be removed
// is named on row 1, also when the file itself is written.
TEST_F(SharedFileTest, ATemporaryFileThatStaysIsNamedOnRowOne) {
  // Only the removal fails; the other file operations keep their inherited behaviour, so the
  // rewrite itself can succeed.
  class NoUnlink : public FileOps {
   public:
    int Unlink(const char*) override {
      errno = EACCES;
      return -1;
    }
  } ops;
  const std::string stale = ".FILES.DIR.zirk-2147483646-1.tmp";
  WriteHostFile(dir / stale, "half");
  SetFileOps(&ops);
  RewriteResult result = RewriteShared(file, "new bytes", AttrArchive);
  // Taken out before the assertions: ops lives on this test's stack, and a failing ASSERT would
  // return with the global pointer still set to it.
  SetFileOps(nullptr);
  EXPECT_EQ(result.Outcome, RewriteOutcome::Replaced);
  ASSERT_EQ(result.Leftovers.size(), 1u);
  // A leftover is reported with its path, so only the end is compared with the bare name.
  EXPECT_EQ(result.Leftovers[0].substr(result.Leftovers[0].size() - stale.size()), stale);
  std::string row;
  for (int x = 2; x <= 48; ++x) row += static_cast<char>(Video().CharAt(x, 1));
  EXPECT_EQ(row.substr(0, 13), "Left behind: ") << row;
  // The heading takes 13 of the 47 columns read, leaving 34 for a name of 32 characters plus any
  // path. Only the last 20 characters, "irk-2147483646-1.tmp", are required to show.
  EXPECT_NE(row.find(stale.substr(stale.size() - 20)), std::string::npos) << row << ": the name's end shows";
  EXPECT_TRUE(HostFileExists(dir / stale));
}

}  // namespace
