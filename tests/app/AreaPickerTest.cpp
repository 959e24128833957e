// The conference and area picker on an installation made by the fixture
// builder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <cerrno>

#include "bbs/AreaPicker.h"
#include "core/SettingsRecord.h"
#include "filelist/Listing.h"
#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "platform/console/Keyboard.h"

namespace {

// Drives the picker with scripted keys and checks the frames it presented, the area that became
// current and the directory listed. Keys are queued before the code that reads them runs: ahead of
// RunUntilQuit for a picker opened from the list, ahead of StartIn for one that opens during
// startup. The picker is closed again when the checks run, so its contents are looked for with
// Shown among all recorded frames, while Header reads the last one.
class AreaPickerTest : public AppFixture {
 protected:
  // Writes the installation and starts the program in the DOS directory.
  void StartIn(BbsInstallation& installation, const std::string& dosDir, bool closePicker = false,
               const std::function<void()>& beforeStart = {}) {
    installation.Ini("[SYSTEM]").Ini("CONFIGBBS=" + installation.BbsHomeDos());
    installation.Write();
    // Runs when the tree is on disk but the application does not exist yet, so a test can change
    // what Write produced, such as removing a directory or adding a line to the settings.
    if (beforeStart) beforeStart();
    installation.InstallAsProgram();
    std::filesystem::create_directories(installation.HostPath(dosDir));
    ASSERT_EQ(chdir(installation.HostPath(dosDir).c_str()), 0);
    Start(closePicker);
  }
  // F10 also closes the picker. The test's own keys must therefore have closed it already, or this
  // key would be spent on the picker and Run would have none left to end on.
  void RunUntilQuit() {
    console.PushExtended(Scan::F10);
    app->Run();
  }
  // Columns 2 to 48: the string counts from 0, the screen from 1.
  std::string Header() const { return console.Last().Row(1).substr(1, 47); }

  TempDir root;
  BbsInstallation bbs = BbsInstallation::Default(root.Path());
};

TEST_F(AreaPickerTest, StartingInAnAreaListsItAndThePickerShowsItSelected) {
  StartIn(bbs, "C:\\FILES\\EMPTY\\");
  ASSERT_NE(app->CurrentArea, nullptr);
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "Empty Area");
  Keys({ExtendedKey(Scan::F2), CharKey(27)});
  RunUntilQuit();
  // The lists start on row 5, conferences at column 11 and areas at column 41, so the second entry
  // of either is on row 6.
  EXPECT_TRUE(Shown(11, 6, "Games", Settings.SelectBarColor)) << "conference 2 selected on the left";
  EXPECT_TRUE(Shown(41, 5, "DOS Games", Settings.SelectColor));
  EXPECT_TRUE(Shown(41, 6, "Empty Area", Settings.SelectBarColor)) << "its second area selected";
  EXPECT_TRUE(Shown(11, 20, "C:\\FILES\\EMPTY\\   ", 0x0F)) << "the area's directory on row 20";
  EXPECT_EQ(Header().substr(0, 18), "Games | Empty Area");
}

// The picker F6 chooses its target with: the keys go where the one bar is,
// the other list's choice is marked, and the listed area is refused.
TEST_F(AreaPickerTest, TheTargetPickerShowsTheFocusAndRefusesTheListedArea) {
  StartIn(bbs, "C:\\FILES\\EMPTY\\");
  // Frames up to here come from the start. Searching from this index keeps them from satisfying a
  // check meant for the target picker.
  const std::size_t first = console.Frames().size();
  // Tab moves to the area list, where the bar is on the listed Empty Area. The first Enter is
  // refused and leaves the picker open, so Up and the second Enter can choose DOS Games.
  Keys({CharKey(9), CharKey(13), ExtendedKey(Scan::Up), CharKey(13)});
  Conference* conference = nullptr;
  FileArea* area = nullptr;
  ASSERT_TRUE(ChooseArea(*app, "Move to", conference, area));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->Record.AreaName.Str(), "DOS Games") << "Enter on the listed area chose nothing";
  EXPECT_TRUE(Shown(36, 4, " Move to ", Settings.FrameColor, first));
  EXPECT_TRUE(Shown(12, 5, "Conference", Settings.SelectBarColor, first)) << "the focus starts on the left";
  EXPECT_TRUE(Shown(12, 7, "Games", Settings.SelectBarColor, first));
  // The mark is a literal of its own because a hex escape takes every hex digit that follows:
  // written together, the E of Empty would become part of the number.
  EXPECT_TRUE(Shown(41, 7,
                    "\x10"
                    "Empty Area",
                    Settings.SelectColor, first))
      << "the area list's choice, marked";
  EXPECT_TRUE(Shown(62, 7, "(listed)", -1, first));
  EXPECT_TRUE(Shown(42, 5, "File area", Settings.SelectBarColor, first)) << "Tab moved the focus";
  EXPECT_TRUE(Shown(11, 7,
                    "\x10"
                    "Games",
                    Settings.SelectColor, first))
      << "the conference's choice, marked";
  EXPECT_TRUE(Shown(11, 20, "The entries are listed from this area: choose another", 0x0F, first));
}

