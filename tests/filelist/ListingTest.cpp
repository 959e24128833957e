// Loading a listing from an area database and its directory, and writing it
// back, on a built installation.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/Conferences.h"
#include "filelist/Descriptions.h"
#include "filelist/ListingFixture.h"
#include "filelist/Sorting.h"
#include "platform/dos/DosText.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// Runs loads and write backs on a real installation in a temporary directory. A test declares
// conferences, areas and files on bbs, then Start writes them and makes the core, and after that
// Settings may be changed. List runs SetPath, FindCurrentArea and LoadListing; since LoadListing
// first writes the pending changes of the listing it replaces, several tests list a second
// directory just to cause a write. The checks read the core's entries, row 1 of the video buffer
// and the files on the host.
constexpr const char* Up = "C:\\FILES\\UP\\";

// One area with an entry of each sort: demo.zip and notes.txt have file and record, gone.zip and
// far.zip only a record, fresh.zip only a file. That makes four records and, with ".", ".." and
// SUB, eight entries.
class Listing : public ListingFixture {
 protected:
  TestArea& Uploads() { return bbs.Conferences[0].Areas[0]; }
  // Start is left to the tests, so that each can still change the area or add others before
  // anything is written.
  void SetUp() override {
    ListingFixture::SetUp();
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "demo.zip", .Size = 2048, .Time = 0x30000000, .Uploader = "BOB", .Desc = {"The demo"}})
        .DiskOnly({.Name = "fresh.zip", .Size = 100})
        .RecordOnly({.Name = "gone.zip", .Size = 5})
        .RecordOnly({.Name = "far.zip", .Size = 6, .RecordPath = "C:\\FILES\\FAR\\"})
        .Online({.Name = "notes.txt", .Size = 10})
        .SubDir("SUB")
        .Describe("demo.zip", "Our demo");
  }
};

// The four records come first in file order. The files of demo.zip and notes.txt merge into
// theirs, so only the directory entries without a record follow.
TEST_F(Listing, AnAreaIsItsRecordsThenTheDirectory) {
  Start();
  ASSERT_TRUE(List(Up));
  ASSERT_NE(core->CurrentArea, nullptr);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"demo.zip", "gone.zip", "far.zip", "notes.txt", ".", "..", "SUB", "fresh.zip"}))
      << "the hidden DESCRIPT.ION is not listed";
  struct Want {
    const char* name;
    std::uint8_t status;
  };
  for (Want w : {Want{"demo.zip", StatusOnline}, Want{"gone.zip", StatusNotFound}, Want{"far.zip", StatusNotInDir},
                 Want{".", StatusDirectory}, Want{"SUB", StatusDirectory}, Want{"fresh.zip", StatusNotOnline}})
    EXPECT_EQ(Entry(w.name)->Status, w.status) << w.name;
  EXPECT_EQ(Entry("demo.zip")->Time, 0x30000000) << "the record's WhenUp";
  EXPECT_EQ(Entry("demo.zip")->Size, 2048);
  EXPECT_EQ(Entry("demo.zip")->Description.View(), "Our demo");
  EXPECT_EQ(core->EntryTotal(), 8);
  EXPECT_EQ(core->CurrentIndex(), 7) << "the cursor starts on the last entry";
  EXPECT_EQ(core->CurrentEntry(), core->Entries.At(7));
  EXPECT_EQ(core->AreaDirty, 0);
  EXPECT_EQ(Row1().substr(1, 15), "Main | Uploads ");
  // The progress bar is drawn with attributes, so text alone would not show that some of it was
  // left.
  for (int x = 1; x <= 80; ++x) ASSERT_EQ(Video().AttrAt(x, 1), Settings.InfoColor) << "no bar left at " << x;
}

