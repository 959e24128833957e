// F6 moves a file, its record and its description line to another area.
// Every host step may fail or the program die there: the file and its record
// must stay findable in one of the two areas, never twice in a database.
#include "bbs/MoveEntry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "filelist/Descriptions.h"
#include "filelist/ListingFixture.h"
#include "platform/dos/FileOps.h"

namespace {

constexpr const char* Up = "C:\\FILES\\UP\\";
constexpr const char* New = "C:\\FILES\\NEW\\";

// Counts the host calls that change files; the one numbered At fails (EIO,
// or EXDEV for a rename when CrossDevice) or ends the process.
class StepOps : public FileOps {
 public:
  enum class Fault { None, Error, Death };
  int At = 0;
  Fault How = Fault::None;
  bool CrossDevice = false;
  int Calls = 0;

  int Open(const char* p, int f, mode_t m) override { return Hit() ? -1 : FileOps::Open(p, f, m); }
  ssize_t Write(int fd, const void* b, std::size_t n) override { return Hit() ? -1 : FileOps::Write(fd, b, n); }
  int Fsync(int fd) override { return Hit() ? -1 : FileOps::Fsync(fd); }
  int Close(int fd) override {
    if (Hit()) {
      FileOps::Close(fd);
      return -1;
    }
    return FileOps::Close(fd);
  }
  int Rename(const char* a, const char* b) override {
    if (Hit()) return -1;
    if (CrossDevice && std::string(a).find("/FILES/") != std::string::npos &&
        std::string(a).find(".zirk-") == std::string::npos) {
      errno = EXDEV;
      return -1;
    }
    return FileOps::Rename(a, b);
  }
  int Unlink(const char* p) override { return Hit() ? -1 : FileOps::Unlink(p); }

 private:
  bool Hit() {
    if (++Calls != At || How == Fault::None) return false;
    if (How == Fault::Death) _exit(77);
    errno = EIO;
    return true;
  }
};

class MoveEntryTest : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "game.zip", .Size = 300, .Uploader = "ANN", .Desc = {"A game"}})
        .Online({.Name = "tool.zip", .Size = 40, .Uploader = "BOB"})
        .Describe("game.zip", "The game");
    bbs.Conferences[0].Area("New files", New, "NEW.DAT").Online({.Name = "old.zip", .Size = 5, .Uploader = "CID"});
  }
  void TearDown() override {
    SetFileOps(nullptr);
    ListingFixture::TearDown();
  }
  // Everything the last round wrote goes, so the next Start writes anew.
  void ClearRoot() {
    for (const auto& item : std::filesystem::directory_iterator(root.Path())) std::filesystem::remove_all(item.path());
  }
  FileArea* Target() { return core->Conferences.At(0)->Areas.At(1); }
  void Current(const std::string& name) {
    core->CurrentEntry = core->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
    ASSERT_NE(core->CurrentEntry, nullptr);
  }
  int Count(int area, const std::string& name) const {
    int n = 0;
    for (const AreaFileRecord& r : bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[static_cast<std::size_t>(area)]))
      n += r.FileName.Str() == name;
    return n;
  }
  bool InUp(const std::string& name) const { return HostFileExists(Host(Up) + name); }
  bool InNew(const std::string& name) const { return HostFileExists(Host(New) + name); }
  // Loads the uploads and moves game.zip to the new files.
  void MoveGame() {
    ASSERT_TRUE(List(Up));
    Current("game.zip");
    SetMoveTarget(Target());
    MoveEntry(*core);
    SetMoveTarget(nullptr);
  }
  // Whatever happened, the file is in one place and its record in a database
  // at most once each; the file's area has its record.
  void ExpectFindable(const std::string& why) {
    EXPECT_NE(InUp("game.zip"), InNew("game.zip")) << why << ": the file is in exactly one area";
    EXPECT_LE(Count(0, "game.zip"), 1) << why;
    EXPECT_LE(Count(1, "game.zip"), 1) << why;
    if (InUp("game.zip")) {
      EXPECT_EQ(Count(0, "game.zip"), 1) << why << ": the source keeps its record";
    }
    if (InNew("game.zip")) {
      EXPECT_EQ(Count(1, "game.zip"), 1) << why << ": the target has its record";
    }
  }
};

