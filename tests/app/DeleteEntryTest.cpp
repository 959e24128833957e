// The delete command (F8) on the entries of a built installation: what is
// erased, what leaves the database and the list, and what a failed erase or
// an incomplete listing leaves alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "UsersFixture.h"
#include "bbs/DeleteEntry.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Listing.h"
#include "fixtures/NoRenameOps.h"
#include "platform/dos/posix/FileOps.h"

namespace {

class DeleteEntryTest : public UsersFixture {
 protected:
  // The installation as written, listed afresh, with nothing pending.
  void Reload() {
    app->AreaDirty = 0;
    app->DescriptionsDirty = 0;
    bbs.Write();
    ASSERT_TRUE(LoadListing(*app));
  }
  // F8 as the key runs it over the tagged entries (a run of more than one
  // shares its writes); the keys given close what it opens.
  void PressF8(const std::vector<BiosKey>& keys = {CharKey(27)}) {
    Keys(keys);
    const Command& row = *FindCommand(0, Scan::F8);
    row.Run(*app, row);
  }
  // The tagged files of the runs below: three with records, one without.
  static std::vector<std::string> Tagged() { return {"demo.zip", "tools.zip", "last.zip", "fresh.zip"}; }
  void TagAll() {
    for (const std::string& name : Tagged()) app->Tag(*Entry(name));
  }
  std::vector<std::string> DatabaseNames() const {
    std::vector<std::string> names;
    for (const auto& r : bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]))
      names.push_back(LowerCase(r.FileName.View()));
    return names;
  }
};

struct DeleteCase {
  const char* why;
  const char* entry;
  bool deleteFile;
  bool cleanup;
  bool fileAfter;       // the disk file exists afterwards (when it did before)
  bool listed;          // the entry is still in the list
  std::uint8_t status;  // when listed; 0: as before
  std::uint8_t flags;   // when listed and status given
};

TEST_F(DeleteEntryTest, OutcomeByEntryStateAndSettings) {
  const std::vector<DeleteCase> cases = {
      {"on disk and in database, erase only", "demo.zip", true, false, false, true, StatusNotFound, InDatabase},
      {"on disk and in database, clean up only", "demo.zip", false, true, true, true, StatusNotOnline, OnDisk},
      {"on disk and in database, both", "demo.zip", true, true, false, false, 0, 0},
      {"on disk only, erase only: stays listed", "fresh.zip", true, false, false, true, StatusNotFound, 0},
      {"on disk only, both", "fresh.zip", true, true, false, false, 0, 0},
      {"on disk only, clean up only", "fresh.zip", false, true, true, true, StatusNotOnline, OnDisk},
      {"in database only, clean up", "gone.zip", false, true, false, false, 0, 0},
      {"in database only, both", "gone.zip", true, true, false, false, 0, 0},
      {"in database only, erase only", "gone.zip", true, false, false, true, 0, 0},
      {"neither setting", "demo.zip", false, false, true, true, 0, 0},
      {"a directory, both", "SUB", true, true, true, true, 0, 0},
      {"the parent directory, both", "..", true, true, true, true, 0, 0},
      {"the directory itself, both", ".", true, true, true, true, 0, 0},
  };
  StartInUploads();
  for (const DeleteCase& c : cases) {
    Reload();
    const int total = app->EntryTotal();
    const int count = app->Entries.Count();
    ListEntry& entry = Current(c.entry);
    const ListEntry before = entry;
    // The load itself may have marked DESCRIPT.ION (descriptions taken from records).
    const std::uint8_t descriptionsDirty = app->DescriptionsDirty;
    const bool wasOnDisk = HostFileExists(HostFile(c.entry));
    Settings.DeleteFileOnDisk = c.deleteFile;
    Settings.DeleteRecord = c.cleanup;
    DeleteEntry(*app);

    if (wasOnDisk) {
      EXPECT_EQ(HostFileExists(HostFile(c.entry)), c.fileAfter) << c.why;
    }
    ListEntry* after = Entry(c.entry);
    EXPECT_EQ(after != nullptr, c.listed) << c.why;
    EXPECT_EQ(app->Entries.Count(), count - (c.listed ? 0 : 1)) << c.why;
    EXPECT_EQ(app->EntryTotal(), total - (c.listed ? 0 : 1)) << c.why;
    if (!c.listed) {
      EXPECT_EQ(app->CurrentEntry(), nullptr) << c.why << ": no pointer to the disposed entry is left";
      continue;
    }
    EXPECT_EQ(after->Status, c.status ? c.status : before.Status) << c.why;
    EXPECT_EQ(after->Flags, c.status ? c.flags : before.Flags) << c.why;
    EXPECT_EQ(after->Line.Str(), before.Line.Str()) << c.why << ": the line is not rebuilt";
    const bool erased = wasOnDisk && !c.fileAfter;
    EXPECT_EQ(app->DescriptionsDirty, erased ? 1 : descriptionsDirty) << c.why;
    const bool cleaned = c.cleanup && !(before.Attr & AttrDirectory);
    EXPECT_EQ(app->AreaDirty, cleaned ? 1 : 0) << c.why;
  }
}

