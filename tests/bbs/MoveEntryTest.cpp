// F6 moves a file, its record and its description line to another area.
// Every host step may fail or the program die there: the file stays whole in
// one of the two areas at least, no partial file gets its name, no database
// holds a record twice or a record of a file that is not whole, and a move
// made again after a death completes.
#include "bbs/MoveEntry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filelist/Descriptions.h"
#include "filelist/ListingFixture.h"
#include "fixtures/NodeWritesDuringRewrite.h"
#include "platform/dos/posix/FileOps.h"

namespace {

constexpr const char* Up = "C:\\FILES\\UP\\";
constexpr const char* New = "C:\\FILES\\NEW\\";

// Counts the host calls that change files, and the reads of a copy; the
// one numbered At fails (EIO, ENOSPC, or a write that writes half) or ends
// the process, and every call named FailOn fails with FailErrno.
// CrossDevice makes a link or rename between the area directories fail
// with EXDEV, as between two file systems.
class StepOps : public FileOps {
 public:
  enum class Fault { None, Error, NoSpace, ShortWrite, Death, Kill };
  int At = 0;
  Fault How = Fault::None;
  bool CrossDevice = false;
  std::string FailOn;
  int FailErrno = 0;
  int Calls = 0;

  int Open(const char* p, int f, mode_t m) override { return Hit() ? -1 : FileOps::Open(p, f, m); }
  std::int64_t Write(int fd, const void* b, std::size_t n) override {
    if (Hit() || Fails("Write")) return -1;
    if (Calls == At && How == Fault::ShortWrite) return FileOps::Write(fd, b, (n + 1) / 2);
    return FileOps::Write(fd, b, n);
  }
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
    if (Across(a)) return -1;
    return FileOps::Rename(a, b);
  }
  int RenameNoReplace(const char* a, const char* b) override {
    if (Hit()) return -1;
    return FileOps::RenameNoReplace(a, b);
  }
  int Link(const char* a, const char* b) override {
    if (Hit() || Fails("Link")) return -1;
    if (Across(a)) return -1;
    return FileOps::Link(a, b);
  }
  int Unlink(const char* p) override { return Hit() ? -1 : FileOps::Unlink(p); }
  // The reads of a copy fail (and end the process) as its writes do.
  std::int64_t Pread(int fd, void* b, std::size_t n, std::int64_t at) override {
    return Hit() ? -1 : FileOps::Pread(fd, b, n, at);
  }

 private:
  bool Fails(const char* call) {
    if (FailOn != call) return false;
    errno = FailErrno;
    return true;
  }
  bool Across(const std::string& from) {
    if (!CrossDevice || from.find("/FILES/") == std::string::npos || from.find(".zirk-") != std::string::npos)
      return false;
    errno = EXDEV;
    return true;
  }
  bool Hit() {
    if (++Calls != At || How == Fault::None || How == Fault::ShortWrite) return false;
    if (How == Fault::Death) _exit(77);
    if (How == Fault::Kill) raise(SIGKILL);
    errno = How == Fault::NoSpace ? ENOSPC : EIO;
    return true;
  }
};

