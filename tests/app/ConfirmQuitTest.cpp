// Quitting with changes that cannot be written: what failed is shown and the
// sysop chooses; the exit image claims no write back that did not happen.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/ExitImage.h"
#include "fixtures/AppFixture.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/NoRenameOps.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/posix/FileOps.h"

namespace {

// The first `failing` writes fail for want of space; those after them go
// through, as when space has been freed.
class FullDisk : public FileOps {
 public:
  explicit FullDisk(int failing) : failing_(failing) {}
  std::int64_t Write(int fd, const void* buffer, std::size_t count) override {
    if (failing_ < 0 || failing_-- > 0) {
      errno = ENOSPC;
      return -1;
    }
    return FileOps::Write(fd, buffer, count);
  }

 private:
  int failing_;  // < 0: for ever
};

class ConfirmQuitTest : public AppFixture {
 protected:
  void TearDown() override {
    SetFileOps(nullptr);
    AppFixture::TearDown();
  }
  // A listing with a description changed and not yet written.
  void StartWithAChange() {
    MakeFiles({"a.txt"});
    Start();
    ListEntry* a = app->Entries.FirstThat([](const ListEntry& e) { return e.Name == "a.txt"; });
    ASSERT_NE(a, nullptr);
    a->Description = "new text";
    app->DescriptionsDirty = 1;
  }
  // How many presented frames show text anywhere (each once).
  int FramesShowing(const std::string& text) const {
    int count = 0;
    bool before = false;
    for (const ScreenFrame& frame : console.Frames()) {
      bool shows = false;
      for (int y = 1; y <= 25 && !shows; ++y) shows = frame.Row(y).find(text) != std::string::npos;
      if (shows && !before) ++count;
      before = shows;
    }
    return count;
  }
  // The video buffer's rows 1-18 against the exit image, the sentence that
  // says the areas are written back blanked or not.
  static bool ExitImageShown(bool sentence) {
    for (int y = 1; y <= ExitImageRows; ++y)
      for (int x = 1; x <= 80; ++x) {
        const std::uint8_t* cell = ExitImage + ((y - 1) * 80 + (x - 1)) * 2;
        const bool inSentence =
            y == WrittenBackRow && x >= WrittenBackColumn && x < WrittenBackColumn + WrittenBackLength;
        const std::uint8_t ch = inSentence && !sentence ? ' ' : cell[0];
        if (Video().CharAt(x, y) != ch || Video().AttrAt(x, y) != cell[1]) return false;
      }
    return true;
  }
  std::string DescriptIon() const { return ReadHostFile(dir / "DESCRIPT.ION"); }
};

TEST(ExitImageText, TheSentenceStandsWhereItIsBlanked) {
  std::string text;
  for (int x = WrittenBackColumn; x < WrittenBackColumn + WrittenBackLength; ++x)
    text += static_cast<char>(ExitImage[((WrittenBackRow - 1) * 80 + (x - 1)) * 2]);
  EXPECT_EQ(text, "Your file areas are written back.");
}

// No: the listing stays with its change; the next F10, once the disk has
// room, writes it and quits, and the image says the areas are written back.
TEST_F(ConfirmQuitTest, AFailedWriteIsShownAndNoKeepsTheListing) {
  StartWithAChange();
  FullDisk disk(1);
  SetFileOps(&disk);
  Keys({ExtendedKey(Scan::F10), CharKey(Char::Enter), ExtendedKey(Scan::F10)});
  app->Run();
  EXPECT_EQ(console.PendingEvents(), 0u) << "the second F10 ended the loop";
  EXPECT_EQ(FramesShowing("Not written:"), 1);
  EXPECT_EQ(FramesShowing("disk full"), 1);
  EXPECT_EQ(FramesShowing("Quit anyway, without these changes?"), 1);
  EXPECT_EQ(app->DescriptionsDirty, 0) << "written by the second F10";
  EXPECT_EQ(DescriptIon(), "a.txt new text\r\n");
  app.reset();
  EXPECT_TRUE(unwritten.empty());
  EXPECT_TRUE(ExitImageShown(true));
}

// Yes: the program ends as it always did after a failed write (the report for
// standard error), and the image does not claim the write back.
TEST_F(ConfirmQuitTest, YesQuitsWithoutTheChangesAndTheImageClaimsNothing) {
  StartWithAChange();
  FullDisk disk(-1);
  SetFileOps(&disk);
  Keys({ExtendedKey(Scan::F10), ExtendedKey(Scan::Left), CharKey(Char::Enter)});
  app->Run();
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_EQ(FramesShowing("Quit anyway, without these changes?"), 1);
  EXPECT_EQ(app->DescriptionsDirty, 1) << "not written";
  app.reset();
  EXPECT_NE(unwritten.find("disk full"), std::string::npos) << unwritten;
  EXPECT_TRUE(ExitImageShown(false)) << "the sentence blanked, the frame and everything else as drawn";
  EXPECT_FALSE(HostFileExists(dir / "DESCRIPT.ION"));
}

// Nothing pending, or everything written: no question, and every quit key
// works alike.
TEST_F(ConfirmQuitTest, AQuitThatWritesEverythingAsksNothing) {
  for (BiosKey quit : {ExtendedKey(Scan::F10), CharKey(Char::Escape), ExtendedKey(Scan::AltX)}) {
    StartWithAChange();
    Keys({quit});
    app->Run();
    EXPECT_EQ(app->DescriptionsDirty, 0);
    EXPECT_EQ(FramesShowing("Quit anyway"), 0);
    app.reset();
    EXPECT_TRUE(ExitImageShown(true));
    std::filesystem::remove(dir / "DESCRIPT.ION");
  }
}

// An area database the shut-down cannot write stands whole, and the report
// for the exit names it.
TEST_F(ConfirmQuitTest, ChangesThatCannotBeWrittenAtExitAreReported) {
  TempDir root;
  BbsInstallation bbs = BbsInstallation::Default(root.Path());
  bbs.Ini("[SYSTEM]").Ini("CONFIGBBS=" + bbs.BbsHomeDos());
  bbs.Write();
  bbs.InstallAsProgram();
  std::filesystem::create_directories(bbs.HostPath("C:\\FILES\\NEW\\"));
  WorkingDirectory area(bbs.HostPath("C:\\FILES\\NEW\\"));
  Start(false);
  const std::string database = bbs.HostPath(bbs.AreaDataDirDos()) + "NEW.DAT";
  const std::string before = ReadHostFile(database);
  app->Entries.At(0)->Record.Downloads = 99;
  app->AreaDirty = 1;
  NoRenameOps failing;
  SetFileOps(&failing);
  app.reset();
  SetFileOps(nullptr);
  EXPECT_NE(unwritten.find("NEW.DAT"), std::string::npos) << unwritten;
  EXPECT_EQ(ReadHostFile(database), before) << "the old database stands whole";
}

}  // namespace