TEST_F(DeleteEntryTest, ThreeTaggedEntriesLeaveDiskListAndDatabase) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  for (const char* name : {"demo.zip", "tools.zip", "last.zip"}) app->Tag(*Entry(name));
  app->SelectIndex(app->Entries.IndexOf(Entry("tools.zip")));
  Keys({CharKey(27)});  // closes the run's summary
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F8));
  EXPECT_TRUE(Shown(5, 6, "Deleted 3 of 3.", -1, first));
  for (const char* name : {"demo.zip", "tools.zip", "last.zip"}) {
    EXPECT_FALSE(HostFileExists(HostFile(name))) << name;
    EXPECT_EQ(Entry(name), nullptr) << name;
  }
  EXPECT_EQ(app->TaggedCount(), 0);
  EXPECT_TRUE(HostFileExists(HostFile("fresh.zip")));
  app.reset();
  EXPECT_EQ(DatabaseNames(), std::vector<std::string>{"gone.zip"});
  const std::string descriptions = ReadHostFile(HostFile("DESCRIPT.ION"));
  EXPECT_EQ(descriptions.find("demo.zip"), std::string::npos) << descriptions;
  EXPECT_NE(descriptions.find("fresh.zip"), std::string::npos) << descriptions;
}

TEST_F(DeleteEntryTest, CleanUpOfARecordWhoseFileIsMissingDropsItFromTheDatabase) {
  StartInUploads();
  Settings.DeleteRecord = 1;
  Current("gone.zip");
  DeleteEntry(*app);
  EXPECT_EQ(Entry("gone.zip"), nullptr);
  app.reset();
  EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"demo.zip", "tools.zip", "last.zip"}));
}

TEST_F(DeleteEntryTest, EraseOnlyDropsTheDescriptionLineAtTheWriteBackAndKeepsTheRecord) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Current("fresh.zip");
  DeleteEntry(*app);
  Current("demo.zip");
  DeleteEntry(*app);
  app.reset();
  const std::string descriptions = ReadHostFile(HostFile("DESCRIPT.ION"));
  EXPECT_EQ(descriptions.find("fresh.zip"), std::string::npos) << descriptions;
  EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"demo.zip", "tools.zip", "last.zip", "gone.zip"}));
}

TEST_F(DeleteEntryTest, EraseInADirectoryWithoutDescriptionsCreatesNoDescriptionFile) {
  bbs.Conferences[0].Areas[0].DescriptIon.clear();
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  // No description to derive either: no line at all is needed.
  Settings.AutoSnap = 0;
  Settings.UseDosDesc = 1;
  Reload();
  Current("fresh.zip");
  DeleteEntry(*app);
  ASSERT_EQ(app->DescriptionsDirty, 1);
  app.reset();
  EXPECT_FALSE(std::filesystem::exists(HostFile("fresh.zip")));
  for (const auto& file : std::filesystem::directory_iterator(HostFile("")))
    EXPECT_NE(UpperCase(file.path().filename().string()), "DESCRIPT.ION") << "created " << file.path();
}

TEST_F(DeleteEntryTest, FailedEraseLeavesTheEntryAsItWasAndSaysSo) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  ASSERT_EQ(chmod(HostFile("demo.zip").c_str(), 0444), 0);  // DOS refuses to erase a read-only file
  ListEntry& demo = Current("demo.zip");
  const std::uint8_t flags = demo.Flags, status = demo.Status;
  app->DescriptionsDirty = 0;
  console.PushChar(27);  // would end a wait; a refusal that does not go away has none
  DeleteEntry(*app);
  EXPECT_EQ(console.PendingEvents(), 1u) << "a read-only file is not waited for";
  EXPECT_TRUE(HostFileExists(HostFile("demo.zip")));
  ASSERT_NE(Entry("demo.zip"), nullptr);
  EXPECT_EQ(demo.Flags, flags);
  EXPECT_EQ(demo.Status, status);
  EXPECT_EQ(app->DescriptionsDirty, 0);
  EXPECT_EQ(app->AreaDirty, 0) << "the record stays too: nothing is half done";
  EXPECT_EQ(VideoRow(1).substr(1, 37), "Not erased: demo.zip (read-only file)");
}

