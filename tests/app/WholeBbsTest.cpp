// The commands that see the whole BBS at once, run through their rows on
// the scripted console: F5 and F6 ask before they make a second copy of a
// name another area holds, F9 finds files in every conference and goes to
// one, Alt-R shows the area report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "bbs/DuplicateCheck.h"
#include "bbs/FindFiles.h"
#include "external/ChildRunner.h"
#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "platform/console/Keyboard.h"

namespace {

// Ends in a backslash because the F6 test appends a file name straight to its host path.
constexpr const char* Up = "C:\\FILES\\UP\\";
const PackedTime December93 = PackDosTime(1993, 12, 10, 8, 0);

// Builds a BBS of two conferences and three areas in which dup.zip lies on disk in Uploads without
// a record while Archive holds a record of that name, so adding or moving it raises the question.
// No other area has fresh.zip, which makes it the control. A test that changes bbs must do so
// before StartInUploads, which writes the installation out.
class WholeBbsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    unsetenv("COMSPEC");
    StartChildRunner();
    bbs.Sysop("ANNA SYSOP");
    bbs.DefaultMaintainScript().Ini("[ADD]").Ini("MAINTAIN=");
    bbs.Conference("Main", 1)
        .Area("Uploads", Up, "UP.DAT")
        .Online({.Name = "old.zip", .Size = 5, .Uploader = "BOB"})
        .DiskOnly({.Name = "dup.zip", .Size = 20})
        .DiskOnly({.Name = "fresh.zip", .Size = 30});
    bbs.Conferences[0]
        .Area("Games", "C:\\FILES\\GAMES\\", "GAMES.DAT")
        .Online({.Name = "doom.zip", .Size = 40})
        .DiskOnly({.Name = "quake.zip", .Size = 50})
        .Describe("quake.zip", "The sound BLASTER needed");
    bbs.Conference("Other", 2)
        .Area("Archive", "C:\\FILES\\ARC\\", "ARC.DAT")
        .Online({.Name = "dup.zip", .Size = 60, .Time = December93})
        .Online({.Name = "doomsday.zip", .Size = 70, .Desc = {"Doomsday clock", "for sound blaster cards"}});
    // Replaces the 60 given above in the record, so the question has a seven-digit size to show
    // with its separators.
    bbs.Conferences[1].Areas[0].Records[0].FileSize = 2345678;
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    StartChildRunner();
    AppFixture::TearDown();
  }
  // Write has to come before Start so that the app finds the installation on disk. The ASSERT
  // macros leave only this helper when they fail, not the test that called it.
  void StartInUploads() {
    bbs.Write();
    bbs.InstallAsProgram();
    // The app is started from the upload directory, and the tests rely on Uploads being the area
    // it opens.
    ASSERT_EQ(chdir(bbs.HostPath(Up).c_str()), 0);
    Start(false);
    ASSERT_NE(app->CurrentArea, nullptr);
  }
  // Looks the name up afresh on each call, so a check made after a command reads the entry the
  // list holds by then. Callers dereference the result at once, so the name must be in the open
  // area.
  ListEntry* Entry(const std::string& name) {
    return app->Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
  }
  void TagBoth() {
    app->Tag(*Entry("dup.zip"));
    app->Tag(*Entry("fresh.zip"));
  }
  // Searches all recorded frames, so a box that has since closed still counts. The text must stand
  // within one row: a message wrapped over two rows is not found.
  bool AnyFrameShows(const std::string& text) const {
    for (const ScreenFrame& frame : console.Frames())
      for (int y = 1; y <= 25; ++y)
        if (frame.Row(y).find(text) != std::string::npos) return true;
    return false;
  }
  // The key's row as the main loop runs it.
  void RunRow(std::uint8_t scan) {
    // Keys without a character are looked up as 0 plus the scan code, Enter the other way round as
    // its character plus 0. The result is dereferenced unchecked, so the key needs a row in the
    // table.
    const Command& row = *FindCommand(0, scan);
    row.Run(*app, row);
  }
  void Type(const std::string& text) {
    // The cast keeps a character above 127 from turning into a negative number where char is
    // signed.
    for (char c : text) console.PushChar(static_cast<std::uint8_t>(c));
  }

  // Must stay declared before bbs: members are built in declaration order and bbs takes its path
  // from here. Destruction runs in reverse, so the directory outlives bbs.
  TempDir root;
  BbsInstallation bbs{root.Path()};
};