// Row 1 as it stands each time a file is opened (the share lock of every
// open), with the host name of the file: what the load shows between steps.
class RowAtOpen : public FileOps {
 public:
  // attrs is indexed from 0, so column x is attrs[x - 1].
  struct Seen {
    std::string file, text;
    std::vector<std::uint8_t> attrs;
  };
  // Takes its picture of the row before passing the lock on, so the load goes on as it would
  // without the observer.
  int Lock(int fd, LockCommand command, LockRange& lock) override {
    char target[4096] = {};
    // A lock gets only a descriptor; the link under /proc/self/fd gives the path. readlink adds no
    // closing zero, so the string is built from the length it returns, and a failure leaves the
    // name empty.
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    Seen seen{n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string(), "", {}};
    for (int x = 1; x <= 80; ++x) {
      seen.text += static_cast<char>(Video().CharAt(x, 1));
      seen.attrs.push_back(Video().AttrAt(x, 1));
    }
    // Repeated locks of one file in a row keep only the first picture, the row as it stood when
    // the file was opened.
    if (opens.empty() || opens.back().file != seen.file) opens.push_back(seen);
    return FileOps::Lock(fd, command, lock);
  }
  // Gives the earliest picture of a file whose path ends in suffix, or null. The pointer goes into
  // opens and holds only until the next lock adds to it.
  const Seen* First(const std::string& suffix) const {
    for (const Seen& s : opens)
      if (s.file.size() >= suffix.size() && s.file.compare(s.file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return &s;
    return nullptr;
  }
  std::vector<Seen> opens;
};

TEST_F(Listing, RowOneSaysProcessingThenTheBarCoversItAfterTheLastRecord) {
  Start();
  // With equal colours the bar could not be told from the message, and the checks below would
  // prove nothing.
  ASSERT_NE(Settings.ProgressColor, Settings.InfoColor);
  ASSERT_TRUE(SetPath(*core, Up));
  FindCurrentArea(*core);
  RowAtOpen ops;
  SetFileOps(&ops);
  bool loaded = LoadListing(*core);
  // Taken out before the assertion, which leaves the test on failure while ops is a local object.
  SetFileOps(nullptr);
  ASSERT_TRUE(loaded);
  const RowAtOpen::Seen* database = ops.First("/UP.DAT");
  const RowAtOpen::Seen* descriptions = ops.First("/DESCRIPT.ION");
  ASSERT_NE(database, nullptr);
  ASSERT_NE(descriptions, nullptr);
  EXPECT_EQ(database->text.substr(1, 56), "Processing directory information ..." + std::string(20, ' '));
  // Columns 2 to 57 hold the 56 characters compared above. No record has been read yet, so no bar
  // covers them.
  for (int x = 2; x <= 57; ++x) EXPECT_EQ(database->attrs[x - 1], Settings.InfoColor) << "column " << x;
  // DESCRIPT.ION is opened after the last record, when the bar has reached its full width.
  for (int x = 1; x <= 80; ++x)
    EXPECT_EQ(descriptions->attrs[x - 1], Settings.ProgressColor) << "4 records: 80 * 4 div 4 columns, at " << x;
}

TEST_F(Listing, SetPathCases) {
  bbs.HostDir("C:\\FILES\\EMPTYDIR\\");
  Start();
  struct Case {
    const char* why;
    std::string path;
    bool accepted;
    const char* mask;
  };
  const std::vector<Case> cases = {
      {"a directory without its backslash", "C:\\FILES\\UP", true, "C:\\FILES\\UP\\*.*"},
      {"lower case and dots are resolved", "c:\\files\\sub\\..\\up\\", true, "C:\\FILES\\UP\\*.*"},
      {"a file names itself as the pattern", "C:\\FILES\\UP\\demo.zip", true, "C:\\FILES\\UP\\DEMO.ZIP"},
      {"a pattern", "C:\\FILES\\UP\\*.ZIP", true, "C:\\FILES\\UP\\*.ZIP"},
      {"an empty name becomes *", "C:\\FILES\\UP\\.ZIP", true, "C:\\FILES\\UP\\*.ZIP"},
      {"the extension is cut to 4 with its dot", "C:\\FILES\\UP\\NOTES.TXTX", true, "C:\\FILES\\UP\\NOTES.TXT"},
      {"a pattern that matches nothing", "C:\\FILES\\UP\\*.ARJ", false, ""},
      {"a missing directory", "C:\\FILES\\NOWHERE\\", false, ""},
      {"an invalid drive", "Q:\\", false, ""},
      {"an empty directory is still listed: its . and ..", "C:\\FILES\\EMPTYDIR", true, "C:\\FILES\\EMPTYDIR\\*.*"},
  };
  for (const Case& c : cases) {
    // Both fields are set anew for each case, so a refused path can be seen to leave PathMask
    // alone and an accepted one cannot pass on the result of the case before.
    core->PathMask = "C:\\BEFORE\\*.*";
    core->Directory = "C:\\BEFORE\\";
    EXPECT_EQ(SetPath(*core, c.path), c.accepted) << c.why;
    EXPECT_EQ(core->PathMask.View(), c.accepted ? c.mask : "C:\\BEFORE\\*.*") << c.why;
    if (c.accepted) {
      std::string mask(c.mask);
      // Directory is the mask up to and including its last backslash.
      EXPECT_EQ(core->Directory.View(), mask.substr(0, mask.rfind('\\') + 1)) << c.why;
    }
  }
}

TEST_F(Listing, ADirectoryTooLongForDirectoryIsRefusedNotCut) {
  // 3 + 6 * 10 = 63 characters, then one more level: 67 fit, 68 do not.
  std::string deep = "C:\\";
  // Each level is DIR, a digit, ABCDE and a backslash: ten characters.
  for (int i = 0; i < 6; ++i) deep += "DIR" + std::to_string(i) + "ABCDE\\";
  std::string fits = deep + "ABC\\";
  std::string tooDeep = deep + "ABCD\\";
  bbs.HostFile(fits + "a.zip", "x");
  bbs.HostFile(tooDeep + "a.zip", "x");
  Start();
  ASSERT_EQ(fits.size(), 67u);
  EXPECT_FALSE(SetPath(*core, tooDeep)) << "its first 67 characters would name another directory";
  EXPECT_FALSE(SetPath(*core, tooDeep + "A.ZIP"));
  EXPECT_TRUE(core->Directory.Empty());
  // The path as given is longer than 67 characters, but the length that counts is the one after
  // ".." is resolved. LONGNAME.ZIP need not exist for that.
  EXPECT_TRUE(SetPath(*core, fits + "LONGNAME.ZIP\\..\\A.ZIP"));
  EXPECT_EQ(core->PathMask.View(), fits + "A.ZIP");
  EXPECT_EQ(core->Directory.View(), fits);
}

// Both conferences have an area on the same directory but with different databases, so the name of
// the database shows which one was taken.
TEST_F(Listing, TheFirstConferenceWithTheDirectoryWins) {
  bbs.Conference("Second", 2).Area("Same place", Up, "SAME.DAT");
  Start();
  ASSERT_TRUE(SetPath(*core, Up));
  FindCurrentArea(*core);
  ASSERT_NE(core->CurrentConference, nullptr);
  EXPECT_EQ(core->CurrentConference->Record.ConfName.View(), "Main");
  EXPECT_EQ(core->CurrentArea->Record.AreaDbName.View(), "UP.DAT");
  // A subdirectory does not belong to its parent's area, and the search clears what the previous
  // one found.
  ASSERT_TRUE(SetPath(*core, "C:\\FILES\\UP\\SUB\\"));
  FindCurrentArea(*core);
  EXPECT_EQ(core->CurrentConference, nullptr);
  EXPECT_EQ(core->CurrentArea, nullptr);
}

// The listed area is one test: the area F2 and F6 call listed is the one
// the listing shows, whatever spelling the area's directory has in AreaDir
// (which the reading only turns into capitals with a closing backslash).
TEST_F(Listing, TheListedAreaIsTheAreaOfTheDirectoryHoweverItIsSpelt) {
  bbs.HostDir("C:\\FILES\\UP2\\");
  // Main is moved away so that it cannot match first; the search then has to go through the
  // spellings below.
  bbs.Conferences[0].Areas[0].Path = "C:\\FILES\\UP2\\";
  const struct {
    const char* AreaPath;
    bool Listed;
  } cases[] = {{"C:\\FILES\\", false},     {"c:/files/up/", true},         {"C:\\FILES\\UP\\SUB\\..\\", true},
               {"c:\\files\\up", true},    {"C:\\FILES\\UP\\", true},      {"C:\\FILES\\UP2\\", false},
               {"D:\\FILES\\UP\\", false}, {"C:\\FILES\\UP\\SUB\\", false}};
  std::uint8_t number = 2;
  for (const auto& c : cases)
    bbs.Conference(std::string("Spelt ") + c.AreaPath, number++).Area("Spelt", c.AreaPath, "UP.DAT");
  Start();
  ASSERT_TRUE(SetPath(*core, Up));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].AreaPath);
    // Conference 0 is Main, so case i is conference i + 1.
    const Conference* conference = core->Conferences.At(static_cast<int>(i) + 1);
    ASSERT_NE(conference, nullptr);
    const FileArea* area = conference->Areas.At(0);
    ASSERT_NE(area, nullptr);
    // The stored path still has its slashes and "..", so IsListedArea has to resolve them itself;
    // a plain comparison of the texts would miss two of the spellings.
    ASSERT_EQ(area->Record.AreaPath.View(), NormalizeAreaPath(cases[i].AreaPath));
    EXPECT_EQ(IsListedArea(*core, *area), cases[i].Listed);
  }
  // The area listed is the first one IsListedArea takes: F2 and F6 call it
  // the listed area too.
  FindCurrentArea(*core);
  ASSERT_NE(core->CurrentConference, nullptr);
  // The first case is only the parent directory, so the second is the first match.
  EXPECT_EQ(core->CurrentConference->Record.ConfName.View(), "Spelt c:/files/up/");
  ASSERT_NE(core->CurrentArea, nullptr);
  EXPECT_TRUE(IsListedArea(*core, *core->CurrentArea));
  ASSERT_TRUE(SetPath(*core, "C:\\FILES\\UP2\\"));
  FindCurrentArea(*core);
  ASSERT_NE(core->CurrentConference, nullptr);
  // Main and one of the cases both have UP2; Main comes first.
  EXPECT_EQ(core->CurrentConference->Record.ConfName.View(), "Main");
}