// F8 over tagged entries, erasing files only: a directory and a record
// without its file are refused, a read-only file fails, and the summary
// after the run names each of them with its reason, under the count of the
// entries done; row 1 beneath it keeps the notice of the failed erase.
TEST_F(DeleteEntryTest, ATaggedRunSumsUpWhatWasRefusedOrFailed) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 0;
  ASSERT_EQ(chmod(HostFile("last.zip").c_str(), 0444), 0);  // DOS refuses to erase a read-only file
  for (const char* name : {"SUB", "demo.zip", "gone.zip", "fresh.zip", "last.zip"}) app->Tag(*Entry(name));
  Keys({ExtendedKey(Scan::Down), CharKey(13)});  // a scrolling key keeps the window; Enter closes it
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F8));
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_EQ(app->TaggedCount(), 0);
  EXPECT_FALSE(HostFileExists(HostFile("demo.zip")));
  EXPECT_FALSE(HostFileExists(HostFile("fresh.zip")));
  EXPECT_TRUE(HostFileExists(HostFile("last.zip")));
  EXPECT_TRUE(Shown(5, 6, "Deleted 2 of 5.", -1, first));
  // In list order, one line each: the name and the reason.
  const std::map<std::string, std::string> lineOf = {{"SUB", "SUB: a directory"},
                                                     {"gone.zip", "gone.zip: nothing to delete by the settings"},
                                                     {"last.zip", "last.zip: read-only file"}};
  std::vector<std::string> lines;
  for (const ListEntry& e : app->Entries)
    if (auto line = lineOf.find(e.Name.Str()); line != lineOf.end()) lines.push_back(line->second);
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(Shown(5, 7 + static_cast<int>(i), lines[i], -1, first)) << lines[i];
  EXPECT_TRUE(Shown(5, 7, lines[0], Settings.SelectBarColor, first)) << "the first line is highlighted";
  EXPECT_TRUE(Shown(5, 8, lines[1], Settings.SelectBarColor, first)) << "Down moves the highlight";
  EXPECT_EQ(VideoRow(1).substr(1, 37), "Not erased: last.zip (read-only file)") << "row 1 as after the last entry";
  EXPECT_NE(VideoRow(6).substr(4, 15), "Deleted 2 of 5.") << "the window closed";
}

// Another node removed the file between the listing and F8: the file is
// gone, as the sysop asked, so the delete goes on as if it had erased it.
TEST_F(DeleteEntryTest, AFileAnotherNodeRemovedMeanwhileCountsAsErased) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  Current("demo.zip");
  ASSERT_EQ(::unlink(HostFile("demo.zip").c_str()), 0);
  DeleteEntry(*app);
  EXPECT_EQ(Entry("demo.zip"), nullptr) << "neither on disk nor in the database: the entry is gone";
  EXPECT_EQ(VideoRow(1).find("Not erased"), std::string::npos) << VideoRow(1);
  app.reset();
  const auto names = DatabaseNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "demo.zip"), 0) << "its record left the database";
}

TEST_F(DeleteEntryTest, AnIncompleteListingRefusesTheCleanUpButNotAnEraseAlone) {
  StartInUploads();
  app->ListingIncomplete |= IncompleteDatabase;
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  Current("demo.zip");
  DeleteEntry(*app);
  EXPECT_TRUE(HostFileExists(HostFile("demo.zip")));
  ASSERT_NE(Entry("demo.zip"), nullptr);
  EXPECT_EQ(Entry("demo.zip")->Flags, InDatabase | OnDisk);
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(VideoRow(1).substr(1, 35), "Listing incomplete: nothing deleted");

  Settings.DeleteRecord = 0;
  Current("demo.zip");
  DeleteEntry(*app);
  EXPECT_FALSE(HostFileExists(HostFile("demo.zip"))) << "an erase does not touch the database";
  EXPECT_EQ(Entry("demo.zip")->Status, StatusNotFound);
  EXPECT_EQ(app->AreaDirty, 0);
}

