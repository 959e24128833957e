// DOS handles: open, create, read, write, seek, close, erase, make directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fixtures/WholeDosFile.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"

namespace {

// Calls the DOS file functions by DOS path and compares their answers with what the host then
// holds. A test sets up host files, opens, creates or erases through drive D:, and checks the
// result code, the handle's behaviour and the files left behind. Plain int handles are host
// descriptors that the test must close itself, while a DosHandle owns its handle and closes it
// when it goes. Sharing modes double as a probe, since a second open tells whether a file is still
// held. DosResult carries a cause beside its code, and the descriptor limit is tested in a forked
// child to spare the parent.
class DosFilesTest : public DriveFixture {};

TEST_F(DosFilesTest, CreateWriteSeekReadRoundTrip) {
  std::filesystem::create_directories(Host("Data"));
  int h = -1;
  ASSERT_EQ(DosCreate("D:\\DATA\\Area1.Fil", 0, h), DosOk);
  EXPECT_TRUE(HostFileExists(Host("Data/Area1.Fil"))) << "a new file keeps the program's spelling";
  EXPECT_NE(::fcntl(h, F_GETFD) & FD_CLOEXEC, 0) << "no descriptor of ours reaches a child";
  std::size_t done = 0;
  ASSERT_EQ(DosWrite(h, "hello world", 11, done), DosOk);
  EXPECT_EQ(done, 11u);
  std::int64_t pos = -1, size = -1;
  // The third argument picks the origin: 0 is the start, 1 the current position, 2 the end. In
  // this 11-byte file, 6 from the start and -5 from the end both land on 6, and 1 from there gives
  // 7.
  ASSERT_EQ(DosSeek(h, 6, 0, pos), DosOk);
  EXPECT_EQ(pos, 6);
  char buf[16] = {};
  // The buffer holds 16 bytes but only 5 remain. A short read is a success, and done tells how
  // much of the buffer counts.
  ASSERT_EQ(DosRead(h, buf, sizeof buf, done), DosOk);
  EXPECT_EQ(std::string(buf, done), "world");
  ASSERT_EQ(DosSeek(h, -5, 2, pos), DosOk);
  EXPECT_EQ(pos, 6);
  ASSERT_EQ(DosSeek(h, 1, 1, pos), DosOk);
  EXPECT_EQ(pos, 7);
  ASSERT_EQ(DosFileSize(h, size), DosOk);
  EXPECT_EQ(size, 11);
  // An origin that does not exist and a position before the start of the file are different
  // errors.
  EXPECT_EQ(DosSeek(h, 0, 3, pos), DosInvalidFunction);
  EXPECT_EQ(DosSeek(h, -100, 0, pos), DosSeekError);
  ASSERT_EQ(DosClose(h), DosOk);
  EXPECT_EQ(DosClose(h), DosInvalidHandle) << "closed twice";

  ASSERT_EQ(DosCreate("D:\\data\\AREA1.FIL", 0, h), DosOk);
  ASSERT_EQ(DosFileSize(h, size), DosOk);
  EXPECT_EQ(size, 0) << "create truncates the existing file, found in any spelling";
  ASSERT_EQ(DosClose(h), DosOk);
  // On a host that tells upper from lower case, a create that missed the existing file would have
  // left a second one under this name.
  EXPECT_FALSE(HostFileExists(Host("Data/AREA1.FIL")));
}

TEST_F(DosFilesTest, AccessIsEnforcedOnTheHandle) {
  WriteHostFile(Host("f"), "abc");
  int h = -1;
  std::size_t done = 0;
  char c;
  // The host file itself may be read and written, so the refusals below come from the access code
  // given at open. An open handle with the wrong access gives DosAccessDenied, a number that is no
  // handle DosInvalidHandle.
  ASSERT_EQ(DosOpen("D:\\F", AccessRead | ShareDenyNone, h), DosOk);
  EXPECT_EQ(DosWrite(h, "x", 1, done), DosAccessDenied);
  DosClose(h);
  ASSERT_EQ(DosOpen("D:\\F", AccessWrite | ShareDenyNone, h), DosOk);
  EXPECT_EQ(DosRead(h, &c, 1, done), DosAccessDenied);
  DosClose(h);
  EXPECT_EQ(DosRead(12345, &c, 1, done), DosInvalidHandle);
  EXPECT_EQ(DosWrite(12345, &c, 1, done), DosInvalidHandle);
}

TEST_F(DosFilesTest, OpenErrors) {
  WriteHostFile(Host("ro"), "r");
  ASSERT_EQ(::chmod(Host("ro").c_str(), 0444), 0);
  std::filesystem::create_directories(Host("dir"));
  // Nobody writes to this FIFO, so an open that waited for the other end would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0644), 0);
  struct Case {
    const char* Path;
    // The access code sits in the low bits and the sharing code in bits 4 to 6: 0x50 is sharing
    // code 5 with read access. Both codes are checked even though the file exists.
    std::uint8_t Mode;
    DosResult Code;
    const char* Why;
  } cases[] = {
      {"D:\\MISSING", AccessRead, DosFileNotFound, "missing file"},
      {"D:\\NODIR\\X", AccessRead, DosPathNotFound, "missing directory"},
      {"D:\\RO\\X", AccessRead, DosPathNotFound, "a file used as a directory"},
      {"D:\\DIR", AccessRead, DosAccessDenied, "a directory cannot be opened"},
      {"D:\\FIFO", AccessRead, DosAccessDenied, "nor a pipe, which would block"},
      {"D:\\RO", AccessReadWrite, DosAccessDenied, "read-only file for writing (even for root)"},
      {"D:\\RO", AccessWrite, DosAccessDenied, "read-only file for writing only"},
      {"D:\\RO", AccessRead, DosOk, "read-only file for reading"},
      {"D:\\RO", 3, DosInvalidAccess, "access code 3 does not exist"},
      {"D:\\RO", 0x50, DosInvalidAccess, "sharing code 5 does not exist"},
      {"Q:\\X", AccessRead, DosInvalidDrive, "unmapped drive"},
  };
  for (const auto& c : cases) {
    int h = -1;
    EXPECT_EQ(DosOpen(c.Path, c.Mode, h), c.Code) << c.Why;
    // Only the successful open of the read-only file leaves a handle to close; h starts at -1 for
    // each case.
    if (h >= 0) DosClose(h);
  }
  int h = -1;
  EXPECT_EQ(DosCreate("D:\\RO", 0, h), DosAccessDenied) << "create does not truncate a read-only file";
  // The refusal alone would not show that the contents survived, because a truncation could come
  // before the error.
  EXPECT_EQ(ReadHostFile(Host("ro")), "r");
  EXPECT_EQ(DosCreate("D:\\DIR", 0, h), DosAccessDenied);
  EXPECT_EQ(DosCreate("D:\\NODIR\\X", 0, h), DosPathNotFound);
}

TEST_F(DosFilesTest, CreateSetsTheRequestedAttributes) {
  int h = -1;
  ASSERT_EQ(DosCreate("D:\\LOCKED.DAT", AttrReadOnly, h), DosOk);
  std::size_t done;
  // The host checks permissions when a file is opened, so a descriptor that already has write
  // access keeps it after the file turns read-only.
  EXPECT_EQ(DosWrite(h, "x", 1, done), DosOk) << "the handle of a new read-only file still writes, as on DOS";
  DosClose(h);
  std::uint8_t attr = 0;
  ASSERT_EQ(DosGetAttributes("D:\\LOCKED.DAT", attr), DosOk);
  EXPECT_EQ(attr & AttrReadOnly, AttrReadOnly);
}

// One eraser over the files of a directory, and then of another, answers
// for each file what DosErase answers, the directory read once: read-only
// (by mode or stored), directories, links, a name in another case, a file
// already gone.
TEST_F(DosFilesTest, AnEraserAnswersAsEachErase) {
  std::filesystem::create_directories(Host("Area/sub"));
  std::filesystem::create_directories(Host("other"));
  for (const char* name : {"a.zip", "B.ZIP", "Mixed.Zip", "ro.zip", "stored.zip", "c.zip", "target"})
    WriteHostFile(Host(std::string("Area/") + name), "x");
  WriteHostFile(Host("other/d.zip"), "x");
  ASSERT_EQ(::chmod(Host("Area/ro.zip").c_str(), 0444), 0);
  // Read-only by the stored value alone, as a file server may store it.
  ASSERT_EQ(::setxattr(Host("Area/stored.zip").c_str(), "user.DOSATTRIB", "0x21", 4, 0), 0);
  // Link targets are relative to the directory of the link. dirlink leads to a directory and is
  // refused like one; filelink and dangling are erased as links, and target must stay.
  ASSERT_EQ(::symlink("sub", Host("Area/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink("target", Host("Area/filelink").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", Host("Area/dangling").c_str()), 0);
  struct Case {
    const char* Path;
    DosResult Code;
    const char* Stays;  // the host file that must still be there, or null
    const char* Goes;   // the host name that must be gone, or null
  };
  // The order is part of the test. A.ZIP comes twice, and the second answer must be
  // DosFileNotFound although the directory was read while the file existed. C.ZIP is first refused
  // with a trailing backslash and then erased at the end, after the eraser has been in OTHER and
  // come back.
  const Case cases[] = {
      {"D:\\AREA\\A.ZIP", DosOk, nullptr, "Area/a.zip"},
      {"D:\\area\\b.zip", DosOk, nullptr, "Area/B.ZIP"},
      {"D:\\AREA\\MIXED.ZIP", DosOk, nullptr, "Area/Mixed.Zip"},
      {"D:\\AREA\\A.ZIP", DosFileNotFound, nullptr, nullptr},
      {"D:\\AREA\\RO.ZIP", DosAccessDenied, "Area/ro.zip", nullptr},
      {"D:\\AREA\\STORED.ZIP", DosAccessDenied, "Area/stored.zip", nullptr},
      {"D:\\AREA\\SUB", DosAccessDenied, "Area/sub", nullptr},
      {"D:\\AREA\\DIRLINK", DosAccessDenied, "Area/dirlink", nullptr},
      {"D:\\AREA\\C.ZIP\\", DosPathNotFound, "Area/c.zip", nullptr},
      {"D:\\AREA\\FILELINK", DosOk, "Area/target", "Area/filelink"},
      {"D:\\AREA\\DANGLING", DosOk, nullptr, "Area/dangling"},
      {"D:\\NODIR\\X.ZIP", DosPathNotFound, nullptr, nullptr},
      {"D:\\OTHER\\D.ZIP", DosOk, nullptr, "other/d.zip"},
      {"D:\\AREA\\C.ZIP", DosOk, nullptr, "Area/c.zip"},
  };
  // One object serves all cases, so what it remembers of a directory must follow its own erasures.
  DosEraser eraser;
  for (const Case& c : cases) {
    EXPECT_EQ(eraser.Erase(c.Path), c.Code) << c.Path;
    if (c.Stays) {
      // symlink_status looks at the link and not its target. A dangling link still in place would
      // otherwise count as gone.
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(Host(c.Stays)))) << c.Path;
    }
    if (c.Goes) {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Host(c.Goes)))) << c.Path;
    }
  }
}