TEST_F(WholeBbsTest, TheQuestionNamesEachAreaWithSizeAndDate) {
  StartInUploads();
  // Fills the index from the conferences before the lookup below asks it for the areas that hold
  // the name.
  app->Index.Renew(app->Conferences);
  // The lookup uses the upper-case name, while the text repeats the name as passed in the first
  // argument. Of the record's time, 1993-12-10 8:00, just the date appears.
  EXPECT_EQ(DuplicateQuestion("dup.zip", app->Index.Lookup("DUP.ZIP"), "Add"),
            "Duplicate: dup.zip is in Archive (2,345,678 bytes, 10-Dec-93). Add it anyway?");
}

// A tagged F5 over a duplicate and a name no other area holds.
struct DuplicateAnswer {
  // Becomes part of the test's name, so it may hold only letters and digits.
  const char* Name;
  std::vector<BiosKey> Keys;  // at the question for dup.zip
  bool DupAdded;
  bool FreshAdded;
};

// Runs the same two tagged files once for each answer, so the cases differ only in the keys pushed
// and in which files end up with a record.
class TaggedAddTest : public WholeBbsTest, public ::testing::WithParamInterface<DuplicateAnswer> {};

TEST_P(TaggedAddTest, TheAnswerDecidesForTheDuplicateOnly) {
  StartInUploads();
  TagBoth();
  for (BiosKey key : GetParam().Keys) console.PushKey(key);
  console.PushChar(Char::Escape);  // closes the run's summary
  RunRow(Scan::F5);
  EXPECT_TRUE(AnyFrameShows("Duplicate: dup.zip is in Archive"));
  // The skipped line is expected only where the run went on after a No. With Yes nothing is
  // skipped, and Escape ends the run before fresh.zip.
  if (!GetParam().DupAdded && GetParam().FreshAdded) {
    EXPECT_TRUE(AnyFrameShows("dup.zip: held by another area, skipped")) << "the summary names the skipped one";
  }
  // The mask yields a flag value rather than a bool, hence the comparison with 0 before it is
  // matched against the expected answer.
  EXPECT_EQ((Entry("dup.zip")->Flags & InDatabase) != 0, GetParam().DupAdded);
  EXPECT_EQ((Entry("fresh.zip")->Flags & InDatabase) != 0, GetParam().FreshAdded);
}

// Enter alone must mean No, so Yes takes a Left first. In the Escape case fresh.zip stays out too,
// although nobody asked about it.
INSTANTIATE_TEST_SUITE_P(
    Answers, TaggedAddTest,
    ::testing::Values(DuplicateAnswer{"EnterIsNoAndTheRunGoesOn", {CharKey(Char::Enter)}, false, true},
                      DuplicateAnswer{"YesAddsIt", {ExtendedKey(Scan::Left), CharKey(Char::Enter)}, true, true},
                      DuplicateAnswer{"EscapeStopsTheRun", {CharKey(Char::Escape)}, false, false}),
    [](const auto& answer) { return std::string(answer.param.Name); });

TEST_F(WholeBbsTest, EnterAddsAfterTheSameQuestion) {
  StartInUploads();
  // Nothing is tagged here, so the command works on the selected entry.
  app->SelectIndex(app->Entries.IndexOf(Entry("dup.zip")));
  console.PushChar(Char::Enter);  // No
  const Command& row = *FindCommand(Char::Enter, 0);
  row.Run(*app, row);
  EXPECT_TRUE(AnyFrameShows("Add it anyway?"));
  EXPECT_FALSE(Entry("dup.zip")->Flags & InDatabase);
}

TEST_F(WholeBbsTest, WithDupeCheckOffNothingIsAsked) {
  // Set before StartInUploads, since the setting has to be in the files the app reads when it
  // starts.
  bbs.Ini("DUPECHECK=no");
  StartInUploads();
  TagBoth();
  // Only the key that closes the run's summary: a question would take it
  // and the summary would then wait for a key the test never pushed.
  console.PushChar(Char::Escape);
  RunRow(Scan::F5);
  EXPECT_TRUE(AnyFrameShows("Added 2 of 2"));
  EXPECT_TRUE(Entry("dup.zip")->Flags & InDatabase);
  EXPECT_TRUE(Entry("fresh.zip")->Flags & InDatabase);
}

