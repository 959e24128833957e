// A listing that changed nothing writes nothing when it is left or ended: no
// byte, no temporary file, no rename, no flush, also when it was marked for
// writing and when another program changed the files since the load; what
// that program wrote stays. A real change is still written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "filelist/ListingFixture.h"
#include "platform/dos/posix/FileOps.h"

namespace {

constexpr const char* Up = "C:\\FILES\\UP\\";
constexpr const char* Other = "C:\\FILES\\OTHER\\";

// The load searches a directory on a thread of its own while the main
// thread resolves DESCRIPT.ION: the two may open directories at once.
std::mutex directoryReadsLock;

// Every host step that changes a file, counted.
class CountingOps : public FileOps {
 public:
  int Open(const char* path, int flags, std::uint32_t mode) override {
    if (flags & O_CREAT) ++Creates;
    return FileOps::Open(path, flags, mode);
  }
  std::int64_t Write(int fd, const void* buffer, std::size_t count) override {
    const std::int64_t n = FileOps::Write(fd, buffer, count);
    if (n > 0) BytesWritten += static_cast<std::size_t>(n);
    return n;
  }
  int Fsync(int fd) override {
    ++Fsyncs;
    return FileOps::Fsync(fd);
  }
  int Rename(const char* from, const char* to) override {
    ++Renames;
    return FileOps::Rename(from, to);
  }
  int Fsetxattr(int fd, const char* name, const void* value, std::size_t size) override {
    ++AttributeWrites;
    return FileOps::Fsetxattr(fd, name, value, size);
  }
  int Fchmod(int fd, std::uint32_t mode) override {
    ++AttributeWrites;
    return FileOps::Fchmod(fd, mode);
  }
  FileDirectory* Opendir(const char* path) override {
    {
      const std::lock_guard<std::mutex> hold(directoryReadsLock);
      DirectoryReads.emplace_back(path);
    }
    return FileOps::Opendir(path);
  }

  std::size_t BytesWritten = 0;
  int Creates = 0;
  int Fsyncs = 0;
  int Renames = 0;
  int AttributeWrites = 0;
  std::vector<std::string> DirectoryReads;  // host paths, in the order they came
};

// The inode and change time of a host file: both stay while nothing at all
// is done to it (a chmod or a new attribute moves the change time too).
struct Untouched {
  ino_t Inode = 0;
  struct timespec Changed {};
};
Untouched StatOf(const std::string& host) {
  struct stat st {};
  EXPECT_EQ(::stat(host.c_str(), &st), 0) << host;
  return {st.st_ino, st.st_ctim};
}
bool Same(const Untouched& a, const Untouched& b) {
  return a.Inode == b.Inode && a.Changed.tv_sec == b.Changed.tv_sec && a.Changed.tv_nsec == b.Changed.tv_nsec;
}

class UnchangedWrite : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "one.zip", .Size = 10, .Uploader = "ANN", .Desc = {"first file"}})
        .Online({.Name = "two.zip", .Size = 20, .Uploader = "BOB"})
        .DiskOnly({.Name = "three.zip", .Size = 30})
        .Describe("two.zip", "second")
        .Describe("three.zip", "third");
    bbs.Conferences[0].Area("Other", Other, "OTHER.DAT").Online({.Name = "x.zip", .Size = 1});
    Start();
    // The first visit brings both files to the form a listing writes
    // (derived descriptions, lines in list order); from then on they are
    // what an unchanged listing would write.
    ASSERT_TRUE(List(Up));
    ASSERT_TRUE(FlushListing(*core));
    ASSERT_TRUE(List(Up));
  }
  void TearDown() override {
    SetFileOps(nullptr);
    ListingFixture::TearDown();
  }
  std::string Database() const { return bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]); }
  std::string Descriptions() const { return Host(Up) + "DESCRIPT.ION"; }
  // A node rewrites the record of two.zip in place, taking no lock.
  void NodeChangesUploader(const std::string& uploader) const {
    std::vector<AreaFileRecord> records = bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]);
    std::string bytes(records.size() * AreaFileRecordSize, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].FileName.Str() == "two.zip") records[i].Uploader = uploader;
      RecordToBytes(records[i], bytes.data() + i * AreaFileRecordSize);
    }
    WriteHostFile(Database(), bytes);
  }
  // Another program gives three.zip a new line in DESCRIPT.ION, in place.
  void OtherProgramDescribes(const std::string& was, const std::string& text) const {
    std::string bytes = ReadHostFile(Descriptions());
    const std::string old = "three.zip " + was + "\r\n";
    const std::size_t at = bytes.find(old);
    ASSERT_NE(at, std::string::npos) << bytes;
    bytes.replace(at, old.size(), "three.zip " + text + "\r\n");
    WriteHostFile(Descriptions(), bytes);
  }

  CountingOps ops;
};