TEST_F(Listing, ADirectoryThatIsNoAreaListsOnlyItsFiles) {
  Start();
  // An area is listed first, to show that none of its records stay behind in the next listing.
  ASSERT_TRUE(List("C:\\FILES\\UP\\*.ZIP"));
  ASSERT_TRUE(List("C:\\FILES\\UP\\SUB\\"));
  EXPECT_EQ(Names(), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(Row1().substr(1, 20), "C:\\FILES\\UP\\SUB\\    ");
}

// Records are listed whatever the pattern, but the directory search finds only what matches it.
// The file of notes.txt exists and still counts as missing, while SUB, without a record, gets no
// entry at all.
TEST_F(Listing, APatternShowsRecordsOfHiddenFilesAsMissing) {
  Start();
  ASSERT_TRUE(List("C:\\FILES\\UP\\*.ZIP"));
  EXPECT_EQ(Entry("notes.txt")->Status, StatusNotFound);
  EXPECT_EQ(Entry("notes.txt")->Line.View().substr(13, 10), " <DELETED>");
  EXPECT_EQ(Entry("SUB"), nullptr);
}

TEST_F(Listing, ChangesAreWrittenInListOrderWhenTheDirectoryIsLeft) {
  // Capitals and trailing blanks must not keep the record from merging with notes.txt on disk.
  Uploads().LastRecord().FileName = "NOTES.TXT  ";  // as another tool may store it
  Start();
  ASSERT_TRUE(List(Up));
  Entry("demo.zip")->Record.Points = 7;
  // Neither the changed record nor the sort marks the area; without this flag leaving the
  // directory would not write the database.
  core->AreaDirty = 1;
  SortList(core->Entries, LessBySize);
  ASSERT_TRUE(List("C:\\FILES\\UP\\SUB\\"));
  auto records = bbs.ReadAreaDatabase(Uploads());
  std::vector<std::string> names;
  for (auto& r : records) names.push_back(r.FileName.Str());
  // The sizes are 5, 6, 10 and 2048. Entries without a record are sorted among them but not
  // written.
  EXPECT_EQ(names, (std::vector<std::string>{"gone.zip", "far.zip", "notes.txt", "demo.zip"}))
      << "by size: the records' sizes, then the size on disk; names as the listing keeps them";
  EXPECT_EQ(records[3].Points.Get(), 7);
  EXPECT_EQ(records[3].Uploader.View(), "BOB");
}

TEST_F(Listing, LeavingWithoutChangesWritesNothing) {
  Start();
  // With it on, the load would mark the descriptions as changed, since some entries have none.
  Settings.AutoSnap = 0;
  ASSERT_TRUE(List(Up));
  std::string before = ReadHostFile(bbs.AreaDbHostPath(Uploads()));
  std::string descBefore = ReadHostFile(Host("C:\\FILES\\UP\\DESCRIPT.ION"));
  ASSERT_TRUE(List("C:\\FILES\\UP\\SUB\\"));
  EXPECT_EQ(ReadHostFile(bbs.AreaDbHostPath(Uploads())), before);
  EXPECT_EQ(ReadHostFile(Host("C:\\FILES\\UP\\DESCRIPT.ION")), descBefore);
}

TEST_F(Listing, WithTheDefaultsLeavingADirectoryWithoutDescriptionsCreatesNoFile) {
  Start();
  ASSERT_TRUE(List("C:\\FILES\\UP\\SUB\\"));
  // The rule for a missing description marks the listing even when it finds no text to fill in.
  EXPECT_EQ(core->DescriptionsDirty, 1) << ". and .. have no description";
  ASSERT_TRUE(List(Up));
  EXPECT_FALSE(HostFileExists(Host("C:\\FILES\\UP\\SUB\\") + "DESCRIPT.ION")) << "no line to write, no file";
  EXPECT_EQ(Row1().find("Not written"), std::string::npos);

  // The first line a directory gets makes the file, hidden as DOS keeps it.
  ASSERT_TRUE(List("C:\\FILES\\UP\\SUB\\"));
  // No flag is set here: the load has already marked the descriptions. "." stays empty and so gets
  // no line.
  Entry("..")->Description = "Up one";
  ASSERT_TRUE(List(Up));
  std::string path = Host("C:\\FILES\\UP\\SUB\\") + "DESCRIPT.ION";
  ASSERT_TRUE(HostFileExists(path));
  EXPECT_EQ(ReadHostFile(path), DosTextBytes({".. Up one"}));
  std::uint8_t attr = 0;
  ASSERT_EQ(DosGetAttributes("C:\\FILES\\UP\\SUB\\DESCRIPT.ION", attr), DosOk);
  EXPECT_EQ(attr, AttrArchive | AttrHidden);
}

// The counterpart of the test before: with AutoSnap off, entries without a description neither get
// one nor mark the listing.
TEST_F(Listing, WithoutAutoSnapAndWithDosDescriptionsTheLoadMarksNothing) {
  Start();
  Settings.AutoSnap = 0;
  Settings.UseDosDesc = 1;
  ASSERT_TRUE(List(Up));
  EXPECT_EQ(core->DescriptionsDirty, 0);
  EXPECT_TRUE(Entry("gone.zip")->Description.Empty());
}

TEST_F(Listing, DerivedDescriptionsAndCarriedLinesAreWrittenOnLeaving) {
  // The pattern *.ZIP keeps this file out of the listing, so its line has no entry to live in. It
  // must be carried from the load to the write, or writing a partial listing would lose it.
  Uploads().Describe("HIDDEN.TXT", "not in the pattern");
  bbs.HostFile(std::string(Up) + "hidden.txt", "x");
  Start();
  ASSERT_TRUE(List("C:\\FILES\\UP\\*.ZIP"));
  ASSERT_TRUE(List("C:\\FILES\\UP\\SUB\\"));
  EXPECT_EQ(ReadHostFile(Host("C:\\FILES\\UP\\DESCRIPT.ION")),
            DosTextBytes({"demo.zip Our demo", "HIDDEN.TXT not in the pattern"}))
      << "fresh.zip has no record to derive from; gone.zip and far.zip are not on disk";
}

// The refused path leaves the old one in place, so the load reads the same directory again. The
// new entries come from disk, so 42 can only be there if it was written before the reading.
TEST_F(Listing, LoadingWithoutASuccessfulSetPathWritesPendingChangesFirst) {
  Start();
  ASSERT_TRUE(List(Up));
  Entry("demo.zip")->Record.Downloads = 42;
  core->AreaDirty = 1;
  EXPECT_FALSE(SetPath(*core, "C:\\FILES\\UP\\NOWHERE\\"));
  FindCurrentArea(*core);
  ASSERT_TRUE(LoadListing(*core));
  EXPECT_EQ(Entry("demo.zip")->Record.Downloads, 42) << "written, then read again";
}

TEST_F(Listing, TheDatabaseOfTheLoadedAreaIsTheOneWritten) {
  bbs.Conference("Other", 2).Area("Elsewhere", "C:\\FILES\\UP\\SUB\\", "ELSE.DAT");
  Start();
  ASSERT_TRUE(List(Up));
  core->AreaDirty = 1;
  // The listing still holds the records of Uploads. A write that went by CurrentArea would put
  // them into ELSE.DAT.
  core->CurrentArea = core->Conferences.At(1)->Areas.At(0);  // current changed without a reload
  EXPECT_TRUE(FlushListing(*core));
  EXPECT_EQ(ReadHostFile(Host("C:\\BBS\\AREAS\\ELSE.DAT")), "");
  EXPECT_EQ(bbs.ReadAreaDatabase(Uploads()).size(), 4u);
}

TEST_F(Listing, ATrailingFragmentIsIgnoredAndDroppedOnTheNextWrite) {
  Start();
  std::string db = bbs.AreaDbHostPath(Uploads());
  std::string bytes = ReadHostFile(db);
  ASSERT_EQ(bytes.size(), 4u * AreaFileRecordSize);
  WriteHostFile(db, bytes + std::string(100, 'F'));
  ASSERT_TRUE(List(Up));
  EXPECT_EQ(core->EntryTotal(), 8);
  core->AreaDirty = 1;
  ASSERT_TRUE(FlushListing(*core));
  // Equal bytes show two things: the fragment is gone, and the four records come through reading
  // and writing unchanged.
  EXPECT_EQ(ReadHostFile(db), bytes);
}

TEST_F(Listing, AMissingDatabaseListsTheDirectoryAndIsCreatedByAWrite) {
  Uploads().WriteDatabase = false;
  Start();
  ASSERT_TRUE(List(Up));
  // ".", "..", SUB and the three files on disk. A missing database counts as an empty one, not as
  // an incomplete listing, so it may be created.
  EXPECT_EQ(core->Entries.Count(), 6);
  EXPECT_FALSE(DatabaseIncomplete(*core));
  ListEntry* fresh = Entry("fresh.zip");
  // The flag picks the entries that are written, and Record is what is written for them; the other
  // five entries stay out of the database.
  fresh->Flags |= InDatabase;
  fresh->Record.FileName = "fresh.zip";
  core->AreaDirty = 1;
  ASSERT_TRUE(FlushListing(*core));
  ASSERT_EQ(bbs.ReadAreaDatabase(Uploads()).size(), 1u);
}

TEST_F(Listing, ADatabaseHeldByAnotherProgramIsNotTakenForEmpty) {
  Start();
  int handle = -1;
  // Denying all sharing makes the load's own open of the database fail.
  ASSERT_EQ(DosOpen("C:\\BBS\\AREAS\\UP.DAT", AccessReadWrite | ShareDenyAll, handle), DosOk);
  // Pushed before the load, because the load waits for the file and reads the console while it
  // does.
  console.PushChar(27);  // gives up waiting for it
  ASSERT_TRUE(List(Up));
  // Closed before the write, so the refusal below comes from the incomplete listing and not from
  // the lock.
  DosClose(handle);
  EXPECT_TRUE(DatabaseIncomplete(*core));
  core->AreaDirty = 1;
  EXPECT_FALSE(FlushListing(*core));
  EXPECT_EQ(bbs.ReadAreaDatabase(Uploads()).size(), 4u) << "never rewritten from a listing without its records";
  // The change stays pending after a refused write.
  EXPECT_EQ(core->AreaDirty, 1);
}

// A database that cannot be written is found at the load: row 1 says so and
// why; a reload after it became writable again takes that back.
TEST_F(Listing, ADatabaseThatCannotBeWrittenIsNamedOnRowOneAtTheLoad) {
  Start();
  const std::string db = bbs.AreaDbHostPath(Uploads());
  ASSERT_EQ(::chmod(db.c_str(), 0444), 0);
  ASSERT_TRUE(List(Up));
  EXPECT_EQ(core->DatabaseNotWritable, "read-only file");
  // The header has its own shorter warning, while row 1 shows the reason until something else is
  // drawn there.
  EXPECT_EQ(HeaderText(*core), "Read-only database! Main | Uploads");
  EXPECT_EQ(Row1().substr(1, 37), "Database not writable: read-only file");
  EXPECT_FALSE(DatabaseIncomplete(*core)) << "every record is listed";
  EXPECT_EQ(Names().size(), 8u);

  ASSERT_EQ(::chmod(db.c_str(), 0644), 0);
  ASSERT_TRUE(List(Up));
  EXPECT_EQ(core->DatabaseNotWritable, "");
  EXPECT_EQ(HeaderText(*core), "Main | Uploads");

  // The notice belongs to the listed area and must not follow into a directory without one.
  ASSERT_TRUE(List("C:\\FILES\\"));
  EXPECT_EQ(core->DatabaseNotWritable, "") << "a directory without an area has no database";
}

// An AreaDir record names its database by a file name in the area data
// directory. One that names anything else (..\CONFIG.BBS) must never be read
// or rewritten as a database: the area is listed without records, its
// database counts as missing from the listing, and row 1 says why.
TEST_F(Listing, AnAreaDatabaseNameThatIsNoPlainFileNameIsRefused) {
  bbs.Conference("Other", 2).Area("Evil", "C:\\FILES\\EVIL\\", "..\\CONFIG.BBS").DiskOnly({.Name = "x.zip", .Size = 3});
  // The fixture must not write a database of its own here, since the name leads to CONFIG.BBS.
  bbs.Conferences[1].Areas[0].WriteDatabase = false;
  Start();
  const std::string config = ReadHostFile(Host("C:\\BBS\\CONFIG.BBS"));
  // An empty file would make the comparison at the end meaningless.
  ASSERT_FALSE(config.empty());
  ASSERT_TRUE(List("C:\\FILES\\EVIL\\"));
  ASSERT_NE(core->CurrentArea, nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "x.zip"})) << "no record of CONFIG.BBS was read";
  EXPECT_TRUE(DatabaseIncomplete(*core));
  EXPECT_EQ(Row1().substr(1, 36), "Database name refused: ..\\CONFIG.BBS");
  core->AreaDirty = 1;
  EXPECT_FALSE(WriteDatabase(*core));
  core->AreaDirty = 0;
  // The core is gone before the file is compared, so a write at its end would show as well.
  core.reset();
  EXPECT_EQ(ReadHostFile(Host("C:\\BBS\\CONFIG.BBS")), config);
}

