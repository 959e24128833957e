// Every step of the rewrite of the area database and of DESCRIPT.ION failing
// in turn: the file is the old bytes or the new ones, never torn, and a
// failure keeps the change pending and says so on row 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "filelist/ListingFixture.h"
#include "fixtures/Bounded.h"
#include "platform/dos/DosText.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// Fails the n-th host file operation (counting from 0), in the given way;
// a sticky failure goes on failing every operation after it (a full disk).
class FailingOps : public FileOps {
 public:
  enum Way { Error, NoSpace, ShortWrite };
  FailingOps(int failAt, Way way, bool sticky = false) : failAt_(failAt), way_(way), sticky_(sticky) {}
  int Calls() const { return calls_; }

  int Open(const char* path, int flags, std::uint32_t mode) override {
    return Fail() ? -1 : FileOps::Open(path, flags, mode);
  }
  std::int64_t Write(int fd, const void* buffer, std::size_t count) override {
    if (Step()) {
      if (way_ == ShortWrite && count > 1) return FileOps::Write(fd, buffer, count / 2);
      errno = way_ == NoSpace ? ENOSPC : EIO;
      return -1;
    }
    return FileOps::Write(fd, buffer, count);
  }
  int Fsync(int fd) override { return Fail() ? -1 : FileOps::Fsync(fd); }
  int Close(int fd) override {
    if (Step()) {
      FileOps::Close(fd);
      errno = EIO;
      return -1;
    }
    return FileOps::Close(fd);
  }
  int Rename(const char* from, const char* to) override { return Fail() ? -1 : FileOps::Rename(from, to); }
  int Unlink(const char* path) override { return Fail() ? -1 : FileOps::Unlink(path); }
  int Fchmod(int fd, std::uint32_t mode) override { return Fail() ? -1 : FileOps::Fchmod(fd, mode); }
  int Fchown(int fd, std::uint32_t owner, std::uint32_t group) override {
    return Fail() ? -1 : FileOps::Fchown(fd, owner, group);
  }
  int Fsetxattr(int fd, const char* name, const void* value, std::size_t size) override {
    return Fail() ? -1 : FileOps::Fsetxattr(fd, name, value, size);
  }
  int Fstat(int fd, FileStatus& st) override { return Fail() ? -1 : FileOps::Fstat(fd, st); }
  std::int64_t Flistxattr(int fd, char* list, std::size_t size) override {
    return Fail() ? -1 : FileOps::Flistxattr(fd, list, size);
  }
  std::int64_t Fgetxattr(int fd, const char* name, void* value, std::size_t size) override {
    return Fail() ? -1 : FileOps::Fgetxattr(fd, name, value, size);
  }
  int Fremovexattr(int fd, const char* name) override { return Fail() ? -1 : FileOps::Fremovexattr(fd, name); }
  int Ftruncate(int fd, std::int64_t length) override { return Fail() ? -1 : FileOps::Ftruncate(fd, length); }

 private:
  bool Step() {
    int call = calls_++;
    return call == failAt_ || (sticky_ && call > failAt_);
  }
  bool Fail() {
    if (!Step()) return false;
    errno = way_ == NoSpace ? ENOSPC : EIO;
    return true;
  }
  int failAt_;
  Way way_;
  bool sticky_;
  int calls_ = 0;
};

class WriteFault : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    bbs.Conference("Main", 1)
        .Area("Uploads", "C:\\FILES\\UP\\", "UP.DAT")
        .Online({.Name = "a.zip", .Size = 10})
        .Online({.Name = "b.zip", .Size = 20})
        .Describe("a.zip", "old a")
        .Describe("b.zip", "old b");
  }
  void TearDown() override {
    SetFileOps(nullptr);
    ListingFixture::TearDown();
  }
  // Loads the area, then runs change() and a flush with the n-th step
  // failing; returns whether the flush said everything was written.
  template <typename Change>
  bool FlushFailingAt(int n, FailingOps::Way way, Change change, int* calls = nullptr) {
    if (core->Entries.Count()) {
      // What the last round left pending is not to be written by the reload.
      core->AreaDirty = 0;
      core->DescriptionsDirty = 0;
    }
    EXPECT_TRUE(List("C:\\FILES\\UP\\"));
    core->AreaDirty = 0;
    core->DescriptionsDirty = 0;
    change();
    FailingOps ops(n, way);
    SetFileOps(&ops);
    bool written = FlushListing(*core);
    SetFileOps(nullptr);
    if (calls) *calls = ops.Calls();
    return written;
  }
};