TEST_F(DeleteEntryTest, ADatabaseThatCannotBeWrittenRefusesTheCleanUpButNotAnEraseAlone) {
  StartInUploads();
  ASSERT_EQ(::chmod(bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]).c_str(), 0444), 0);
  CheckDatabaseWritable(*app);
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  Current("demo.zip");
  DeleteEntry(*app);
  EXPECT_TRUE(HostFileExists(HostFile("demo.zip")));
  EXPECT_EQ(Entry("demo.zip")->Flags, InDatabase | OnDisk);
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(VideoRow(1).substr(1, 37), "Database not writable: read-only file");

  Settings.DeleteRecord = 0;
  Current("demo.zip");
  DeleteEntry(*app);
  EXPECT_FALSE(HostFileExists(HostFile("demo.zip"))) << "an erase does not touch the database";
  EXPECT_EQ(app->AreaDirty, 0);
}

// Counts the renames that put a file in place, by the file's name.
class CountedRenames : public FileOps {
 public:
  std::map<std::string, int> Of;
  int Rename(const char* from, const char* to) override {
    ++Of[std::filesystem::path(to).filename().string()];
    return FileOps::Rename(from, to);
  }
};

// A run over tagged entries through the key: the database and DESCRIPT.ION
// are each written once, at the end of the run, and the write back that
// follows at the quit has nothing left to write.
TEST_F(DeleteEntryTest, ATaggedRunWritesTheDatabaseAndDescriptIonOnceEach) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  TagAll();
  CountedRenames renames;
  SetFileOps(&renames);
  const std::size_t first = console.Frames().size();
  PressF8();
  EXPECT_TRUE(Shown(5, 6, "Deleted 4 of 4.", -1, first));
  EXPECT_EQ(renames.Of["UP.DAT"], 1);
  EXPECT_EQ(renames.Of["DESCRIPT.ION"], 1);
  for (const std::string& name : Tagged()) {
    EXPECT_FALSE(HostFileExists(HostFile(name))) << name;
    EXPECT_EQ(Entry(name), nullptr) << name;
  }
  EXPECT_EQ(DatabaseNames(), std::vector<std::string>{"gone.zip"}) << "written by the run, not by the quit";
  const std::string descriptions = ReadHostFile(HostFile("DESCRIPT.ION"));
  EXPECT_EQ(descriptions.find("demo.zip"), std::string::npos) << descriptions;
  EXPECT_EQ(descriptions.find("fresh.zip"), std::string::npos) << descriptions;
  app.reset();
  SetFileOps(nullptr);
  EXPECT_EQ(renames.Of["UP.DAT"], 1) << "the quit writes the database no more";
  EXPECT_EQ(renames.Of["DESCRIPT.ION"], 1) << "nor DESCRIPT.ION";
  EXPECT_EQ(DatabaseNames(), std::vector<std::string>{"gone.zip"});
}

// Erasing files only: the run leaves the database alone (the records stay,
// their entries listed as not found), and the erased files' lines leave
// DESCRIPT.ION in its one write.
TEST_F(DeleteEntryTest, ATaggedEraseOnlyRunKeepsTheRecordsAndDropsTheLines) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 0;
  TagAll();
  CountedRenames renames;
  SetFileOps(&renames);
  PressF8();
  SetFileOps(nullptr);
  EXPECT_EQ(renames.Of["UP.DAT"], 0);
  EXPECT_EQ(renames.Of["DESCRIPT.ION"], 1);
  for (const std::string& name : Tagged()) EXPECT_FALSE(HostFileExists(HostFile(name))) << name;
  ASSERT_NE(Entry("demo.zip"), nullptr);
  EXPECT_EQ(Entry("demo.zip")->Flags, InDatabase);
  EXPECT_EQ(Entry("demo.zip")->Status, StatusNotFound);
  ASSERT_NE(Entry("fresh.zip"), nullptr) << "an erase alone leaves a file without a record listed";
  const std::string descriptions = ReadHostFile(HostFile("DESCRIPT.ION"));
  EXPECT_EQ(descriptions.find("demo.zip"), std::string::npos) << descriptions;
  EXPECT_EQ(descriptions.find("fresh.zip"), std::string::npos) << descriptions;
  app.reset();
  EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"demo.zip", "tools.zip", "last.zip", "gone.zip"}));
}