// Separators, a drive, an empty name and the two dot names are refused, and so is A..DAT, though
// it has no separator.
TEST(AreaDatabaseName, OnlyAPlainFileNameIsValid) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"NEW.DAT", true},      {"..\\CONFIG.BBS", false},
               {"C:NEW.DAT", false},   {"SUB\\NEW.DAT", false},
               {"SUB/NEW.DAT", false}, {"..", false},
               {".", false},           {"", false},
               {"A..DAT", false}};
  for (const auto& c : cases) {
    FileArea area;
    area.Record.AreaDbName = c.name;
    EXPECT_EQ(AreaDatabaseNameValid(area), c.valid) << c.name;
  }
}

// Emptying a completely loaded listing is a real change: the write leaves a database with no
// records. This differs from a listing that never got its records, whose write is refused.
TEST_F(Listing, AnEmptyListingIsLegal) {
  Start();
  ASSERT_TRUE(List("C:\\FILES\\UP\\*.ZIP"));
  core->Entries.Clear();
  core->SelectIndex(0);
  core->AreaDirty = 1;
  core->DescriptionsDirty = 1;
  EXPECT_TRUE(FlushListing(*core));
  EXPECT_TRUE(bbs.ReadAreaDatabase(Uploads()).empty());
  SortList(core->Entries, LessByName);
  EXPECT_EQ(core->CurrentEntry(), nullptr);
}