// The three ways the file reaches the target: a hard link, a copy between
// file systems, a copy where the file system makes no links.
struct Way {
  const char* Name;
  bool CrossDevice;
  int LinkErrno;
  void Apply(StepOps& ops) const {
    ops.CrossDevice = CrossDevice;
    if (LinkErrno) ops.FailOn = "Link";
    ops.FailErrno = LinkErrno;
  }
};
constexpr Way Ways[] = {
    {"link", false, 0}, {"copy across file systems", true, 0}, {"copy without links", false, EPERM}};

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
  // Writes the installation anew; the bytes the moved file must keep.
  void Start() {
    ListingFixture::Start();
    gameBytes = ReadHostFile(Host(Up) + "game.zip");
    toolBytes = ReadHostFile(Host(Up) + "tool.zip");
  }
  const std::string& BytesOf(const std::string& name) const { return name == "game.zip" ? gameBytes : toolBytes; }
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
    const ListEntry* entry = core->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
    ASSERT_NE(entry, nullptr);
    core->SelectIndex(core->Entries.IndexOf(entry));
  }
  int Count(int area, const std::string& name) const {
    int n = 0;
    for (const AreaFileRecord& r : bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[static_cast<std::size_t>(area)]))
      n += r.FileName.Str() == name;
    return n;
  }
  bool InUp(const std::string& name) const { return HostFileExists(Host(Up) + name); }
  bool InNew(const std::string& name) const { return HostFileExists(Host(New) + name); }
  // Loads the uploads and moves game.zip to the new files; moved is what
  // the move made of it.
  void MoveGame() {
    ASSERT_TRUE(List(Up));
    Current("game.zip");
    moved = MoveEntry(*core, *Target());
  }
  // The temporary files of a copy left in the target directory.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Host(New)))
      if (item.path().filename().string().find(".zirk-") != std::string::npos)
        names.push_back(item.path().filename().string());
    return names;
  }
  // Whatever happened: the file whole in one area at least, never a partial
  // file under its name, each database with its record at most once and
  // only where the file is whole, the record in one of them.
  void ExpectWhole(const std::string& why, const std::string& name = "game.zip") {
    EXPECT_TRUE(InUp(name) || InNew(name)) << why;
    if (InNew(name)) {
      EXPECT_EQ(ReadHostFile(Host(New) + name), BytesOf(name)) << why << ": no partial file under its name";
    }
    EXPECT_LE(Count(0, name), 1) << why;
    EXPECT_LE(Count(1, name), 1) << why;
    EXPECT_GE(Count(0, name) + Count(1, name), 1) << why << ": the record is kept";
    if (Count(0, name) == 1) {
      EXPECT_TRUE(InUp(name)) << why << ": the source's record has its file";
    }
    if (Count(1, name) == 1) {
      EXPECT_TRUE(InNew(name)) << why << ": the target's record has its file";
    }
  }
  // Nothing changed: the file and its record in the source, nothing in the target.
  void ExpectUnmoved(const std::string& why, const std::string& name = "game.zip") {
    EXPECT_TRUE(InUp(name)) << why;
    EXPECT_FALSE(InNew(name)) << why;
    EXPECT_EQ(Count(0, name), 1) << why;
    EXPECT_EQ(Count(1, name), 0) << why;
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << why;
  }
  // The move is done: only the target has the file, its record and its line.
  void ExpectMoved(const std::string& why, const std::string& name = "game.zip") {
    EXPECT_FALSE(InUp(name)) << why;
    EXPECT_EQ(ReadHostFile(Host(New) + name), BytesOf(name)) << why;
    EXPECT_EQ(Count(0, name), 0) << why;
    EXPECT_EQ(Count(1, name), 1) << why;
    if (name == "game.zip") {
      EXPECT_NE(ReadHostFile(Host(New) + "DESCRIPT.ION").find("game.zip The game\r\n"), std::string::npos) << why;
    }
    EXPECT_EQ(TempFiles(), std::vector<std::string>{}) << why;
  }
  // Runs body in a child process that the host step numbered at ends (how:
  // Death or Kill), for way; how the child ended, as waitpid gives it.
  int InChild(const Way& way, int at, StepOps::Fault how, const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      static StepOps ops;
      way.Apply(ops);
      ops.At = at;
      ops.How = how;
      SetFileOps(&ops);
      body();
      _exit(0);
    }
    int status = -1;
    EXPECT_GE(child, 0);
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
  }
  // The entries named still listed, moved as a run over tagged entries
  // moves them: each queued in turn, then the writes once; their outcomes.
  std::vector<Outcome> MoveTagged(const std::vector<std::string>& names) {
    MoveRun run(*core, *Target(), true);
    std::vector<Outcome> outcomes;
    std::vector<std::size_t> waiting;
    for (const std::string& name : names) {
      const ListEntry* entry = core->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
      if (!entry) continue;
      core->SelectIndex(core->Entries.IndexOf(entry));
      std::optional<Outcome> now = run.Queue();
      if (!now) waiting.push_back(outcomes.size());
      outcomes.push_back(now ? *now : Outcome::Done());
    }
    const std::vector<Outcome> settled = run.Settle();
    EXPECT_EQ(settled.size(), waiting.size());
    for (std::size_t k = 0; k < waiting.size() && k < settled.size(); ++k) outcomes[waiting[k]] = settled[k];
    return outcomes;
  }
  std::string gameBytes, toolBytes;
  Outcome moved;
};