// Kills the process at the host call numbered At (of those that go through
// FileOps: the locks of each erase, every step of each rewrite).
class KillAt : public FileOps {
 public:
  int At = 0;
  int Calls = 0;
  int Open(const char* p, int f, std::uint32_t m) override { return Hit(), FileOps::Open(p, f, m); }
  std::int64_t Write(int fd, const void* b, std::size_t n) override { return Hit(), FileOps::Write(fd, b, n); }
  int Fsync(int fd) override { return Hit(), FileOps::Fsync(fd); }
  int Rename(const char* a, const char* b) override { return Hit(), FileOps::Rename(a, b); }
  int Unlink(const char* p) override { return Hit(), FileOps::Unlink(p); }
  int Lock(int fd, LockCommand command, LockRange& range) override { return Hit(), FileOps::Lock(fd, command, range); }

 private:
  void Hit() {
    if (++Calls == At) raise(SIGKILL);
  }
};

// A tagged run killed at every step, in a child process: no record ever
// names a file that is gone, every record the run did not delete is
// whole, and a file is gone only when its record went with it.
TEST_F(DeleteEntryTest, ATaggedRunKilledAtAnyStepLeavesNoRecordOfAGoneFile) {
  for (int at = 1;; ++at) {
    const std::string why = "killed at step " + std::to_string(at);
    StartInUploads();
    Settings.DeleteFileOnDisk = 1;
    Settings.DeleteRecord = 1;
    TagAll();
    const pid_t child = fork();
    if (child == 0) {
      static KillAt ops;
      ops.At = at;
      SetFileOps(&ops);
      PressF8();
      _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << why;
    const std::vector<std::string> names = DatabaseNames();
    for (const std::string& name : names) {
      if (name != "gone.zip") {
        EXPECT_TRUE(HostFileExists(HostFile(name))) << why << ": the record of " << name << " names no file";
      }
    }
    EXPECT_EQ(std::count(names.begin(), names.end(), "gone.zip"), 1) << why << ": an untagged record stays";
    if (!killed) {
      EXPECT_EQ(names, std::vector<std::string>{"gone.zip"}) << why;
      for (const std::string& name : Tagged()) EXPECT_FALSE(HostFileExists(HostFile(name))) << why << ": " << name;
    }
    // The listing here never ran the delete: nothing of it is written.
    app->AreaDirty = app->DescriptionsDirty = 0;
    app.reset();
    if (!killed) break;
    ASSERT_LT(at, 500) << "the run never ends";
  }
}

// A file that cannot be erased keeps its entry, its record and its line,
// though the records of the run went first; the others are deleted.
TEST_F(DeleteEntryTest, ATaggedRunPutsBackTheRecordOfAFileThatStays) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  ASSERT_EQ(chmod(HostFile("demo.zip").c_str(), 0444), 0);  // DOS refuses to erase a read-only file
  TagAll();
  const std::size_t first = console.Frames().size();
  PressF8();
  EXPECT_TRUE(Shown(5, 6, "Deleted 3 of 4.", -1, first));
  EXPECT_TRUE(HostFileExists(HostFile("demo.zip")));
  ASSERT_NE(Entry("demo.zip"), nullptr);
  EXPECT_EQ(Entry("demo.zip")->Flags, InDatabase | OnDisk);
  std::vector<std::string> names = DatabaseNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"demo.zip", "gone.zip"})) << "on disk before the quit";
  EXPECT_NE(ReadHostFile(HostFile("DESCRIPT.ION")).find("demo.zip A demo"), std::string::npos);
  app.reset();
  names = DatabaseNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"demo.zip", "gone.zip"})) << "and after it";
}

// A database that cannot be replaced: the records cannot go, so no file
// goes either, and every entry stays as it was.
TEST_F(DeleteEntryTest, ATaggedRunErasesNothingWhenTheDatabaseIsNotWritten) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  TagAll();
  NoRenameOps failing;
  SetFileOps(&failing);
  const std::size_t first = console.Frames().size();
  PressF8();
  SetFileOps(nullptr);
  EXPECT_TRUE(Shown(5, 6, "Deleted 0 of 4.", -1, first));
  for (const std::string& name : Tagged()) {
    EXPECT_TRUE(HostFileExists(HostFile(name))) << name;
    EXPECT_NE(Entry(name), nullptr) << name;
  }
  EXPECT_EQ(Entry("demo.zip")->Flags, InDatabase | OnDisk);
  EXPECT_EQ(DatabaseNames(), (std::vector<std::string>{"demo.zip", "tools.zip", "last.zip", "gone.zip"}));
  EXPECT_EQ(app->AreaDirty, 0) << "nothing is pending: nothing changed";
}