// ---- the limit of the list ----------------------------------------------------

class ListingLimit : public ListingFixture {
 protected:
  // The records have distinct names and no files, so none can merge, and each takes a place in the
  // list. disk.zip is the one file that needs a place of its own.
  TestArea& Big(int records) {
    TestArea& area = bbs.Conference("Main", 1).Area("Big", "C:\\BIG\\", "BIG.DAT");
    for (int i = 0; i < records; ++i) {
      TestFile f;
      f.Name = "f" + std::to_string(i) + ".zip";
      area.RecordOnly(f);
    }
    area.DiskOnly({.Name = "disk.zip", .Size = 1});
    return area;
  }
};

// The records fill the list exactly, which leaves no place for ".", ".." and disk.zip. Only
// directory entries are lost, so the database may still be written.
TEST_F(ListingLimit, DirectoryEntriesBeyondTheLimitAreLeftOutAndSaid) {
  TestArea& area = Big(EntryListLimit);
  Start();
  ASSERT_TRUE(List("C:\\BIG\\"));
  EXPECT_EQ(core->Entries.Count(), EntryListLimit);
  EXPECT_EQ(core->ListingIncomplete, IncompleteDirectory);
  EXPECT_FALSE(DatabaseIncomplete(*core)) << "every record is there";
  EXPECT_EQ(Row1().substr(1, 20), "Incomplete listing! ");
  core->AreaDirty = 1;
  EXPECT_TRUE(FlushListing(*core));
  EXPECT_EQ(bbs.ReadAreaDatabase(area).size(), static_cast<std::size_t>(EntryListLimit));
}