TEST_F(MoveEntryTest, TheFileItsRecordAndItsLineMove) {
  for (const Way& way : Ways) {
    SCOPED_TRACE(way.Name);
    StepOps ops;
    way.Apply(ops);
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
    EXPECT_NE(ReadHostFile(Host(New) + "DESCRIPT.ION").find("game.zip The game\r\n"), std::string::npos);
    EXPECT_EQ(core->Entries.FirstThat([](const ListEntry& e) { return e.Name == "game.zip"; }), nullptr);
    ASSERT_TRUE(FlushListing(*core));
    EXPECT_EQ(ReadHostFile(Host(Up) + "DESCRIPT.ION").find("game.zip"), std::string::npos);
    SetFileOps(nullptr);
    core.reset();
    ClearRoot();
  }
}

// The moved file keeps its host spelling whichever way it reaches the
// target, and the target's new DESCRIPT.ION is spelt as DOS programs spell
// it, not in a spelling of our own beside theirs.
TEST_F(MoveEntryTest, TheHostSpellingOfTheFileAndOfANewDescriptIon) {
  bbs.Conferences[0].Areas[0].Online(
      {.Name = "big.zip", .Size = 70, .Uploader = "DEE", .Desc = {"Big"}, .HostName = "BIG.ZIP"});
  for (const Way& way : Ways) {
    SCOPED_TRACE(way.Name);
    StepOps ops;
    way.Apply(ops);
    SetFileOps(&ops);
    Start();
    ASSERT_TRUE(List(Up));
    Current("big.zip");
    MoveEntry(*core, *Target());
    SetFileOps(nullptr);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(Host(New)))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BIG.ZIP", "DESCRIPT.ION", "old.zip"}));
    EXPECT_NE(ReadHostFile(Host(New) + "DESCRIPT.ION").find("big.zip Big\r\n"), std::string::npos);
    core.reset();
    ClearRoot();
  }
}