TEST_F(AreaPickerTest, EachConferenceComesBackWithTheAreaItWasLeftOn) {
  StartIn(bbs, "C:\\FILES\\EMPTY\\");
  // Up: conference 1 (never visited: its first area), Down: back to 2.
  Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::Up), ExtendedKey(Scan::F10)});
  RunUntilQuit();
  EXPECT_TRUE(Shown(41, 5, "New Uploads", Settings.SelectBarColor));
  // Both indexes count from 0: conference 1 is Games, and area 1 in it is Empty Area.
  EXPECT_EQ(app->Conferences.At(1)->LastAreaIndex, 1) << "kept after the picker closed with F10";

  // Up and Down leave Games and return to it within one opening, so Enter takes the area the
  // conference remembered and not its first one.
  Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::Up), ExtendedKey(Scan::Down), CharKey(13)});
  RunUntilQuit();
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "Empty Area");
}

TEST_F(AreaPickerTest, EnterOnTheCurrentAreaDoesNotReload) {
  StartIn(bbs, "C:\\FILES\\NEW\\");
  // A reload would build new entries, so finding the same object in first place afterwards shows
  // that the list was left alone.
  ListEntry* first = app->Entries.At(0);
  Keys({ExtendedKey(Scan::AltC), CharKey(13)});
  RunUntilQuit();
  EXPECT_EQ(app->Entries.At(0), first);
}

TEST_F(AreaPickerTest, ChoosingAnAreaListsItsDirectory) {
  StartIn(bbs, "C:\\FILES\\NEW\\");
  // Down selects Games, Right moves to its area list, and the second Down goes from DOS Games to
  // Empty Area.
  Keys(
      {ExtendedKey(Scan::F2), ExtendedKey(Scan::Down), ExtendedKey(Scan::Right), ExtendedKey(Scan::Down), CharKey(13)});
  RunUntilQuit();
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "Empty Area");
  EXPECT_EQ(app->Directory.Str(), "C:\\FILES\\EMPTY\\");
  EXPECT_EQ(Header().substr(0, 18), "Games | Empty Area");
}

TEST_F(AreaPickerTest, F10AndEscapeCloseWithoutAChoice) {
  StartIn(bbs, "C:\\FILES\\NEW\\");
  for (BiosKey close : {ExtendedKey(Scan::F10), CharKey(27)}) {
    // Down moves to another conference first, so there is a changed selection for the closing key
    // to discard.
    Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::Down), close});
    RunUntilQuit();
    EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "New Uploads");
    EXPECT_EQ(app->Directory.Str(), "C:\\FILES\\NEW\\");
  }
}

TEST_F(AreaPickerTest, AConferenceWithoutAreasShowsAnEmptyListAndEnterDoesNothing) {
  StartIn(bbs, "C:\\FILES\\NEW\\");
  // Enter must leave the picker open here; the Escape after it is the key that closes it.
  Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::End), CharKey(13), CharKey(27)});
  RunUntilQuit();
  EXPECT_TRUE(Shown(11, 7, "Without Areas", Settings.SelectBarColor));
  // Blanks alone would also match an unpainted screen. The attribute shows that the 29 columns of
  // the area list were drawn, and drawn empty.
  EXPECT_TRUE(Shown(41, 5, std::string(29, ' '), Settings.SelectColor));
  EXPECT_TRUE(Shown(11, 20, std::string(59, ' '), 0x0F)) << "a blank path line";
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "New Uploads");
}

TEST_F(AreaPickerTest, AnAreaWhoseDirectoryCannotBeListedDoesNotBecomeCurrent) {
  bbs.Conference("Broken", 7).Area("Nowhere", "C:\\NO\\SUCH\\", "NOWHERE.DAT");
  // The area stays in the configuration while its directory is gone by the time the program
  // starts, so only the attempt to list it can fail.
  StartIn(bbs, "C:\\FILES\\NEW\\", false, [&] { std::filesystem::remove_all(bbs.HostPath("C:\\NO\\")); });
  Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::End), CharKey(13), CharKey(' ')});
  RunUntilQuit();
  EXPECT_TRUE(Shown(11, 20, "Cannot list C:\\NO\\SUCH\\"));
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "New Uploads");
  EXPECT_EQ(app->Directory.Str(), "C:\\FILES\\NEW\\");
}

TEST_F(AreaPickerTest, AnAreaWhoseDatabaseNameIsRefusedSaysSoAndListsWithoutIt) {
  // The name points out of its directory, so the fixture is told not to write a database under it.
  bbs.Conference("Broken", 7).Area("Evil", "C:\\FILES\\EVIL\\", "..\\CONFIG.BBS").WriteDatabase = false;
  StartIn(bbs, "C:\\FILES\\NEW\\");
  Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::End), CharKey(13)});
  RunUntilQuit();
  EXPECT_TRUE(Shown(11, 20, "C:\\FILES\\EVIL\\  (database name refused)"));
  EXPECT_TRUE(Shown(2, 1, "Database name refused: ..\\CONFIG.BBS"));
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "Evil");
  EXPECT_TRUE(DatabaseIncomplete(*app));
}