TEST_F(DosFilesTest, EraseAndMakeDirectory) {
  WriteHostFile(Host("gone.txt"), "x");
  WriteHostFile(Host("ro.txt"), "x");
  ASSERT_EQ(::chmod(Host("ro.txt").c_str(), 0444), 0);
  std::filesystem::create_directories(Host("sub"));
  EXPECT_EQ(DosErase("D:\\GONE.TXT"), DosOk);
  EXPECT_FALSE(HostFileExists(Host("gone.txt")));
  EXPECT_EQ(DosErase("D:\\GONE.TXT"), DosFileNotFound);
  EXPECT_EQ(DosErase("D:\\NODIR\\X"), DosPathNotFound);
  EXPECT_EQ(DosErase("D:\\RO.TXT"), DosAccessDenied) << "read-only files stay";
  EXPECT_TRUE(HostFileExists(Host("ro.txt")));
  EXPECT_EQ(DosErase("D:\\SUB"), DosAccessDenied) << "directories are not erased";

  // The new directory takes the spelling of the call, and the next call with another spelling must
  // find it and refuse.
  EXPECT_EQ(DosMakeDir("D:\\SUB\\New"), DosOk);
  EXPECT_TRUE(std::filesystem::is_directory(Host("sub/New")));
  EXPECT_EQ(DosMakeDir("D:\\SUB\\NEW"), DosAccessDenied) << "exists already";
  EXPECT_EQ(DosMakeDir("D:\\NODIR\\X"), DosPathNotFound);
  EXPECT_EQ(DosMakeDir("Q:\\X"), DosInvalidDrive);
}

