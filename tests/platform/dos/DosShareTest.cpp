// Sharing modes between real processes: one process holds the file open in
// one mode, another tries a second mode.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"

namespace {

// A child process that opens a file and keeps it open until destroyed.
class Holder {
 public:
  Holder(const std::string& path, std::uint8_t mode) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      int h = -1;
      DosResult r = DosOpen(path, mode, h);
      (void)!::write(up[1], &r, sizeof r);
      char c;
      (void)!::read(down[0], &c, 1);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    release_ = down[1];
    if (::read(up[0], &Result, sizeof Result) != sizeof Result) Result = 0xFFFF;
    ::close(up[0]);
  }
  ~Holder() {
    if (release_ >= 0) {
      (void)!::write(release_, "x", 1);
      ::close(release_);
    }
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  DosResult Result = 0xFFFF;

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

class DosShareTest : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    WriteHostFile(Host("share.dat"), "keep");
  }
  DosResult TryOpen(std::uint8_t mode) {
    int h = -1;
    DosResult r = DosOpen("D:\\SHARE.DAT", mode, h);
    if (r == DosOk) DosClose(h);
    return r;
  }
};

struct Mode {
  const char* Name;
  std::uint8_t Byte;
};
const Mode Modes[] = {
    {"read compat", AccessRead | ShareCompatibility},
    {"read-write compat", AccessReadWrite | ShareCompatibility},
    {"read deny-all", AccessRead | ShareDenyAll},
    {"read deny-write", AccessRead | ShareDenyWrite},
    {"read-write deny-write", AccessReadWrite | ShareDenyWrite},
    {"read deny-read", AccessRead | ShareDenyRead},
    {"read deny-none", AccessRead | ShareDenyNone},
    {"read-write deny-none", AccessReadWrite | ShareDenyNone},
    {"write deny-none", AccessWrite | ShareDenyNone},
};

// Row: the mode the first process holds; column: the mode the second asks
// for, in the order of Modes. Compatibility mode conflicts with every open of
// another process; otherwise an open fails when either side denies what the
// other does.
const char* const Matrix[] = {
    "555555555",  // read compat
    "555555555",  // read-write compat
    "555555555",  // read deny-all
    "555055055",  // read deny-write
    "555555055",  // read-write deny-write
    "555555550",  // read deny-read
    "555005000",  // read deny-none
    "555555000",  // read-write deny-none
    "555550000",  // write deny-none
};

TEST_F(DosShareTest, MatrixAcrossProcesses) {
  for (std::size_t first = 0; first < std::size(Modes); ++first)
    for (std::size_t second = 0; second < std::size(Modes); ++second) {
      Holder holder("D:\\SHARE.DAT", Modes[first].Byte);
      ASSERT_EQ(holder.Result, DosOk) << Modes[first].Name;
      DosResult expected = Matrix[first][second] == '0' ? DosOk : DosAccessDenied;
      EXPECT_EQ(TryOpen(Modes[second].Byte), expected)
          << "held " << Modes[first].Name << ", then " << Modes[second].Name;
    }
}

TEST_F(DosShareTest, ReleasedWhenTheHolderEnds) {
  {
    Holder holder("D:\\SHARE.DAT", AccessReadWrite | ShareDenyAll);
    ASSERT_EQ(holder.Result, DosOk);
    EXPECT_EQ(TryOpen(AccessRead | ShareDenyNone), DosAccessDenied);
  }
  EXPECT_EQ(TryOpen(AccessRead | ShareDenyNone), DosOk);
  EXPECT_EQ(TryOpen(AccessReadWrite | ShareCompatibility), DosOk);
}

TEST_F(DosShareTest, ReadOnlyFileInCompatibilityModeIsSharedForReading) {
  ASSERT_EQ(::chmod(Host("share.dat").c_str(), 0444), 0);
  Holder holder("D:\\SHARE.DAT", AccessRead | ShareCompatibility);
  ASSERT_EQ(holder.Result, DosOk);
  EXPECT_EQ(TryOpen(AccessRead | ShareCompatibility), DosOk) << "as DOS: taken as deny-write";
  EXPECT_EQ(TryOpen(AccessRead | ShareDenyNone), DosOk);
  EXPECT_EQ(TryOpen(AccessRead | ShareDenyRead), DosAccessDenied);
}

