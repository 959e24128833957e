// Other programs write the area database while a listing is loaded: a BBS
// node appends an upload, a second zirk edits another record, or the same
// one. The write back keeps what they wrote, and names a record both changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/SharedFile.h"
#include "filelist/ListingFixture.h"
#include "fixtures/NodeWritesDuringRewrite.h"
#include "platform/dos/DosText.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// Tests that writing a listing back keeps what other processes put into the same files after it
// was loaded. Every test loads a listing, marks an edit as pending, lets a foreign write happen,
// then calls FlushListing and compares the file on disk. The foreign write comes before the flush,
// from a child process, or during it, through a FileOps hook that acts around the rename. A hook
// must outlive the ScopedFileOps that installs it, and its Writes and Failed tell whether the
// foreign write took place.
constexpr const char* Up = "C:\\FILES\\UP\\";

class ConcurrentWrite : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "one.zip", .Size = 10, .Uploader = "ANN"})
        .Online({.Name = "two.zip", .Size = 20, .Uploader = "BOB"})
        .Online({.Name = "three.zip", .Size = 30, .Uploader = "CID"})
        .Describe("three.zip", "third");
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
    // The child works on a copy of the parent's memory, so only what it writes to disk reaches the
    // test. _exit ends it without running the test program's exit handlers or flushing its copied
    // output buffers.
    if (child == 0) _exit(body());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // This prints the raw wait status, not the exit code: on Linux a body that returns 3 shows up
    // as 768.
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
    // The name has to be in the list, because the result is dereferenced straight away.
    return *c.Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
  }
  // The bytes of the record a node writes for an upload.
  static std::string UploadRecord(const std::string& name) {
    AreaFileRecord upload;
    upload.FileName = name;
    upload.Path = Up;
    upload.Uploader = "NODE 2";
    std::string bytes(AreaFileRecordSize, '\0');
    RecordToBytes(upload, bytes.data());
    return bytes;
  }
  // The record a node appends, as a DOS program does: at the end.
  int AppendUpload(const std::string& name) const {
    const std::string bytes = UploadRecord(name);
    // O_APPEND puts the bytes at the end the file has at the moment of writing. Without O_CREAT a
    // missing database makes this return 1 instead of creating one.
    int fd = open(Database().c_str(), O_WRONLY | O_APPEND);
    return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && close(fd) == 0 ? 0
                                                                                                                    : 1;
  }
};