// A node that takes no locks appends an upload to the target database, and
// a line to its DESCRIPT.ION, while the move rewrites them: both stay.
TEST_F(MoveEntryTest, WhatANodeWritesToTheTargetMeanwhileStays) {
  bbs.Conferences[0].Areas[1].Describe("old.zip", "Old one");
  Start();
  const std::string database = bbs.AreaDbHostPath(bbs.Conferences[0].Areas[1]);
  const auto append = [](const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    return fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && close(fd) == 0 ? 0
                                                                                                                    : 1;
  };
  NodeWritesDuringRewrite recordNode("NEW.DAT", 1, [&](int) {
    AreaFileRecord upload;
    upload.FileName = "upload.zip";
    upload.Path = New;
    std::string bytes(AreaFileRecordSize, '\0');
    RecordToBytes(upload, bytes.data());
    return append(database, bytes);
  });
  SetFileOps(&recordNode);
  MoveGame();
  SetFileOps(nullptr);
  ASSERT_EQ(recordNode.Writes(), 1);
  ASSERT_FALSE(recordNode.Failed());
  EXPECT_EQ(Count(1, "upload.zip"), 1) << "the node's record is kept";
  EXPECT_EQ(Count(1, "game.zip"), 1);
  EXPECT_EQ(Count(1, "old.zip"), 1);

  core.reset();
  ClearRoot();
  bbs.Conferences[0].Areas[1].Describe("old.zip", "Old one");
  Start();
  NodeWritesDuringRewrite lineNode(
      "DESCRIPT.ION", 1, [&](int) { return append(Host(New) + "DESCRIPT.ION", "upload.zip By the node\r\n"); });
  SetFileOps(&lineNode);
  MoveGame();
  SetFileOps(nullptr);
  ASSERT_EQ(lineNode.Writes(), 1);
  ASSERT_FALSE(lineNode.Failed());
  const std::string lines = ReadHostFile(Host(New) + "DESCRIPT.ION");
  EXPECT_NE(lines.find("upload.zip By the node\r\n"), std::string::npos) << "the node's line is kept";
  EXPECT_NE(lines.find("game.zip The game\r\n"), std::string::npos);
  EXPECT_NE(lines.find("old.zip Old one\r\n"), std::string::npos);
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

// Each host step fails in turn (no space, an I/O error, a short write), for
// each way the file reaches the target: a refused move leaves everything as
// it was, and no step leaves a partial file or a record without its file.
TEST_F(MoveEntryTest, EveryFailingStepLeavesTheOldStateOrTheNew) {
  const struct {
    StepOps::Fault How;
    const char* Name;
  } faults[] = {{StepOps::Fault::Error, "I/O error"},
                {StepOps::Fault::NoSpace, "no space"},
                {StepOps::Fault::ShortWrite, "short write"}};
  for (const auto& fault : faults) {
    for (const Way& way : Ways) {
      for (int at = 1;; ++at) {
        const std::string why = std::string(fault.Name) + ", " + way.Name + ", step " + std::to_string(at);
        StepOps ops;
        way.Apply(ops);
        ops.At = at;
        ops.How = fault.How;
        Start();
        SetFileOps(&ops);
        console.PushChar(27);  // a wait for a refusal ends at once
        MoveGame();
        SetFileOps(nullptr);
        // The notice from column 2 on (column 1 is the header's, never drawn here).
        const std::string row1 = Row1().substr(1);
        ExpectWhole(why);
        if (row1.starts_with("Not moved") || row1.starts_with("Target")) ExpectUnmoved(why + ": " + row1);
        if (row1.starts_with("Moved to New files: game.zip")) ExpectMoved(why);
        // A run's summary counts what the outcome says: done only when the
        // move got through, never when a step failed.
        EXPECT_EQ(moved.IsDone(), row1.starts_with("Moved to New files: game.zip")) << why << ": " << row1;
        const bool done = ops.Calls < at;
        core->AreaDirty = core->DescriptionsDirty = 0;
        core.reset();
        ClearRoot();
        if (done) break;
        ASSERT_LT(at, 200) << "the move never ends";
      }
    }
  }
}

// The program dies at each step (a child process that ends there), for each
// way the file reaches the target; F6 made again then completes.
TEST_F(MoveEntryTest, DeathAtEveryStepThenASecondMoveCompletes) {
  for (const Way& way : Ways) {
    for (int at = 1;; ++at) {
      const std::string why = std::string(way.Name) + ", death at step " + std::to_string(at);
      Start();
      ASSERT_TRUE(List(Up));
      const int status = InChild(way, at, StepOps::Fault::Death, [&] {
        Current("game.zip");
        MoveEntry(*core, *Target());
      });
      ASSERT_TRUE(WIFEXITED(status));
      ExpectWhole(why);
      // This process never moved it: listed anew, it moves it again.
      StepOps ops;
      way.Apply(ops);
      SetFileOps(&ops);
      if (InUp("game.zip")) MoveGame();
      SetFileOps(nullptr);
      ASSERT_TRUE(FlushListing(*core)) << why;
      ExpectMoved(why + ", then again: " + Row1());
      core.reset();
      ClearRoot();
      if (WEXITSTATUS(status) == 0) break;
      ASSERT_EQ(WEXITSTATUS(status), 77);
      ASSERT_LT(at, 200);
    }
  }
}

// What stands in the way in the target, or a source that is no plain file,
// is refused with its own cause before anything is written.
TEST_F(MoveEntryTest, ARefusalNamesItsCauseAndWritesNothing) {
  const struct {
    const char* Why;
    std::function<void()> Fixture;  // before the installation is written
    std::function<void()> OnHost;   // after
    const char* Row1;
  } cases[] = {
      {"a record of the name without its file",
       [this] { bbs.Conferences[0].Areas[1].RecordOnly({.Name = "game.zip", .Size = 300}); }, nullptr,
       "Not moved: game.zip has a record in the target"},
      {"a record of the name in capitals, padded with blanks",
       [this] { bbs.Conferences[0].Areas[1].RecordOnly({.Name = "GAME.ZIP  ", .Size = 9}); }, nullptr,
       "Not moved: game.zip has a record in the target"},
      {"a record of the name beside the same file",
       [this] { bbs.Conferences[0].Areas[1].Online({.Name = "game.zip", .Size = 300, .Uploader = "EVE"}); }, nullptr,
       "Not moved: game.zip has a record in the target"},
      {"another file of the same size",
       [this] {
         bbs.Conferences[0].Areas[1].DiskOnly({.Name = "game.zip", .Size = 300, .Contents = std::string(300, 'x')});
       },
       nullptr, "Not moved: game.zip exists in the target"},
      {"the listed directory under the target's name", nullptr,
       [this] {
         const std::string target = Host(New).substr(0, Host(New).size() - 1);
         std::filesystem::remove_all(target);
         std::filesystem::create_directory_symlink(Host(Up), target);
       },
       "Not moved: game.zip exists in the target"},
      {"a symbolic link in the target", nullptr,
       [this] { std::filesystem::create_symlink(Host(Up) + "tool.zip", Host(New) + "game.zip"); },
       "Not moved: game.zip (is a symbolic link)"},
      {"a symbolic link as the source", nullptr,
       [this] {
         std::filesystem::rename(Host(Up) + "game.zip", root.Path() + "/game.zip");
         std::filesystem::create_symlink(root.Path() + "/game.zip", Host(Up) + "game.zip");
       },
       "Not moved: game.zip (is a symbolic link)"},
      {"a directory in the target", nullptr, [this] { std::filesystem::create_directory(Host(New) + "game.zip"); },
       "Not moved: game.zip (is a directory)"},
      {"a target DESCRIPT.ION that cannot be read", nullptr,
       [this] { std::filesystem::create_directory(Host(New) + "DESCRIPT.ION"); },
       "Target DESCRIPT.ION: is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    const TestArea target = bbs.Conferences[0].Areas[1];
    if (c.Fixture) c.Fixture();
    Start();
    if (c.OnHost) c.OnHost();
    const std::string database = bbs.AreaDbHostPath(bbs.Conferences[0].Areas[1]);
    const std::string before = ReadHostFile(database);
    struct stat was {};
    ASSERT_EQ(::stat(database.c_str(), &was), 0);
    const std::string inTarget = HostFileExists(Host(New) + "game.zip") ? ReadHostFile(Host(New) + "game.zip") : "";
    MoveGame();
    EXPECT_EQ(Row1().substr(1, std::string(c.Row1).size()), c.Row1);
    EXPECT_FALSE(moved.IsDone());
    EXPECT_EQ(moved.Notice, c.Row1) << "the outcome carries what row 1 says";
    EXPECT_EQ(ReadHostFile(Host(Up) + "game.zip"), gameBytes);
    EXPECT_EQ(Count(0, "game.zip"), 1);
    struct stat now {};
    ASSERT_EQ(::stat(database.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino) << "the target database is not rewritten";
    EXPECT_EQ(ReadHostFile(database), before);
    if (!inTarget.empty()) {
      EXPECT_EQ(ReadHostFile(Host(New) + "game.zip"), inTarget);
    }
    core.reset();
    ClearRoot();
    bbs.Conferences[0].Areas[1] = target;
  }
}

// A refusal of the file itself says its cause: what is in the target's
// place, a second process that holds the file, what the host answers.
TEST_F(MoveEntryTest, EveryCauseOfARefusedFileIsNamed) {
  const struct {
    const char* Why;
    std::function<void()> OnHost;
    const char* FailOn;
    int FailErrno;
    bool CrossDevice;
    const char* Row1;
  } cases[] = {
      {"a FIFO in the target", [this] { ASSERT_EQ(::mkfifo((Host(New) + "game.zip").c_str(), 0644), 0); }, "", 0, false,
       "Not moved: game.zip (is a FIFO)"},
      {"no space left for the copy", nullptr, "Write", ENOSPC, true, "Not moved: game.zip (disk full)"},
      {"no permission in the target", nullptr, "Link", EACCES, false, "Not moved: game.zip (permission denied)"},
      {"a read-only target", nullptr, "Link", EROFS, false, "Not moved: game.zip (read-only file system)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    Start();
    if (c.OnHost) c.OnHost();
    StepOps ops;
    ops.FailOn = c.FailOn;
    ops.FailErrno = c.FailErrno;
    ops.CrossDevice = c.CrossDevice;
    SetFileOps(&ops);
    MoveGame();
    SetFileOps(nullptr);
    EXPECT_EQ(Row1().substr(1, std::string(c.Row1).size()), c.Row1);
    EXPECT_EQ(ReadHostFile(Host(Up) + "game.zip"), gameBytes);
    EXPECT_EQ(Count(0, "game.zip"), 1);
    EXPECT_EQ(Count(1, "game.zip"), 0);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    core.reset();
    ClearRoot();
  }
}

// Another process that has the file open (an upload still being written)
// holds it where it is.
TEST_F(MoveEntryTest, AFileAnotherProcessHoldsStays) {
  Start();
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int handle = -1;
    char byte =
        DosOpen(std::string(Up) + "game.zip", AccessReadWrite | ShareCompatibility, handle) == DosOk ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  MoveGame();
  (void)!write(done[1], "x", 1);
  int status = 0;
  waitpid(holder, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(Row1().substr(1, 45), "Not moved: game.zip (in use by another progra");
  ExpectUnmoved("held");
}

// Another program makes a file of the name in the target while the copy is
// written under its temporary name: the copy never replaces that file,
// whether the file system renames without replacing, refuses that (a link
// stands in) or makes no links either (the name is looked for first).
TEST_F(MoveEntryTest, AFileAnotherProcessMakesMeanwhileIsNeverReplaced) {
  class Racer : public StepOps {
   public:
    int RenameErrno = 0;  // how the no-replace rename is refused; 0: as the host does it
    bool Raced = false;
    // Once, as the copy is about to get its name: a second process makes it.
    void Race(const char* to) {
      if (Raced || std::filesystem::path(to).filename() != "game.zip") return;
      Raced = true;
      const pid_t other = fork();
      if (other == 0) {
        const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL, 0644);
        _exit(fd >= 0 && ::write(fd, "theirs", 6) == 6 ? 0 : 1);
      }
      int status = -1;
      waitpid(other, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process made no file";
    }
    int Rename(const char* a, const char* b) override {
      Race(b);
      return StepOps::Rename(a, b);
    }
    int RenameNoReplace(const char* a, const char* b) override {
      Race(b);
      if (!RenameErrno) return StepOps::RenameNoReplace(a, b);
      errno = RenameErrno;
      return -1;
    }
  };
  const struct {
    const char* why;
    Way way;
    int renameErrno;
  } cases[] = {
      {"the rename that never replaces", Ways[1], 0},
      {"a file system without it: a link", Ways[1], EINVAL},
      {"no links either: the name looked for", Ways[2], EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Start();
    Racer ops;
    c.way.Apply(ops);
    ops.RenameErrno = c.renameErrno;
    SetFileOps(&ops);
    MoveGame();
    SetFileOps(nullptr);
    EXPECT_TRUE(ops.Raced);
    EXPECT_EQ(Row1().substr(1, 38), "Not moved: game.zip exists in the targ");
    EXPECT_EQ(ReadHostFile(Host(New) + "game.zip"), "theirs") << "their file is never replaced";
    EXPECT_EQ(ReadHostFile(Host(Up) + "game.zip"), gameBytes);
    EXPECT_EQ(Count(0, "game.zip"), 1);
    EXPECT_EQ(Count(1, "game.zip"), 0);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    core.reset();
    ClearRoot();
  }
}

// A copy of the very file already in the target (a move cut short, or the
// sysop's own copy) is no refusal: the move completes with one record.
TEST_F(MoveEntryTest, TheSameFileInTheTargetCompletesTheMove) {
  for (const Way& way : Ways) {
    SCOPED_TRACE(way.Name);
    Start();
    std::filesystem::copy_file(Host(Up) + "game.zip", Host(New) + "game.zip");
    StepOps ops;
    way.Apply(ops);
    SetFileOps(&ops);
    MoveGame();
    SetFileOps(nullptr);
    EXPECT_EQ(Row1().substr(1, 28), "Moved to New files: game.zip");
    ASSERT_TRUE(FlushListing(*core));
    ExpectMoved("the same bytes");
    core.reset();
    ClearRoot();
  }
}

// A run over tagged entries writes the target's database, its DESCRIPT.ION
// and the listed database once for all of them, not once an entry.
TEST_F(MoveEntryTest, ATaggedRunWritesEachFileOnce) {
  class Renames : public FileOps {
   public:
    std::vector<std::string> To;
    int Rename(const char* a, const char* b) override {
      To.emplace_back(std::filesystem::path(b).filename().string());
      return FileOps::Rename(a, b);
    }
  } ops;
  Start();
  ASSERT_TRUE(List(Up));
  SetFileOps(&ops);
  const std::vector<Outcome> outcomes = MoveTagged({"game.zip", "tool.zip"});
  SetFileOps(nullptr);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].Notice, "Moved to New files: game.zip");
  EXPECT_EQ(outcomes[1].Notice, "Moved to New files: tool.zip");
  EXPECT_EQ(std::count(ops.To.begin(), ops.To.end(), "NEW.DAT"), 1);
  EXPECT_EQ(std::count(ops.To.begin(), ops.To.end(), "UP.DAT"), 1);
  EXPECT_EQ(std::count(ops.To.begin(), ops.To.end(), "DESCRIPT.ION"), 1) << "the target's; the listed one waits";
  ASSERT_TRUE(FlushListing(*core));
  ExpectMoved("game", "game.zip");
  ExpectMoved("tool", "tool.zip");
}

// The target directory is read once a batch, not once an entry: a run of
// two entries reads it as often as a run of one, whichever way the files
// reach it.
TEST_F(MoveEntryTest, ATaggedRunReadsTheTargetDirectoryOnce) {
  class Reads : public StepOps {
   public:
    std::string Dir;
    int Count = 0;
    FileDirectory* Opendir(const char* path) override {
      Count += std::filesystem::path(path) == std::filesystem::path(Dir);
      return StepOps::Opendir(path);
    }
  };
  for (const Way& way : Ways) {
    SCOPED_TRACE(way.Name);
    int reads[2] = {};
    for (int many = 0; many < 2; ++many) {
      Start();
      ASSERT_TRUE(List(Up));
      Reads ops;
      way.Apply(ops);
      ops.Dir = std::filesystem::path(Host(New)).parent_path().string();
      SetFileOps(&ops);
      const std::vector<Outcome> outcomes =
          MoveTagged(many ? std::vector<std::string>{"game.zip", "tool.zip"} : std::vector<std::string>{"game.zip"});
      SetFileOps(nullptr);
      for (const Outcome& outcome : outcomes) EXPECT_TRUE(outcome.IsDone()) << outcome.Notice;
      reads[many] = ops.Count;
      ASSERT_TRUE(FlushListing(*core));
      core.reset();
      ClearRoot();
    }
    EXPECT_GT(reads[0], 0);
    EXPECT_EQ(reads[1], reads[0]) << "one read more an entry";
  }
}

// Each host step of a tagged run fails in turn: a failed write of the
// target takes every file of the run back, and no step leaves a partial
// file or a record without its file.
TEST_F(MoveEntryTest, ATaggedRunFailingAtEveryStepLeavesEachFileWhole) {
  for (const Way& way : Ways) {
    for (int at = 1;; ++at) {
      const std::string why = std::string(way.Name) + ", step " + std::to_string(at);
      StepOps ops;
      way.Apply(ops);
      ops.At = at;
      ops.How = StepOps::Fault::Error;
      Start();
      ASSERT_TRUE(List(Up));
      SetFileOps(&ops);
      console.PushChar(27);  // a wait for a refusal ends at once
      const std::vector<Outcome> outcomes = MoveTagged({"game.zip", "tool.zip"});
      SetFileOps(nullptr);
      ASSERT_EQ(outcomes.size(), 2u) << why;
      const bool targetFailed = outcomes[0].Notice.starts_with("Target") || outcomes[1].Notice.starts_with("Target");
      for (const char* name : {"game.zip", "tool.zip"}) {
        ExpectWhole(why, name);
        if (targetFailed) ExpectUnmoved(why + ": the target not written", name);
      }
      const bool done = ops.Calls < at;
      if (done) {
        EXPECT_TRUE(outcomes[0].IsDone() && outcomes[1].IsDone()) << why;
        ASSERT_TRUE(FlushListing(*core));
        ExpectMoved(why, "game.zip");
        ExpectMoved(why, "tool.zip");
      }
      core->AreaDirty = core->DescriptionsDirty = 0;
      core.reset();
      ClearRoot();
      if (done) break;
      ASSERT_LT(at, 300) << "the run never ends";
    }
  }
}

// A tagged run killed (SIGKILL) at each host step, in a child process, for
// each way the files reach the target: every file whole in one area at
// least, every record naming a whole file; the run made again completes.
TEST_F(MoveEntryTest, ATaggedRunKilledAtEveryStepThenAgainCompletes) {
  for (const Way& way : Ways) {
    for (int at = 1;; ++at) {
      const std::string why = std::string(way.Name) + ", killed at step " + std::to_string(at);
      Start();
      ASSERT_TRUE(List(Up));
      const int status = InChild(way, at, StepOps::Fault::Kill, [&] { MoveTagged({"game.zip", "tool.zip"}); });
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << why;
      for (const char* name : {"game.zip", "tool.zip"}) ExpectWhole(why, name);
      // Listed anew, the files still in the listed area move again.
      ASSERT_TRUE(List(Up));
      StepOps ops;
      way.Apply(ops);
      SetFileOps(&ops);
      MoveTagged({"game.zip", "tool.zip"});
      SetFileOps(nullptr);
      ASSERT_TRUE(FlushListing(*core)) << why;
      ExpectMoved(why + ", then again", "game.zip");
      ExpectMoved(why + ", then again", "tool.zip");
      core.reset();
      ClearRoot();
      if (!killed) break;
      ASSERT_LT(at, 300);
    }
  }
}

}  // namespace