// Without a record to match, the directory is read only until the list is
// full: the listing holds what fits and says that more was left out, also
// at one past the limit.
TEST_F(ListingLimit, WithoutRecordsWhatFitsIsListedAndTheRestSaid) {
  struct Case {
    int files;  // on disk besides "." and ".."
    bool incomplete;
  };
  // With "." and ".." the first case has exactly EntryListLimit entries, the second one more.
  const std::vector<Case> cases = {
      {EntryListLimit - 2, false},
      {EntryListLimit - 1, true},
      {EntryListLimit + 40, true},
  };
  TestArea& area = bbs.Conference("Main", 1).Area("Many", "C:\\MANY\\", "MANY.DAT");
  // Files stay from case to case and only the missing ones are added, so the cases must be in
  // rising order.
  int made = 0;
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    for (; made < c.files; ++made)
      WriteHostFile(Host("C:\\MANY\\") + "m" + std::to_string(100000 + made) + ".zip", "m");
    // Another directory is listed in between, so that each case starts from a listing of something
    // else.
    ASSERT_TRUE(List("C:\\"));
    ASSERT_TRUE(List("C:\\MANY\\"));
    ASSERT_EQ(core->CurrentArea->Record.AreaName.Str(), area.Name);
    EXPECT_EQ(core->Entries.Count(), std::min(c.files + 2, EntryListLimit));
    EXPECT_EQ(core->ListingIncomplete, c.incomplete ? IncompleteDirectory : 0);
  }
}