// A node that takes no locks opens the file, in another process, just
// before a rewrite renames the new one over it, and appends once the rename
// is done: its bytes land in the old file. Once for each file named.
class NodeAppendsAcrossRename : public FileOps {
 public:
  // name: the host name of a file; bytes: what the node appends to it.
  void Append(const std::string& name, std::string bytes) { pending_[name] = std::move(bytes); }
  // Two pipes fix the order: the child opens the target and sends a byte on ready, the parent
  // renames, then a byte on go lets the child write. Its descriptor still refers to the file that
  // lost its name, so the bytes miss the new one.
  int Rename(const char* from, const char* to) override {
    std::string name(to);
    // Keeps the last path component. Without a slash rfind gives npos, and npos + 1 wraps to 0, so
    // the whole name stays.
    name = name.substr(name.rfind('/') + 1);
    auto it = pending_.find(name);
    if (it == pending_.end()) return FileOps::Rename(from, to);
    const std::string bytes = it->second;
    // Removed before the rename, so a repeated rewrite of the same file passes straight through
    // and the node appends only once.
    pending_.erase(it);
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return failed_ = true, FileOps::Rename(from, to);
    pid_t child = fork();
    if (child == 0) {
      int fd = open(to, O_WRONLY | O_APPEND);
      char c = 0;
      if (fd < 0 || write(ready[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(1);
      _exit(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && close(fd) == 0 ? 0 : 1);
    }
    char c = 0;
    if (child < 0 || read(ready[0], &c, 1) != 1) failed_ = true;
    const int renamed = FileOps::Rename(from, to);
    int status = 0;
    // Waiting for the child here means its bytes are in the old file before Rename returns and the
    // caller goes on.
    if (write(go[1], &c, 1) != 1 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      failed_ = true;
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    // Counts a failed append too, which is why the tests check Failed next to Writes.
    ++writes_;
    return renamed;
  }
  int Writes() const { return writes_; }
  bool Failed() const { return failed_; }

 private:
  std::map<std::string, std::string> pending_;
  int writes_ = 0;
  bool failed_ = false;
};

// Installs ops for the life of the scope.
class ScopedFileOps {
 public:
  // Only the address is passed on, so ops has to outlive this object. The destructor sets null and
  // not the ops that were there before, so scopes of this kind are not to be nested.
  explicit ScopedFileOps(FileOps& ops) { SetFileOps(&ops); }
  ~ScopedFileOps() { SetFileOps(nullptr); }
  ScopedFileOps(const ScopedFileOps&) = delete;
  ScopedFileOps& operator=(const ScopedFileOps&) = delete;
};

TEST_F(ConcurrentWrite, ANodesAppendedUploadSurvivesTheEditsWriteBack) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "two.zip").Record.Uploader = "EDITED";
  core->AreaDirty = 1;
  InAnotherProcess([&] { return AppendUpload("UPLOAD.ZIP"); });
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
  // The other listing has written its file back completely before this one flushes, so the flush
  // finds SECOND on disk while its own entry still says CID.
  InAnotherProcess(
      [&] { return OtherListing([&](StartedCore& c) { Named(c, "three.zip").Record.Uploader = "SECOND"; }); });
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(), (std::vector<std::string>{"one.zip=FIRST", "two.zip=BOB", "three.zip=SECOND"}));
  // This listing took the other's record: written once more, it stays.
  core->AreaDirty = 1;
  // If the first flush had left CID in the entry, this one could write it over SECOND.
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
    // In a listing a record is deleted by clearing this flag; the entry itself stays in the list.
    // The complement is an int, hence the cast back to eight bits.
    return OtherListing([&](StartedCore& c) { Named(c, "three.zip").Flags &= static_cast<std::uint8_t>(~InDatabase); });
  });
  ASSERT_TRUE(FlushListing(*core));
  EXPECT_EQ(Records(), (std::vector<std::string>{"one.zip=EDITED", "two.zip=BOB"}));
}

TEST_F(ConcurrentWrite, AnUploadAppendedBetweenTheMergeAndTheRenameIsMergedAgain) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "two.zip").Record.Uploader = "EDITED";
  core->AreaDirty = 1;
  // The append falls after the merge has read the file, so the bytes ready to be renamed lack
  // UPLOAD.ZIP and a second merge is needed to keep it.
  NodeWritesDuringRewrite node("UP.DAT", 1, [&](int) { return AppendUpload("UPLOAD.ZIP"); });
  {
    ScopedFileOps scoped(node);
    ASSERT_TRUE(FlushListing(*core));
  }
  ASSERT_EQ(node.Writes(), 1);
  ASSERT_FALSE(node.Failed());
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"one.zip=ANN", "two.zip=EDITED", "three.zip=CID", "UPLOAD.ZIP=NODE 2"}));
  EXPECT_EQ(Row1().find("Not written"), std::string::npos);
}