// The directory alone does not decide whether to reload: the records belong to the area, and those
// of New Uploads must not stay on the entries of Same Place.
TEST_F(AreaPickerTest, AnotherAreaSharingTheListedDirectoryReloadsTheListing) {
  bbs.Conference("Mirror", 8).Area("Same Place", "C:\\FILES\\NEW\\", "MIRROR.DAT");
  StartIn(bbs, "C:\\FILES\\NEW\\");
  // Both areas match the start directory, and the one in the earlier conference is taken.
  ASSERT_EQ(app->CurrentArea->Record.AreaName.Str(), "New Uploads");
  Keys({ExtendedKey(Scan::F2), ExtendedKey(Scan::End), CharKey(13)});
  RunUntilQuit();
  ASSERT_EQ(app->CurrentArea->Record.AreaName.Str(), "Same Place");
  // Its database does not exist: no entry carries a record of New Uploads.
  app->Entries.ForEach([](const ListEntry& e) { EXPECT_FALSE(e.Flags & InDatabase) << e.Name.Str(); });
}

TEST_F(AreaPickerTest, StartingOutsideTheAreasOpensThePickerAndEscapeListsTheDirectory) {
  bbs.HostFile("C:\\ELSEWHERE\\loose.txt", "x");
  // Passing true queues the Escape that closes the picker, which opens while the application is
  // being constructed.
  StartIn(bbs, "C:\\ELSEWHERE\\", true);
  EXPECT_EQ(app->CurrentArea, nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "loose.txt"}));
  EXPECT_TRUE(Shown(11, 5, "Main Conference", Settings.SelectBarColor)) << "the first conference";
  EXPECT_TRUE(Shown(41, 5, "New Uploads", Settings.SelectBarColor)) << "and its first area";
  // Without a current area the header shows the directory in place of the conference and area
  // names.
  EXPECT_EQ(Header().substr(0, 13), "C:\\ELSEWHERE\\");
}

TEST_F(AreaPickerTest, StartingOutsideTheAreasAndChoosingOneListsIt) {
  bbs.HostFile("C:\\ELSEWHERE\\loose.txt", "x");
  // Queued before StartIn because the picker reads them during startup. Right enters the area list
  // and Down moves from New Uploads to Old Files.
  Keys({ExtendedKey(Scan::Right), ExtendedKey(Scan::Down), CharKey(13)});
  StartIn(bbs, "C:\\ELSEWHERE\\");
  ASSERT_NE(app->CurrentArea, nullptr);
  EXPECT_EQ(app->CurrentArea->Record.AreaName.Str(), "Old Files");
  EXPECT_EQ(app->Directory.Str(), "C:\\FILES\\OLD\\");
}

TEST_F(AreaPickerTest, NothingToPickSaysSoAndWhereConfigBbsWasExpected) {
  TempDir empty;
  BbsInstallation none(empty.Path());
  none.NoConfigBbs().NoConfF();
  console.PushChar(' ');  // any key closes the window
  StartIn(none, "C:\\");
  EXPECT_TRUE(Shown(12, 5, "No selections avaiable ...", 0x0F));
  EXPECT_TRUE(Shown(12, 7, "Config file not found \"" + Settings.BbsHome.Str() + "CONFIG.BBS\"", 0x0F));
  EXPECT_TRUE(Shown(12, 8, "Run Oblivion/2 to create one", 0x0F));
  EXPECT_EQ(app->CurrentArea, nullptr);
}

TEST_F(AreaPickerTest, ALongConfigBbsPathStaysInsideTheFrame) {
  TempDir empty;
  BbsInstallation none(empty.Path());
  none.NoConfigBbs().NoConfF();
  // With CONFIG.BBS the path has 74 characters. The text runs from column 12 to 69, which is 58
  // columns; the words and the two quotes take 24, so 34 are left for the path, three of them
  // dots.
  const std::string deep = "C:\\A_DIRECTORY_WITH_A_RATHER_LONG_NAME\\AND_ANOTHER_ONE_BELOW_IT\\";
  console.PushChar(' ');
  // The last CONFIGBBS line wins: one after the line the fixture writes.
  StartIn(none, "C:\\", false, [&] {
    const std::string ini = none.IniHostPath();
    WriteHostFile(ini, ReadHostFile(ini) + "CONFIGBBS=" + deep + "\r\n");
  });
  // The loop keeps the last frame with the message. Null means the window never appeared, and the
  // test stops before using it.
  const ScreenFrame* frame = nullptr;
  for (const ScreenFrame& f : console.Frames())
    if (f.Row(7).substr(11, 22) == "Config file not found ") frame = &f;
  ASSERT_NE(frame, nullptr);
  const std::string row = frame->Row(7);
  EXPECT_EQ(row.substr(11, 26), "Config file not found \"...");
  EXPECT_EQ(row.substr(69 - 11, 11), "CONFIG.BBS\"") << "it ends on column 69: " << row;
  // 0xB3 is the vertical line of the DOS character set.
  EXPECT_EQ(frame->CharAt(70, 7), 0xB3) << "the frame's right side is untouched";
}

}  // namespace