TEST_F(MoveEntryTest, TheFileItsRecordAndItsLineMove) {
  for (bool crossDevice : {false, true}) {
    SCOPED_TRACE(crossDevice ? "across file systems: a checked copy" : "a rename");
    StepOps ops;
    ops.CrossDevice = crossDevice;
    SetFileOps(&ops);
    Start();
    const std::string bytes = ReadHostFile(Host(Up) + "game.zip");
    MoveGame();
    EXPECT_EQ(Row1().substr(1, 31), "Moved to New files: game.zip   ");
    EXPECT_FALSE(InUp("game.zip"));
    EXPECT_EQ(ReadHostFile(Host(New) + "game.zip"), bytes);
    EXPECT_EQ(Count(0, "game.zip"), 0) << "written at once";
    const auto target = bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[1]);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[1].Path.Str(), New);
    EXPECT_EQ(target[1].Uploader.Str(), "ANN") << "every other byte kept";
    EXPECT_EQ(target[1].DescLines[0].Str(), "A game");
    EXPECT_NE(ReadHostFile(Host(New) + "Descript.ion").find("game.zip The game\r\n"), std::string::npos);
    EXPECT_EQ(core->Entries.FirstThat([](const ListEntry& e) { return e.Name == "game.zip"; }), nullptr);
    ASSERT_TRUE(FlushListing(*core));
    EXPECT_EQ(ReadHostFile(Host(Up) + "DESCRIPT.ION").find("game.zip"), std::string::npos);
    SetFileOps(nullptr);
    core.reset();
    ClearRoot();
  }
}

TEST_F(MoveEntryTest, ANameThatExistsInTheTargetIsRefused) {
  bbs.Conferences[0].Areas[1].DiskOnly({.Name = "game.zip", .Size = 1});
  Start();
  MoveGame();
  EXPECT_EQ(Row1().substr(1, 38), "Not moved: game.zip exists in the targ");
  EXPECT_TRUE(InUp("game.zip"));
  EXPECT_EQ(Count(0, "game.zip"), 1);
  EXPECT_EQ(Count(1, "game.zip"), 0);
}

// Each host step fails in turn (for a rename and for a copy): the move is
// undone or done, never half.
TEST_F(MoveEntryTest, EveryFailingStepLeavesItFindable) {
  for (bool crossDevice : {false, true}) {
    for (int at = 1;; ++at) {
      const std::string why = std::string(crossDevice ? "copy" : "rename") + ", step " + std::to_string(at);
      StepOps ops;
      ops.CrossDevice = crossDevice;
      ops.At = at;
      ops.How = StepOps::Fault::Error;
      Start();
      SetFileOps(&ops);
      console.PushChar(27);  // a wait for a refusal ends at once
      MoveGame();
      SetFileOps(nullptr);
      ExpectFindable(why);
      const bool done = ops.Calls < at;
      core.reset();
      // Back to the start for the next step.
      if (InNew("game.zip")) {
        EXPECT_TRUE(done || Count(1, "game.zip") == 1) << why;
      }
      ClearRoot();
      if (done) break;
      ASSERT_LT(at, 200) << "the move never ends";
    }
  }
}

// The program dies at each step (a child process that ends there).
TEST_F(MoveEntryTest, DeathAtEveryStepLeavesItFindable) {
  for (int at = 1;; ++at) {
    const std::string why = "death at step " + std::to_string(at);
    Start();
    ASSERT_TRUE(List(Up));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static StepOps ops;
      ops.At = at;
      ops.How = StepOps::Fault::Death;
      SetFileOps(&ops);
      Current("game.zip");
      SetMoveTarget(Target());
      MoveEntry(*core);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ExpectFindable(why);
    core->AreaDirty = core->DescriptionsDirty = 0;
    core.reset();
    ClearRoot();
    if (WEXITSTATUS(status) == 0) break;
    ASSERT_EQ(WEXITSTATUS(status), 77);
    ASSERT_LT(at, 200);
  }
}

}  // namespace