TEST_F(ConcurrentWrite, ADescriptionLineWrittenBetweenTheMergeAndTheRenameIsMergedAgain) {
  struct Case {
    const char* why;
    bool existedBefore;
  };
  for (const Case c : {Case{"a line appended to the file", true}, Case{"the file created meanwhile", false}}) {
    SCOPED_TRACE(c.why);
    // A directory of its own for each case, so that the second one really starts without a
    // DESCRIPT.ION.
    TempDir dir;
    BbsInstallation install(dir.Path());
    install.Conference("Main", 1).Area("Uploads", Up, "UP.DAT").Online({.Name = "one.zip", .Size = 10});
    if (c.existedBefore) install.Conferences[0].Areas[0].Describe("one.zip", "old text");
    // node.zip needs no database record but must exist on disk, because a line that names no file
    // is dropped in the rewrite.
    install.HostFile(std::string(Up) + "node.zip", "n");
    install.Write();
    install.InstallAsProgram();
    const std::string descriptions = install.HostPath(Up) + "DESCRIPT.ION";
    {
      StartedCore listing;
      ASSERT_TRUE(SetPath(listing, Up));
      FindCurrentArea(listing);
      ASSERT_TRUE(LoadListing(listing));
      ListEntry& one = Named(listing, "one.zip");
      one.Description = "ours";
      listing.DescriptionsDirty = 1;
      NodeWritesDuringRewrite node("DESCRIPT.ION", 1, [&](int) {
        int fd = open(descriptions.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        const std::string line = "node.zip From the node\r\n";
        return fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && close(fd) == 0
                   ? 0
                   : 1;
      });
      // Declared after node and so destroyed before it: the hook is taken out while the object it
      // points to still lives.
      ScopedFileOps scoped(node);
      ASSERT_TRUE(FlushListing(listing));
      ASSERT_EQ(node.Writes(), 1);
      ASSERT_FALSE(node.Failed());
    }
    EXPECT_EQ(ReadHostFile(descriptions), DosTextBytes({"one.zip ours", "node.zip From the node"}));
    ResetDriveTable();
  }
}

TEST_F(ConcurrentWrite, ANodeThatNeverStopsWritingIsNotOverwrittenAndTheEditStaysPending) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "two.zip").Record.Uploader = "EDITED";
  core->AreaDirty = 1;
  // The 1000 has to stay above MergeAttempts, so that no attempt finds the file quiet. n counts
  // from 1, giving UP1.ZIP, UP2.ZIP and so on.
  NodeWritesDuringRewrite node("UP.DAT", 1000, [&](int n) { return AppendUpload("UP" + std::to_string(n) + ".ZIP"); });
  {
    ScopedFileOps scoped(node);
    EXPECT_FALSE(FlushListing(*core));
  }
  ASSERT_FALSE(node.Failed());
  EXPECT_EQ(node.Writes(), MergeAttempts) << "each merge is tried once";
  EXPECT_EQ(core->AreaDirty, 1);
  EXPECT_EQ(Row1().substr(1, 28), "Kept changing, not written: ");
  EXPECT_NE(core->LastWriteFailure.find("another program kept writing it"), std::string::npos)
      << core->LastWriteFailure;
  std::vector<std::string> expected{"one.zip=ANN", "two.zip=BOB", "three.zip=CID"};
  for (int n = 1; n <= MergeAttempts; ++n) expected.push_back("UP" + std::to_string(n) + ".ZIP=NODE 2");
  EXPECT_EQ(Records(), expected) << "the node's records are all there, the file never replaced";

  // Once the node is quiet, the pending edit goes in beside them.
  ASSERT_TRUE(FlushListing(*core));
  expected[1] = "two.zip=EDITED";
  EXPECT_EQ(Records(), expected);
}

TEST_F(ConcurrentWrite, WhatANodeAppendsThroughAFileOpenedBeforeTheRenameIsCarried) {
  Start();
  ASSERT_TRUE(List(Up));
  Named(*core, "one.zip").Record.Uploader = "EDITED";
  Named(*core, "one.zip").Description = "ours";
  core->AreaDirty = 1;
  core->DescriptionsDirty = 1;
  NodeAppendsAcrossRename node;
  node.Append("UP.DAT", UploadRecord("UPLOAD.ZIP"));
  node.Append("DESCRIPT.ION", "two.zip From the node\r\n");
  {
    ScopedFileOps scoped(node);
    ASSERT_TRUE(FlushListing(*core));
  }
  ASSERT_EQ(node.Writes(), 2);
  ASSERT_FALSE(node.Failed());
  EXPECT_EQ(Records(),
            (std::vector<std::string>{"one.zip=EDITED", "two.zip=BOB", "three.zip=CID", "UPLOAD.ZIP=NODE 2"}));
  // two.zip had no description here, so the node's line is taken over and stands in list order,
  // before three.zip, not at the end where it was appended.
  EXPECT_EQ(ReadHostFile(bbs.HostPath(Up) + "DESCRIPT.ION"),
            DosTextBytes({"one.zip ours", "two.zip From the node", "three.zip third"}));
}

}  // namespace