TEST_F(DosShareTest, CreateEraseAndRewriteWaitForTheHolder) {
  Holder holder("D:\\SHARE.DAT", AccessRead | ShareDenyNone);
  ASSERT_EQ(holder.Result, DosOk);
  int h = -1;
  EXPECT_EQ(DosCreate("D:\\SHARE.DAT", 0, h), DosAccessDenied);
  EXPECT_EQ(ReadHostFile(Host("share.dat")), "keep") << "a refused create truncates nothing";
  EXPECT_EQ(DosErase("D:\\SHARE.DAT"), DosAccessDenied);
  EXPECT_TRUE(HostFileExists(Host("share.dat")));
  RewriteResult r = DosRewriteFile("D:\\SHARE.DAT", "new", 0);
  EXPECT_EQ(r.Outcome, RewriteOutcome::NotReplaced);
  EXPECT_EQ(r.Code, DosAccessDenied);
  EXPECT_EQ(ReadHostFile(Host("share.dat")), "keep");
  std::size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(root_); it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file";
}

// An eraser shared by many files refuses each one another process holds, in
// whatever mode, as DosErase does, and erases the next one at once: nothing
// it took for one file stays on another.
TEST_F(DosShareTest, AnEraserOverManyFilesRefusesEachHeldOne) {
  std::filesystem::create_directories(Host("area"));
  DosEraser eraser;
  for (std::size_t m = 0; m < std::size(Modes); ++m) {
    const std::string held = "held" + std::to_string(m), free = "free" + std::to_string(m);
    WriteHostFile(Host("area/" + held), "keep");
    WriteHostFile(Host("area/" + free), "x");
    Holder holder("D:\\AREA\\" + held, Modes[m].Byte);
    ASSERT_EQ(holder.Result, DosOk) << Modes[m].Name;
    EXPECT_EQ(eraser.Erase("D:\\AREA\\" + held), DosAccessDenied) << "held " << Modes[m].Name;
    EXPECT_EQ(ReadHostFile(Host("area/" + held)), "keep") << Modes[m].Name;
    EXPECT_EQ(eraser.Erase("D:\\AREA\\" + free), DosOk) << "after " << Modes[m].Name;
    EXPECT_FALSE(HostFileExists(Host("area/" + free)));
  }
  // Once the holder has gone, the file goes, and no lock of the eraser's
  // keeps another process out of the files that stay.
  EXPECT_EQ(eraser.Erase("D:\\AREA\\HELD0"), DosOk);
  Holder after("D:\\AREA\\HELD1", AccessReadWrite | ShareDenyAll);
  EXPECT_EQ(after.Result, DosOk);
}

TEST_F(DosShareTest, OpensOfOneProcessHonourEachOther) {
  int first = -1;
  ASSERT_EQ(DosOpen("D:\\SHARE.DAT", AccessReadWrite | ShareDenyAll, first), DosOk);
  EXPECT_EQ(TryOpen(AccessRead | ShareDenyNone), DosAccessDenied);
  DosClose(first);
  EXPECT_EQ(TryOpen(AccessRead | ShareDenyNone), DosOk);
}

// Two processes race for an exclusive open; never may both hold it.
void Race(const std::string& path, std::uint8_t mode, std::atomic<int>* inside, std::atomic<int>* overlaps,
          std::atomic<int>* wins) {
  for (int i = 0; i < 400; ++i) {
    int h = -1;
    if (DosOpen(path, mode, h) != DosOk) continue;
    if (inside->fetch_add(1) != 0) overlaps->fetch_add(1);
    wins->fetch_add(1);
    inside->fetch_sub(1);
    DosClose(h);
  }
}

TEST_F(DosShareTest, CheckAndTakeIsAtomic) {
  for (std::uint8_t mode : {std::uint8_t(AccessReadWrite | ShareDenyAll), std::uint8_t(AccessRead | ShareDenyAll)}) {
    void* shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* counters = new (shared) std::atomic<int>[3] {};
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        Race("D:\\SHARE.DAT", mode, &counters[0], &counters[1], &counters[2]);
        ::_exit(0);
      }
    }
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    EXPECT_EQ(counters[1].load(), 0) << "both processes held a deny-all open at once, mode " << int(mode);
    EXPECT_GT(counters[2].load(), 0);
    ::munmap(shared, 4096);
  }
}

}  // namespace