TEST_F(WriteFault, TheDatabaseIsOldOrNewAtEveryFailingStep) {
  Start();
  const std::string db = bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]);
  const std::string oldBytes = ReadHostFile(db);
  std::string newBytes;
  {
    // The bytes a successful write leaves, to compare with.
    ASSERT_TRUE(List("C:\\FILES\\UP\\"));
    core->Entries.At(0)->Record.Downloads = 9;
    core->AreaDirty = 1;
    ASSERT_TRUE(FlushListing(*core));
    newBytes = ReadHostFile(db);
    ASSERT_NE(newBytes, oldBytes);
    WriteHostFile(db, oldBytes);
  }
  for (FailingOps::Way way : {FailingOps::Error, FailingOps::NoSpace, FailingOps::ShortWrite}) {
    int failures = 0;
    for (int n = 0;; ++n) {
      int calls = 0;
      bool written = FlushFailingAt(
          n, way,
          [&] {
            core->Entries.At(0)->Record.Downloads = 9;
            core->AreaDirty = 1;
          },
          &calls);
      std::string now = ReadHostFile(db);
      if (written) {
        EXPECT_EQ(now, newBytes) << "step " << n;
        EXPECT_EQ(core->AreaDirty, 0);
      } else {
        ++failures;
        EXPECT_EQ(now, oldBytes) << "step " << n << ": a failed rewrite leaves the old file";
        EXPECT_EQ(core->AreaDirty, 1) << "step " << n << ": the change stays pending";
        EXPECT_EQ(core->Entries.At(0)->Record.Downloads, 9) << "and in the entry";
        EXPECT_EQ(Row1().substr(1, 13), "Not written: ") << "step " << n;
        EXPECT_NE(Row1().find("UP.DAT"), std::string::npos) << Row1();
        EXPECT_NE(core->LastWriteFailure.find("UP.DAT"), std::string::npos);
        // Trying again, now without the fault, writes it.
        ASSERT_TRUE(FlushListing(*core));
        EXPECT_EQ(ReadHostFile(db), newBytes);
      }
      WriteHostFile(db, oldBytes);
      if (n >= calls) break;  // the fault came after the last step: nothing failed
    }
    EXPECT_GT(failures, 0) << "some step of the rewrite went through the injected operations";
  }
}

TEST_F(WriteFault, DescriptIonIsOldOrNewAtEveryFailingStep) {
  Start();
  const std::string path = Host("C:\\FILES\\UP\\") + "DESCRIPT.ION";
  const std::string oldBytes = ReadHostFile(path);
  ASSERT_EQ(oldBytes, DosTextBytes({"a.zip old a", "b.zip old b"}));
  const std::string newBytes = DosTextBytes({"a.zip new a", "b.zip old b"});
  int failures = 0;
  for (int n = 0;; ++n) {
    int calls = 0;
    bool written = FlushFailingAt(
        n, FailingOps::Error,
        [&] {
          core->Entries.At(0)->Description = "new a";
          core->DescriptionsDirty = 1;
        },
        &calls);
    std::string now = ReadHostFile(path);
    if (written) {
      EXPECT_EQ(now, newBytes) << "step " << n;
    } else {
      ++failures;
      EXPECT_EQ(now, oldBytes) << "step " << n << ": " << core->LastWriteFailure;
      EXPECT_EQ(core->DescriptionsDirty, 1) << "step " << n;
      EXPECT_NE(Row1().find("DESCRIPT.ION"), std::string::npos) << Row1();
    }
    WriteHostFile(path, oldBytes);
    if (n >= calls) break;
  }
  EXPECT_GT(failures, 0);

  // Spelt in lower case by another tool: row 1 and the report at the end
  // name the file as it is spelt there.
  const std::string lower = Host("C:\\FILES\\UP\\") + "descript.ion";
  std::filesystem::rename(path, lower);
  bool reported = false;
  for (int n = 0; !reported && n < 64; ++n) {
    core->LastWriteFailure.clear();
    reported = !FlushFailingAt(n, FailingOps::Error, [&] {
      core->Entries.At(0)->Description = "new a";
      core->DescriptionsDirty = 1;
    });
    WriteHostFile(lower, oldBytes);
  }
  ASSERT_TRUE(reported);
  EXPECT_NE(Row1().find("descript.ion"), std::string::npos) << Row1();
  EXPECT_NE(core->LastWriteFailure.find("\\descript.ion not written"), std::string::npos) << core->LastWriteFailure;
  EXPECT_FALSE(HostFileExists(path)) << "no second file in capitals";
}

TEST_F(WriteFault, ADirectoryThatCannotBeWrittenKeepsTheListingWhenLeaving) {
  Start();
  ASSERT_TRUE(List("C:\\FILES\\UP\\"));
  core->Entries.At(0)->Record.Points = 3;
  core->AreaDirty = 1;
  FailingOps ops(0, FailingOps::NoSpace, true);
  SetFileOps(&ops);
  EXPECT_FALSE(SetPath(*core, "C:\\FILES\\"));
  SetFileOps(nullptr);
  EXPECT_EQ(core->Directory.View(), "C:\\FILES\\UP\\") << "the listing stays where its changes belong";
  EXPECT_EQ(core->AreaDirty, 1);
  EXPECT_NE(core->LastWriteFailure.find("disk full"), std::string::npos) << core->LastWriteFailure;
  EXPECT_TRUE(SetPath(*core, "C:\\FILES\\")) << "leaving again tries again";
  EXPECT_EQ(bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0])[0].Points.Get(), 3);
}