TEST_F(DosFilesTest, ReadWholeFile) {
  WriteHostFile(Host("cfg"), std::string(100000, 'x') + "end");
  std::string bytes;
  ASSERT_EQ(ReadWholeDosFile("D:\\CFG", AccessRead | ShareDenyNone, bytes), DosOk);
  EXPECT_EQ(bytes.size(), 100003u);
  // The last argument limits the read. A longer file is cut there and still answers DosOk, and the
  // 100003 bytes of the earlier call are replaced, not added to.
  ASSERT_EQ(ReadWholeDosFile("D:\\CFG", AccessRead | ShareDenyNone, bytes, 10), DosOk);
  EXPECT_EQ(bytes, std::string(10, 'x'));
  EXPECT_EQ(ReadWholeDosFile("D:\\NONE", AccessRead, bytes), DosFileNotFound);
  int h;
  ASSERT_EQ(DosOpen("D:\\CFG", AccessRead | ShareDenyNone, h), DosOk) << "the whole read closed its handle";
  DosClose(h);
}

// An owner closes its handle once: not when it was moved from, not again
// after an early Close, and before it takes another file; a later open that
// gets the same number keeps its file. The deny-all open shows whether the
// file is still held.
TEST_F(DosFilesTest, AHandleOwnerClosesItsHandleExactlyOnce) {
  WriteHostFile(Host("f"), "abc");
  WriteHostFile(Host("g"), "defg");
  // True when the open is refused with DosAccessDenied, as happens while another handle denies all
  // sharing. A successful probe is closed at once, or it would itself stand in the way of a later
  // deny-all open. Any other error counts as not held.
  auto held = [](const char* path) {
    int probe = -1;
    const DosResult r = DosOpen(path, AccessRead | ShareDenyNone, probe);
    if (r == DosOk) DosClose(probe);
    return r == DosAccessDenied;
  };
  DosHandle owner;
  {
    DosHandle first;
    ASSERT_EQ(DosOpen("D:\\F", AccessRead | ShareDenyAll, first), DosOk);
    // The inner block ends with first already emptied. If its destructor still closed the handle,
    // the file would be free and the next probe would see it.
    owner = std::move(first);
    EXPECT_FALSE(first.IsOpen());
  }
  EXPECT_TRUE(held("D:\\F")) << "the moved-from owner closed nothing";
  std::int64_t size = 0;
  EXPECT_EQ(DosFileSize(owner.Get(), size), DosOk);

  // The owner still holds F when it is handed to this open, so F's handle must be closed and not
  // just overwritten, or F would stay locked.
  ASSERT_EQ(DosOpen("D:\\G", AccessRead | ShareDenyAll, owner), DosOk);
  EXPECT_FALSE(held("D:\\F")) << "taking another file let go of the first";
  EXPECT_TRUE(held("D:\\G"));

  int other = -1;
  {
    // Takes G from owner, which is then empty and has nothing to close when the test ends.
    DosHandle early(std::move(owner));
    EXPECT_EQ(early.Close(), DosOk);
    EXPECT_EQ(early.Close(), DosOk) << "nothing left to close";
    // Opened while early is still in scope. The host hands out the lowest free descriptor, so
    // other may well get the number early just gave up; if early closed again at the end of the
    // block, it would close this file.
    ASSERT_EQ(DosOpen("D:\\F", AccessRead | ShareDenyAll, other), DosOk);
  }
  EXPECT_EQ(DosFileSize(other, size), DosOk) << "the number reused by another open stays open";
  EXPECT_EQ(size, 3);
  EXPECT_EQ(DosClose(other), DosOk);

  {
    DosHandle failed;
    EXPECT_EQ(DosOpen("D:\\NONE", AccessRead, failed), DosFileNotFound);
    EXPECT_FALSE(failed.IsOpen());
  }
  // G was let go by the early Close, and neither the failed open nor the emptied owners hold it.
  EXPECT_FALSE(held("D:\\G"));
}

