// Other programs write the area database while a listing is loaded: a BBS
// node appends an upload, a second zirk edits another record, or the same
// one. The write back keeps what they wrote, and names a record both changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filelist/ListingFixture.h"

namespace {

constexpr const char* Up = "C:\\FILES\\UP\\";

class ConcurrentWrite : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "one.zip", .Size = 10, .Uploader = "ANN"})
        .Online({.Name = "two.zip", .Size = 20, .Uploader = "BOB"})
        .Online({.Name = "three.zip", .Size = 30, .Uploader = "CID"});
  }
  std::string Database() const { return bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]); }
  // name=uploader of every record now in the database.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const AreaFileRecord& r : bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]))
      out.push_back(r.FileName.Str() + "=" + r.Uploader.Str());
    return out;
  }
  // Runs body in a child process, as another program would, and waits.
  static void InAnotherProcess(const std::function<int()>& body) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(body());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed: " << status;
  }
  // A second listing of the same area, started as a fresh program would be:
  // loads, lets edit change it, writes back.
  int OtherListing(const std::function<void(StartedCore&)>& edit) {
    bbs.InstallAsProgram();
    StartedCore other;
    if (!SetPath(other, Up)) return 3;
    FindCurrentArea(other);
    if (!LoadListing(other)) return 4;
    edit(other);
    other.AreaDirty = 1;
    return FlushListing(other) ? 0 : 5;
  }
  ListEntry& Named(ListerCore& c, const std::string& name) {
    return *c.Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
  }
};

TEST_F(ConcurrentWrite, ANodesAppendedUploadSurvivesTheEditsWriteBack) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "two.zip").Record.Uploader = "EDITED";
  core->AreaDirty = 1;
  InAnotherProcess([&] {
    // The node appends its record as a DOS program does: at the end.
    AreaFileRecord upload;
    upload.FileName = "UPLOAD.ZIP";
    upload.Path = Up;
    upload.Uploader = "NODE 2";
    char bytes[AreaFileRecordSize];
    RecordToBytes(upload, bytes);
    int fd = open(Database().c_str(), O_WRONLY | O_APPEND);
    return fd >= 0 && write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) && close(fd) == 0 ? 0 : 1;
  });
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"one.zip=ANN", "two.zip=EDITED", "three.zip=CID", "UPLOAD.ZIP=NODE 2"}));
  EXPECT_EQ(Row1().find("Changed elsewhere"), std::string::npos);
}

TEST_F(ConcurrentWrite, TwoListingsEditingDifferentRecordsBothKeepTheirEdits) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "one.zip").Record.Uploader = "FIRST";
  core->AreaDirty = 1;
  InAnotherProcess(
      [&] { return OtherListing([&](StartedCore& c) { Named(c, "three.zip").Record.Uploader = "SECOND"; }); });
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(), (std::vector<std::string>{"one.zip=FIRST", "two.zip=BOB", "three.zip=SECOND"}));
  // This listing took the other's record: written once more, it stays.
  core->AreaDirty = 1;
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(), (std::vector<std::string>{"one.zip=FIRST", "two.zip=BOB", "three.zip=SECOND"}));
}

TEST_F(ConcurrentWrite, ARecordBothChangedKeepsOurBytesAndRow1NamesIt) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "two.zip").Record.Uploader = "OURS";
  core->AreaDirty = 1;
  InAnotherProcess(
      [&] { return OtherListing([&](StartedCore& c) { Named(c, "two.zip").Record.Uploader = "THEIRS"; }); });
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(), (std::vector<std::string>{"one.zip=ANN", "two.zip=OURS", "three.zip=CID"}));
  EXPECT_EQ(Row1().substr(1, 30), "Changed elsewhere too: two.zip");
}

TEST_F(ConcurrentWrite, ARecordAnotherListingDeletedStaysDeleted) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "one.zip").Record.Uploader = "EDITED";
  core->AreaDirty = 1;
  InAnotherProcess([&] {
    return OtherListing([&](StartedCore& c) { Named(c, "three.zip").Flags &= static_cast<std::uint8_t>(~InDatabase); });
  });
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(), (std::vector<std::string>{"one.zip=EDITED", "two.zip=BOB"}));
}

}  // namespace