struct Case {
  const char* why;
  bool areaDirty;       // a command marked the database without changing a record
  bool nodeWrites;      // another node changed a record since the load
  bool otherDescribes;  // another program changed a DESCRIPT.ION line since the load
  bool leave;           // the area is left for another; else the program ends
};

TEST_F(UnchangedWrite, NothingChangedWritesNothingAndLosesNothing) {
  const std::vector<Case> cases = {
      {"quit after changing nothing", false, false, false, false},
      {"leave the area after changing nothing", false, false, false, true},
      {"marked, but no record changed", true, false, false, false},
      {"a node changed a record meanwhile", true, true, false, true},
      {"another program changed a line meanwhile", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(List(Up));
    if (c.nodeWrites) NodeChangesUploader("NODE 2");
    if (c.otherDescribes) OtherProgramDescribes("third", "from the other program");
    if (c.areaDirty) core->AreaDirty = true;
    const Untouched database = StatOf(Database()), descriptions = StatOf(Descriptions());
    ops = CountingOps();
    SetFileOps(&ops);
    if (c.leave) {
      ASSERT_TRUE(SetPath(*core, Other));
    } else {
      EXPECT_EQ(FinishCore(*core), "");
    }
    SetFileOps(nullptr);
    EXPECT_EQ(ops.BytesWritten, 0U);
    EXPECT_EQ(ops.Creates, 0) << "no temporary file";
    EXPECT_EQ(ops.Renames, 0);
    EXPECT_EQ(ops.Fsyncs, 0);
    EXPECT_EQ(ops.AttributeWrites, 0);
    EXPECT_TRUE(Same(StatOf(Database()), database)) << "the database was touched";
    EXPECT_TRUE(Same(StatOf(Descriptions()), descriptions)) << "DESCRIPT.ION was touched";
    EXPECT_FALSE(core->AreaDirty);
    EXPECT_FALSE(core->DescriptionsDirty);
    // What the other programs wrote is on disk, and the listing now holds it.
    if (c.nodeWrites) {
      EXPECT_EQ(bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0])[1].Uploader.Str(), "NODE 2");
      NodeChangesUploader("BOB");
    }
    if (c.otherDescribes) {
      EXPECT_NE(ReadHostFile(Descriptions()).find("three.zip from the other program\r\n"), std::string::npos);
      EXPECT_EQ(Entry("three.zip")->Description.Str(), "from the other program");
      OtherProgramDescribes("from the other program", "third");
    }
  }
}

TEST_F(UnchangedWrite, AnAreaSwitchReadsEachDirectoryOnce) {
  SetFileOps(&ops);
  ASSERT_TRUE(List(Other));
  ASSERT_TRUE(List(Up));
  SetFileOps(nullptr);
  // The directory entered is scanned; the one without DESCRIPT.ION is read
  // once more to be sure there is none in another spelling.
  std::vector<std::string> expected = {Host(Other), Host(Other), Host(Up)};
  for (std::string& dir : expected) dir.pop_back();  // without the trailing separator
  std::vector<std::string> reads = ops.DirectoryReads;
  for (std::string& dir : reads)
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Which thread opens a directory first is not fixed: count, not order.
  std::sort(expected.begin(), expected.end());
  std::sort(reads.begin(), reads.end());
  EXPECT_EQ(reads, expected) << "the directory left is not read again, the one entered once";
  EXPECT_EQ(ops.BytesWritten, 0U);
}

TEST_F(UnchangedWrite, AChangeIsStillWrittenSafely) {
  Entry("two.zip")->Record.Uploader = "CARLA";
  Entry("two.zip")->Description = "changed";
  core->AreaDirty = true;
  core->DescriptionsDirty = true;
  SetFileOps(&ops);
  EXPECT_EQ(FinishCore(*core), "");
  SetFileOps(nullptr);
  EXPECT_EQ(ops.Renames, 2) << "each file replaced whole, by a rename";
  EXPECT_GE(ops.Fsyncs, 2);
  EXPECT_EQ(bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0])[1].Uploader.Str(), "CARLA");
  EXPECT_NE(ReadHostFile(Descriptions()).find("two.zip changed\r\n"), std::string::npos);
}

}  // namespace
