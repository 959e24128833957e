// Alt-F1: the drive and directory dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "platform/console/Keyboard.h"

namespace {

// Opens the dialog with scripted keys, types a path and checks the directory, mask and entries the
// list has afterwards. SetUp creates the files before Start, because the application reads the
// directory while it is constructed; the listing then has five entries, the two dot entries
// included. Expected paths are built from home, the DOS form of the temporary directory with a
// closing backslash, as the application's Directory has it.
class ChangeDirectoryTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::filesystem::create_directory(dir / "OTHER");
    WriteHostFile(dir / "OTHER/there.txt", "x");
    MakeFiles({"here.txt", "note.doc"});
    Start();
    ASSERT_TRUE(DosPathOf(dir.Path(), home));
    home += "\\";
  }
  // Opens the dialog, clears the field, types text and ends with the key.
  void Dialog(const std::string& text, BiosKey end) {
    console.PushExtended(Scan::AltF1);
    // Del removes what is at and after the cursor, and after Home it removes the rest, so the
    // field is emptied wherever the cursor starts, as long as it holds no more than 80 characters.
    for (int i = 0; i < 80; ++i) console.PushExtended(Scan::Del);
    console.PushExtended(Scan::Home);
    for (int i = 0; i < 80; ++i) console.PushExtended(Scan::Del);
    console.PushText(text);
    console.PushKey(end);
    console.PushExtended(Scan::F10);
    app->Run();
  }
  std::string home;
};

TEST_F(ChangeDirectoryTest, DialogShowsThePromptAndTheListedDirectory) {
  console.PushExtended(Scan::AltF1);
  console.PushChar(27);
  console.PushExtended(Scan::F10);
  app->Run();
  bool seen = false;
  // All conditions must hold in one frame. 0xDA and 0xD9 are the upper left and lower right
  // corners, so the box spans columns 10 to 70 and rows 13 to 16.
  for (const ScreenFrame& f : console.Frames())
    if (f.Row(14).substr(11, 27) == "Enter new drive and/or path" && f.Row(15).substr(11, home.size()) == home &&
        f.CharAt(10, 13) == 0xDA && f.CharAt(70, 16) == 0xD9)
      seen = true;
  EXPECT_TRUE(seen);
  // Escape closes it; the list panel is repainted over the dialog.
  EXPECT_EQ(Video().CharAt(10, 13), static_cast<std::uint8_t>(app->Entries.At(2)->Line[9]));
  EXPECT_EQ(app->Directory.Str(), home);
}

TEST_F(ChangeDirectoryTest, EscapeChangesNothing) {
  std::string mask = app->PathMask.Str();
  // The typed directory exists, so only the Escape can be why nothing changes.
  Dialog(home + "OTHER", CharKey(27));
  EXPECT_EQ(app->PathMask.Str(), mask);
  EXPECT_EQ(app->Directory.Str(), home);
}

TEST_F(ChangeDirectoryTest, TheListedDirectoryWithAnotherMaskDoesNotReload) {
  ListEntry* first = app->Entries.At(0);
  Dialog(home + "*.DOC", CharKey(13));
  EXPECT_EQ(app->PathMask.Str(), home + "*.DOC");
  EXPECT_EQ(app->Directory.Str(), home);
  EXPECT_EQ(app->Entries.At(0), first) << "the entries stay those of the old load";
  // The mask matches note.doc alone among the files, yet all five entries remain.
  EXPECT_EQ(app->Entries.Count(), 5);
}

TEST_F(ChangeDirectoryTest, AnotherDirectoryIsLoaded) {
  // Typed in lower case; the directory must come back spelled as it is on disk, with the closing
  // backslash and the mask *.* added.
  Dialog(home + "other", CharKey(13));
  EXPECT_EQ(app->Directory.Str(), home + "OTHER\\");
  EXPECT_EQ(app->PathMask.Str(), home + "OTHER\\*.*");
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "there.txt"}));
}

TEST_F(ChangeDirectoryTest, APathThatDoesNotExistChangesNothing) {
  Dialog(home + "MISSING\\", CharKey(13));
  EXPECT_EQ(app->Directory.Str(), home);
  EXPECT_EQ(app->Entries.Count(), 5);
}

TEST_F(ChangeDirectoryTest, ADriveLetterAloneListsTheCurrentDirectoryOfThatDrive) {
  // Two characters, the letter and its colon. The process still stands in the temporary directory,
  // so that is the drive's current one.
  std::string drive = home.substr(0, 2);
  Dialog(drive, CharKey(13));
  EXPECT_EQ(app->Directory.Str(), home);
}

}  // namespace

namespace {

// Typing a file area's directory lists that area, as if it had been picked.
TEST(ChangeDirectoryToArea, TheHeaderShowsTheAreaAfterTheLoad) {
  TempDir root;
  WorkingDirectory cwd(root.Path());
  ScriptedConsole console;
  SetConsole(&console);
  BbsInstallation bbs = BbsInstallation::Default(root.Path());
  bbs.HostFile("C:\\PLAIN\\loose.txt", "x");
  bbs.Write();
  bbs.InstallAsProgram();
  {
    // The inner scope destroys the application before the working directory is restored and the
    // console is taken away below.
    WorkingDirectory plain(bbs.HostPath("C:\\PLAIN\\"));
    console.PushChar(27);  // the start directory is no area: close the picker
    ListerApp app;
    ASSERT_FALSE(app.Start());
    ASSERT_EQ(app.CurrentArea, nullptr);
    console.PushExtended(Scan::AltF1);
    console.PushExtended(Scan::End);
    // Twelve backspaces cover even C:\PLAIN\*.*, which is 12 characters long.
    for (int i = 0; i < 12; ++i) console.PushChar(8);
    console.PushText("C:\\FILES\\OLD");
    console.PushChar(13);
    console.PushExtended(Scan::F10);
    app.Run();
    ASSERT_NE(app.CurrentArea, nullptr);
    EXPECT_EQ(app.CurrentArea->Record.AreaName.Str(), "Old Files");
    EXPECT_EQ(VideoRow(1).substr(1, 27), "Main Conference | Old Files");
    bool record = false;
    app.Entries.ForEach([&](const ListEntry& e) { record = record || (e.Flags & InDatabase); });
    EXPECT_TRUE(record) << "the area's database is loaded";
  }
  // The console is a local object, so the global pointer to it must be cleared before it goes.
  SetConsole(nullptr);
  ResetDriveTable();
}

}  // namespace