TEST_F(WholeBbsTest, F6AsksBeforeMovingANameAnotherAreaHolds) {
  StartInUploads();
  app->SelectIndex(app->Entries.IndexOf(Entry("dup.zip")));
  // The picker: to the area list, Games, chosen; then No at the question.
  for (BiosKey key : {CharKey(Char::Tab), ExtendedKey(Scan::Down), CharKey(Char::Enter), CharKey(Char::Enter)})
    console.PushKey(key);
  RunRow(Scan::F6);
  EXPECT_TRUE(AnyFrameShows("Move it anyway?"));
  // Both ends are checked: the file must remain in Uploads and no copy may appear in Games.
  EXPECT_TRUE(HostFileExists(bbs.HostPath(Up) + "dup.zip")) << "not moved";
  EXPECT_FALSE(HostFileExists(bbs.HostPath("C:\\FILES\\GAMES\\") + "dup.zip"));
}

// A plain pattern matches file names, and a leading slash searches the descriptions instead. Both
// ignore case, and hits come in the order of the conferences, though the app stands in Uploads,
// which has none.
TEST_F(WholeBbsTest, FindsNamesAndWordsAcrossConferences) {
  StartInUploads();
  std::vector<std::string> names;
  for (const FoundFile& found : FindInAreas(*app, app->Index, "DOOM*.ZIP"))
    names.push_back(found.Area->Record.AreaName.Str() + ":" + found.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Games:doom.zip", "Archive:doomsday.zip"}));

  names.clear();
  // In doomsday.zip the words stand in the second description line, yet FirstLine still gives the
  // first, "Doomsday clock".
  for (const FoundFile& found : FindInAreas(*app, app->Index, "/sound Blaster"))
    names.push_back(found.Area->Record.AreaName.Str() + ":" + found.Name + ":" + found.FirstLine);
  EXPECT_EQ(names, (std::vector<std::string>{"Games:quake.zip:The sound BLASTER needed",
                                             "Archive:doomsday.zip:Doomsday clock"}))
      << "a DESCRIPT.ION line and a record's second line";
}

TEST_F(WholeBbsTest, F9GoesToTheOtherConferenceAfterWritingTheListingBack) {
  StartInUploads();
  // Changes only the entry in memory; the database on disk still says BOB. AreaDirty marks the
  // listing as needing to be written.
  Entry("old.zip")->Record.Uploader = "CAROL";
  app->AreaDirty = true;

  // The whole script is queued before Run, which takes the keys itself. The pattern finds doom.zip
  // in Games and then doomsday.zip in Archive, so one Down moves to the second, Enter goes there
  // and F10 ends the loop.
  console.PushExtended(Scan::F9);
  Type("doom*");
  console.PushChar(Char::Enter);
  console.PushExtended(Scan::Down);
  console.PushChar(Char::Enter);
  console.PushExtended(Scan::F10);
  app->Run();

  EXPECT_TRUE(AnyFrameShows("Found: 2"));
  ASSERT_NE(app->CurrentConference, nullptr);
  EXPECT_EQ(app->CurrentConference->Record.ConfName.Str(), "Other");
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "Archive");
  ASSERT_NE(app->CurrentEntry(), nullptr);
  EXPECT_EQ(app->CurrentEntry()->Name.Str(), "doomsday.zip");
  // Reads the database back from disk, so the new uploader counts only if it was really written.
  // One record is right: dup.zip and fresh.zip have none in Uploads.
  const std::vector<AreaFileRecord> uploads = bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]);
  ASSERT_EQ(uploads.size(), 1U);
  EXPECT_EQ(uploads[0].Uploader.Str(), "CAROL") << "written back before the jump";
}

TEST_F(WholeBbsTest, AltRShowsTheReportOfEveryArea) {
  StartInUploads();
  console.PushExtended(Scan::AltR);
  console.PushChar(Char::Escape);
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_TRUE(AnyFrameShows("Area report"));
  // The two names lie in different areas, Uploads and Games, so a report on the current area alone
  // would fail.
  EXPECT_TRUE(AnyFrameShows("file without a record: dup.zip"));
  EXPECT_TRUE(AnyFrameShows("file without a record: quake.zip"));
}

}  // namespace