// The database seemed empty when the load looked (a node wrote its records
// just after): the directory is searched whole, so the file of a record
// that sorts past the list's limit is still found.
TEST_F(ListingLimit, RecordsWrittenSinceTheLookStillFindTheirFiles) {
  class EmptyDatabaseOps : public FileOps {
   public:
    explicit EmptyDatabaseOps(std::string db) : db_(std::move(db)) {}
    // Reports the database as missing once, then answers truthfully, so the open and the reading
    // that follow find its record.
    int Stat(const char* path, FileStatus& st) override {
      if (db_ == path && !lied_) {
        lied_ = true;
        errno = ENOENT;
        return -1;
      }
      return FileOps::Stat(path, st);
    }

   private:
    std::string db_;
    bool lied_ = false;
  };
  TestArea& area = bbs.Conference("Main", 1).Area("Many", "C:\\MANY\\", "MANY.DAT");
  area.Online({.Name = "zzz.zip", .Size = 3});
  Start();
  for (int i = 0; i < EntryListLimit; ++i)
    WriteHostFile(Host("C:\\MANY\\") + "m" + std::to_string(100000 + i) + ".zip", "m");
  ASSERT_TRUE(SetPath(*core, "C:\\MANY\\"));
  FindCurrentArea(*core);
  // Installed only after the path and the area are set, so that the one false answer is kept for
  // the load.
  EmptyDatabaseOps ops(bbs.AreaDbHostPath(area));
  SetFileOps(&ops);
  const bool loaded = LoadListing(*core);
  SetFileOps(nullptr);
  ASSERT_TRUE(loaded);
  ListEntry* record = Entry("zzz.zip");
  ASSERT_NE(record, nullptr);
  // A search that stopped at a full list would have met only the names in m and left this record
  // without its file.
  EXPECT_TRUE(record->Flags & OnDisk) << "its file lies past the first " << EntryListLimit << " entries";
  EXPECT_EQ(core->ListingIncomplete, IncompleteDirectory);
}

// Two records have no place in the list, so a write from it would drop them from the file.
// WriteDatabase refuses instead: the bytes stay as they were, the change stays pending, and the
// reason goes to LastWriteFailure and row 1.
TEST_F(ListingLimit, ADatabaseThatDoesNotFitIsNeverRewrittenFromTheListing) {
  TestArea& area = Big(EntryListLimit + 2);
  Start();
  std::string before = ReadHostFile(bbs.AreaDbHostPath(area));
  ASSERT_TRUE(List("C:\\BIG\\"));
  EXPECT_EQ(core->Entries.Count(), EntryListLimit);
  EXPECT_TRUE(DatabaseIncomplete(*core));
  EXPECT_EQ(Row1().substr(1, 20), "Incomplete listing! ");
  core->AreaDirty = 1;
  EXPECT_FALSE(WriteDatabase(*core));
  EXPECT_EQ(core->AreaDirty, 1);
  EXPECT_EQ(ReadHostFile(bbs.AreaDbHostPath(area)), before);
  EXPECT_NE(core->LastWriteFailure.find("BIG.DAT"), std::string::npos) << core->LastWriteFailure;
  EXPECT_EQ(Row1().substr(1, 13), "Not written: ");
}

}  // namespace