// Fails the n-th directory read (an opendir or a readdir, counting from 0)
// with an I/O error.
class FailingDirectoryRead : public FileOps {
 public:
  explicit FailingDirectoryRead(int failAt) : failAt_(failAt) {}
  int Calls() const { return calls_; }
  FileDirectory* Opendir(const char* path) override {
    if (calls_++ != failAt_) return FileOps::Opendir(path);
    errno = EIO;
    return nullptr;
  }
  bool Readdir(FileDirectory* dir, DirectoryEntry& entry) override {
    if (calls_++ != failAt_) return FileOps::Readdir(dir, entry);
    errno = EIO;
    return false;
  }

 private:
  int failAt_;
  int calls_ = 0;
};

// DESCRIPT.ION in capitals with a line of
// a hidden file the listing does not show. A directory read failing anywhere
// in the write back never makes a second file, never drops the carried line:
// the file is the new one whole, or the old one with the change pending.
TEST_F(WriteFault, ADirectoryReadThatFailsNeverLosesACarriedLine) {
  Start();
  const std::string dir = Host("C:\\FILES\\UP\\");
  WriteHostFile(dir + ".keep.dat", "hidden");
  WriteHostFile(dir + "DESCRIPT.ION", DosTextBytes({"a.zip old a", "b.zip old b", ".keep.dat a hidden file"}));
  const std::string oldBytes = ReadHostFile(dir + "DESCRIPT.ION");
  const std::string newBytes = DosTextBytes({"a.zip new a", "b.zip old b", ".keep.dat a hidden file"});
  auto names = [&] {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir)) all.push_back(e.path().filename());
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> before = names();
  int failures = 0;
  for (int n = 0;; ++n) {
    ASSERT_TRUE(List("C:\\FILES\\UP\\"));
    core->DescriptionsDirty = 0;
    core->AreaDirty = 0;
    core->Entries.At(0)->Description = "new a";
    core->DescriptionsDirty = 1;
    FailingDirectoryRead ops(n);
    SetFileOps(&ops);
    bool written = FlushListing(*core);
    SetFileOps(nullptr);
    const std::string now = ReadHostFile(dir + "DESCRIPT.ION");
    EXPECT_EQ(names(), before) << "read " << n << ": no second file, nothing left behind";
    if (written) {
      EXPECT_EQ(now, newBytes) << "read " << n;
    } else {
      ++failures;
      EXPECT_EQ(now, oldBytes) << "read " << n << ": " << core->LastWriteFailure;
      EXPECT_EQ(core->DescriptionsDirty, 1) << "read " << n;
      EXPECT_NE(Row1().find("DESCRIPT.ION"), std::string::npos) << Row1();
      core->DescriptionsDirty = 0;
    }
    WriteHostFile(dir + "DESCRIPT.ION", oldBytes);
    if (n >= ops.Calls()) break;
  }
  EXPECT_GT(failures, 0) << "some directory read went through the injected operations";
}

// What stands in DESCRIPT.ION's place is no file: the write back fails at
// once with the reason (no wait for another program), keeps the change, and
// leaves the thing as it is. A device in its place is not read for ever: the
// load and the write run in a child process that must end.
TEST_F(WriteFault, NoFileInPlaceOfDescriptIonFailsAtOnceWithItsReason) {
  Start();
  const std::string path = Host("C:\\FILES\\UP\\") + "DESCRIPT.ION";
  struct Case {
    const char* why;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a directory", [&] { std::filesystem::create_directory(path); }, "is a directory"},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, "is a device"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(path);
    c.make();
    const int code = ExitCodeWithin(20, [&] {
      if (!List("C:\\FILES\\UP\\")) return 1;
      core->Entries.At(0)->Description = "new a";
      core->DescriptionsDirty = 1;
      if (FlushListing(*core)) return 2;
      if (core->DescriptionsDirty != 1) return 3;
      if (core->LastWriteFailure.find(c.reason) == std::string::npos) return 4;
      for (const ScreenFrame& frame : console.Frames())
        if (frame.Row(1).find("Waiting for") != std::string::npos) return 5;
      core->DescriptionsDirty = 0;
      return 0;
    });
    EXPECT_EQ(code, 0) << c.why << ": -1 hung, 1 not listed, 2 written, 3 change dropped, 4 reason not named, "
                       << "5 waited for another program";
    EXPECT_EQ(std::filesystem::is_directory(path), std::string(c.why) == "a directory") << c.why;
    EXPECT_EQ(std::filesystem::is_symlink(path), std::string(c.why) != "a directory") << c.why;
  }
  std::filesystem::remove_all(path);
}

}  // namespace