// Threads of one process open, read and close handles at once (the index
// of every area reads its databases so): each handle keeps its own file and
// its own access, whatever the others open and close meanwhile.
TEST_F(DosFilesTest, ThreadsOpenReadAndCloseHandlesAtOnce) {
  constexpr int Threads = 4;
  constexpr int Rounds = 300;
  for (int t = 0; t < Threads; ++t) WriteHostFile(Host("f" + std::to_string(t)), "file " + std::to_string(t));
  // A slot for each thread, so no lock is needed; the counts are read only after the joins.
  std::vector<int> wrong(Threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([t, &wrong] {
      // t is captured by value, because the loop variable moves on while the thread runs.
      const std::string path = "D:\\F" + std::to_string(t);
      const std::string expected = "file " + std::to_string(t);
      for (int round = 0; round < Rounds; ++round) {
        DosHandle file;
        if (DosOpen(path, AccessRead | ShareDenyNone, file) != DosOk) {
          // Without a handle there is nothing to read or close, so a failed open counts once and
          // ends the round.
          ++wrong[t];
          continue;
        }
        char bytes[16] = {};
        std::size_t done = 0;
        if (DosRead(file.Get(), bytes, sizeof bytes, done) != DosOk || std::string(bytes, done) != expected) ++wrong[t];
        // The refusal shows that the access of this handle is its own, even if its number belonged
        // to another thread's file a moment before.
        if (DosWrite(file.Get(), "x", 1, done) != DosAccessDenied) ++wrong[t];
        if (file.Close() != DosOk) ++wrong[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST_F(DosFilesTest, TooManyOpenFilesIsCode4) {
  WriteHostFile(Host("f"), "x");
  // The lowered limit cannot be raised again without privilege once the hard limit is down too, so
  // it is set in a child.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit few {
      16, 16
    };
    ::setrlimit(RLIMIT_NOFILE, &few);
    int h;
    DosResult r = DosOk;
    // h is overwritten on purpose: the handles stay open and use up the 16 descriptors, some of
    // which are taken from the start. 32 tries are more than enough, and the first error ends the
    // loop and becomes the exit code. If none came, the child would exit with DosOk and the test
    // would fail.
    for (int i = 0; i < 32 && r == DosOk; ++i) r = DosOpen("D:\\F", AccessRead | ShareDenyNone, h);
    ::_exit(r);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), DosTooManyOpenFiles);
}

// Only regular files open: a FIFO would block, a device never ends (a link
// to /dev/zero read as DESCRIPT.ION would loop for ever). Each refusal keeps
// its cause, so that nobody waits for it to pass.
TEST_F(DosFilesTest, OnlyRegularFilesOpenAndEachRefusalSaysWhy) {
  std::filesystem::create_directories(Host("dir"));
  ASSERT_EQ(::mkfifo(Host("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", Host("zero"));
  std::filesystem::create_symlink("/dev/null", Host("null"));
  WriteHostFile(Host("ro"), "r");
  ASSERT_EQ(::chmod(Host("ro").c_str(), 0444), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // sun_path is a small fixed array. The strict comparison leaves room for the NUL that strcpy
  // writes.
  ASSERT_LT(Host("sock").size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, Host("sock").c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct stat loop {};
  // Containers and some hosts have no loop device. The link "disk" is then not made, and its case
  // is skipped below.
  const bool block = ::stat("/dev/loop0", &loop) == 0 && S_ISBLK(loop.st_mode);
  if (block) std::filesystem::create_symlink("/dev/loop0", Host("disk"));

  struct Case {
    const char* path;
    std::uint8_t mode;
    DosCause cause;
    const char* why;
  };
  const Case cases[] = {
      {"D:\\DIR", AccessRead | ShareDenyNone, DosCause::Directory, "a directory"},
      {"D:\\FIFO", AccessRead | ShareDenyNone, DosCause::Fifo, "a FIFO, which would block"},
      {"D:\\FIFO", AccessReadWrite, DosCause::Fifo, "a FIFO for writing"},
      {"D:\\SOCK", AccessRead | ShareDenyNone, DosCause::Socket, "a socket"},
      {"D:\\ZERO", AccessRead | ShareDenyNone, DosCause::Device, "a character device that never ends"},
      {"D:\\NULL", AccessReadWrite, DosCause::Device, "a character device for writing"},
      {"D:\\DISK", AccessRead | ShareDenyNone, DosCause::Device, "a block device"},
      {"D:\\RO", AccessReadWrite, DosCause::ReadOnlyAttribute, "a read-only file for writing"},
  };
  for (const Case& c : cases) {
    if (!block && std::string(c.path) == "D:\\DISK") continue;
    int h = -1;
    const DosResult opened = DosOpen(c.path, c.mode, h);
    EXPECT_EQ(opened, DosAccessDenied) << c.why;
    EXPECT_EQ(opened.Cause(), c.cause) << c.why;
    // A refused open must leave h as it was, so that a caller testing for a negative number closes
    // nothing.
    EXPECT_EQ(h, -1) << c.why;
  }
  for (const char* path : {"D:\\ZERO", "D:\\NULL", "D:\\FIFO"}) {
    int h = -1;
    EXPECT_EQ(DosCreate(path, 0, h), DosAccessDenied) << path << ": create refuses what open refuses";
  }
  // The refused create must not have replaced the link with a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(Host("zero")));
  // This result is kept while later calls fail with another cause and succeed with none. Its cause
  // is read only at the end, which would go wrong if the cause were kept in one shared place.
  const DosResult directory = DosErase("D:\\DIR");
  EXPECT_EQ(directory, DosAccessDenied);
  const DosResult readOnly = DosErase("D:\\RO");
  EXPECT_EQ(readOnly, DosAccessDenied);
  EXPECT_EQ(readOnly.Cause(), DosCause::ReadOnlyAttribute);
  int h = -1;
  const DosResult opened = DosOpen("D:\\RO", AccessRead | ShareDenyNone, h);
  EXPECT_EQ(opened, DosOk);
  EXPECT_EQ(opened.Cause(), DosCause::None) << "a success carries no cause of an earlier failure";
  DosClose(h);
  EXPECT_EQ(directory.Cause(), DosCause::Directory) << "an answer keeps its own cause, whatever failed since";
  ::close(sock);
}

}  // namespace