// A record another program changed after the load stays, and its file
// with it; the rest of the run goes on.
TEST_F(DeleteEntryTest, ATaggedRunKeepsARecordAnotherProgramChanged) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  TagAll();
  TestArea& area = bbs.Conferences[0].Areas[0];
  std::vector<AreaFileRecord> records = bbs.ReadAreaDatabase(area);
  std::string bytes;
  for (AreaFileRecord& r : records) {
    if (LowerCase(r.FileName.View()) == "tools.zip") r.Downloads = 7;  // a node counted a download
    char raw[AreaFileRecordSize];
    RecordToBytes(r, raw);
    bytes.append(raw, AreaFileRecordSize);
  }
  WriteHostFile(bbs.AreaDbHostPath(area), bytes);
  PressF8();
  EXPECT_TRUE(HostFileExists(HostFile("tools.zip")));
  EXPECT_FALSE(HostFileExists(HostFile("demo.zip")));
  EXPECT_EQ(VideoRow(1).substr(1, 34), "Changed elsewhere, kept: tools.zip");
  const std::vector<AreaFileRecord> after = bbs.ReadAreaDatabase(area);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(LowerCase(after[0].FileName.View()), "tools.zip");
  EXPECT_EQ(after[0].Downloads, 7) << "the node's bytes, as it wrote them";
}

// A node appends a record to the database through a handle it opened before
// the run's rename: its bytes come from the old file into the new one, and
// the run's own edit, already in place, is not made a second time (which
// found nothing to take out, wrote nothing, and dropped the node's record
// and the put-back of the file that stayed).
class AppendAcrossTheRename : public FileOps {
 public:
  std::string Appended;
  int Rename(const char* from, const char* to) override {
    if (Appended.empty() || std::filesystem::path(to).filename() != "UP.DAT") return FileOps::Rename(from, to);
    const int fd = ::open(to, O_WRONLY | O_APPEND);
    const int renamed = FileOps::Rename(from, to);
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, Appended.data(), Appended.size()), static_cast<ssize_t>(Appended.size()));
      ::close(fd);
    }
    Appended.clear();
    return renamed;
  }
};

// The second write of the database (the put-back) fails.
class PutBackFails : public FileOps {
 public:
  int Seen = 0;
  int Rename(const char* from, const char* to) override {
    if (std::filesystem::path(to).filename() == "UP.DAT" && ++Seen == 2) {
      errno = EIO;
      return -1;
    }
    return FileOps::Rename(from, to);
  }
};

TEST_F(DeleteEntryTest, ATaggedRunKeepsWhatANodeAppendsAndWhatItPutsBack) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  ASSERT_EQ(chmod(HostFile("demo.zip").c_str(), 0444), 0);  // stays, its record goes back
  TagAll();
  AreaFileRecord late = bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]).back();
  late.FileName = "NEW.ZIP";
  char raw[AreaFileRecordSize];
  RecordToBytes(late, raw);
  AppendAcrossTheRename ops;
  ops.Appended.assign(raw, AreaFileRecordSize);
  SetFileOps(&ops);
  PressF8();
  SetFileOps(nullptr);
  const std::vector<std::string> kept{"demo.zip", "gone.zip", "new.zip"};
  std::vector<std::string> names = DatabaseNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kept) << "after the run";
  app.reset();
  names = DatabaseNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kept) << "after the quit";
}

TEST_F(DeleteEntryTest, ARecordThatCouldNotBePutBackIsWrittenByTheWriteBack) {
  StartInUploads();
  Settings.DeleteFileOnDisk = 1;
  Settings.DeleteRecord = 1;
  ASSERT_EQ(chmod(HostFile("demo.zip").c_str(), 0444), 0);
  TagAll();
  PutBackFails ops;
  SetFileOps(&ops);
  PressF8();
  SetFileOps(nullptr);
  ASSERT_EQ(ops.Seen, 2) << "the records went, the put-back failed";
  ASSERT_NE(Entry("demo.zip"), nullptr);
  EXPECT_EQ(DatabaseNames(), std::vector<std::string>{"gone.zip"}) << "the file stays without its record";
  app.reset();
  std::vector<std::string> names = DatabaseNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"demo.zip", "gone.zip"})) << "the listing's record, written at the quit";
}

}  // namespace
