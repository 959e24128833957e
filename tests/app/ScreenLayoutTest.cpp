// The main screen: list panel rows and colours, the record panel, the key
// bar label sets, the status line fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/ScreenLayout.h"
#include "core/SettingsRecord.h"
#include "filelist/Listing.h"
#include "fixtures/AppFixture.h"
#include "platform/console/Keyboard.h"
#include "platform/console/Video.h"

namespace {

// Each fixture test starts the program on a temporary directory, puts the application object into
// a chosen state, has it draw and then reads the screen memory back. Files must exist before
// Start, since the listing is taken there; entries and records are changed in memory afterwards
// and show after the next draw. Text is checked through VideoRow, a string that counts from 0, and
// colours through AttrAt, which counts columns from 1, so column 65 is index 64. Tests that call
// Run queue their keys first and end them with F10, which leaves the loop.
class ScreenLayoutTest : public AppFixture {};

TEST_F(ScreenLayoutTest, TwentyEntriesWithTheLastHighlightedShowEntriesSixToTwenty) {
  std::vector<std::string> files;
  // Eighteen names, fa.txt to fr.txt; the fixed letter range keeps them in name order, so fr.txt
  // is the last entry.
  for (int i = 0; i < 18; ++i) files.push_back("f" + std::string(1, static_cast<char>('a' + i)) + ".txt");
  MakeFiles(files);  // with "." and "..": 20 entries
  Start();
  ASSERT_EQ(app->Entries.Count(), 20);
  app->SelectIndex(19);
  app->RepaintNow();
  // The list fills rows 11 to 25, 15 rows; with index 19 on the bottom row the top one is 19 - 14
  // = 5.
  EXPECT_EQ(app->TopIndex(), 5);
  // The name starts in column 2, as column 1 is kept for the tag mark, and is padded to 12
  // characters.
  EXPECT_EQ(VideoRow(11).substr(1, 12),
            app->Entries.At(5)->Name.Str() + std::string(12 - app->Entries.At(5)->Name.Size(), ' '));
  EXPECT_EQ(VideoRow(25).substr(1, 6), "fr.txt");
  // The highlighted row takes the bar colour of its kind of entry, while the row above keeps the
  // plain colour of the same kind.
  EXPECT_EQ(Video().AttrAt(1, 25), Settings.NotOnlineBarColor);
  EXPECT_EQ(Video().AttrAt(1, 24), Settings.NotOnlineColor);
  EXPECT_EQ(Video().CursorY, 25);
}

TEST_F(ScreenLayoutTest, ThreeEntriesLeaveBlankRowsOnTheFixedAttribute) {
  MakeFiles({"only.txt"});
  Start();
  ASSERT_EQ(app->Entries.Count(), 3);
  app->RepaintNow();
  EXPECT_EQ(Video().AttrAt(1, 11), Settings.DirectoryColor);
  // Entries ".", ".." and only.txt take rows 11 to 13, so the blank part starts at 14.
  for (int y = 14; y <= 25; ++y) {
    EXPECT_EQ(VideoRow(y), std::string(80, ' ')) << y;
    // The attribute is a literal here and not a Settings field: rows past the end of the list do
    // not follow the configured colours.
    EXPECT_EQ(Video().AttrAt(40, y), 0x07) << y;
  }
}

TEST_F(ScreenLayoutTest, RecordPanelShowsARecordAndBlanksOnlyTheValueCellsWithoutOne) {
  MakeFiles({"a.txt", "b.txt"});
  Start();
  // Index 2 is a.txt, after "." and ".."; b.txt at index 3 stays without a record for the second
  // half of the test.
  ListEntry& withRecord = *app->Entries.At(2);
  withRecord.Flags |= InDatabase;
  withRecord.Record.Uploader = "Some Body";
  withRecord.Record.Password = "secret";
  withRecord.Record.Points = -12;
  withRecord.Record.Downloads = 7;
  withRecord.Record.FreeFile = 1;
  // The panel's label "4:" stands on row 5, so the eighth line, index 7, belongs on row 9.
  withRecord.Record.DescLines[7] = "last line";
  app->SelectIndex(2);
  app->RepaintNow();
  EXPECT_EQ(VideoRow(5).substr(10, 22), "Some Body" + std::string(13, ' '));
  EXPECT_EQ(VideoRow(6).substr(10, 8), "******  ") << "the password shows as asterisks";
  EXPECT_EQ(VideoRow(8).substr(10, 5), "7    ");
  EXPECT_EQ(VideoRow(8).substr(26, 6), "-12   ");
  EXPECT_EQ(VideoRow(9).substr(10, 5), "Yes  ");
  EXPECT_EQ(VideoRow(9).substr(26, 5), "No   ");
  EXPECT_EQ(VideoRow(9).substr(35, 9), "last line");
  EXPECT_EQ(Video().AttrAt(11, 5), Settings.EditColor);

  app->SelectIndex(3);
  app->RepaintNow();
  EXPECT_EQ(VideoRow(5), "Uploader:" + std::string(71, ' ').replace(23, 2, "4:"));
  EXPECT_EQ(VideoRow(8).substr(0, 9), "# of DLs:");
  EXPECT_EQ(VideoRow(8).substr(16, 9), "Points  :");
  EXPECT_EQ(VideoRow(8).substr(10, 5), "     ");
  // From index 35 to the end of the row are 45 cells, so nothing of the previous entry's "last
  // line" may remain.
  EXPECT_EQ(VideoRow(9).substr(35, 45), std::string(45, ' '));
}

// The shift values are the BIOS keyboard flags: 0x01 and 0x02 the two Shift keys, 0x04 Ctrl, 0x08
// Alt. Set 1 therefore becomes 2 with Ctrl and 3 with Alt, and 0x06 is Shift together with Ctrl.
TEST_F(ScreenLayoutTest, KeyBarFollowsTheShiftState) {
  MakeFiles({"a.txt"});
  Start();
  struct Case {
    int set;
    std::uint8_t shift;
    int x;
    const char* label;
    const char* why;
  } cases[] = {
      {1, 0x00, 2, "Desc  ", "main set"},
      {1, 0x04, 18, "Name  ", "Ctrl adds one"},
      {1, 0x08, 2, "ChDrv ", "Alt adds two"},
      {1, 0x06, 18, "View  ", "Shift with Ctrl shows the base set"},
      {1, 0x0C, 18, "Name  ", "Ctrl wins over Alt"},
      {1, 0x01, 75, "Quit  ", "F10's label sits at column 75"},
      {4, 0x00, 10, "Save  ", "record editor set"},
      {4, 0x00, 18, "DIZ   ", "F3 takes the description from the archive"},
      {4, 0x08, 10, "Save  ", "no Alt set for the record editor: its base set"},
      {4, 0x04, 10, "      ", "record editor with Ctrl"},
  };
  for (const Case& c : cases) {
    app->ShiftState = c.shift;
    app->DrawKeyBar(c.set);
    // Labels stand 8 columns apart from column 2, which would give F10 column 2 + 9 * 8 = 74; its
    // two-digit number pushes the label on to 75.
    EXPECT_EQ(VideoRow(10).substr(static_cast<std::size_t>(c.x - 1), 6), c.label) << c.why;
    EXPECT_EQ(Video().AttrAt(c.x, 10), Settings.KeyLabelColor) << c.why;
  }
  // The last case left the record editor's Ctrl set on the screen, so this also shows that the key
  // number is drawn whatever set the labels come from.
  EXPECT_EQ(VideoRow(10).substr(72, 2), "10");
  EXPECT_EQ(Video().AttrAt(73, 10), Settings.KeyNumberColor);
}

TEST_F(ScreenLayoutTest, StatusLineShowsCounterMemoryAndClock) {
  Start();
  DosDateTime when;
  when.Year = 1997;
  when.Month = 3;
  when.Day = 5;
  when.Hour = 14;
  when.Minute = 7;
  SetDosClock(&when);
  while (app->Entries.Count() < 1000) app->Entries.Append(std::make_unique<ListEntry>());
  // 100 tagged of 1000 would read "[100/1000]", ten characters, one more than the field holds.
  for (int i = 0; i < 100; ++i) app->Tag(*app->Entries.At(i));
  app->DrawStatusLine();
  EXPECT_EQ(VideoRow(1).substr(48, 9), "[100/1000") << "the counter is cut to nine characters";
  EXPECT_EQ(VideoRow(1).substr(64, 15), "05-Mar-97 14:07");
  EXPECT_EQ(Video().AttrAt(65, 1), Settings.InfoColor);
  // The amount depends on the machine running the test, so the unit in column 62 is the one part
  // that can be checked.
  EXPECT_NE(std::string("kMG").find(VideoRow(1)[61]), std::string::npos) << "a unit after four digits";
}

// The unit grows when the number no longer fits four digits, and division drops the remainder:
// 10000k is 9.77M and shows as 9M. 16G is 16384M, five digits again, so it moves on to G.
TEST(FreeMemoryText, FourDigitsAndAUnit) {
  struct Case {
    unsigned long long bytes;
    const char* text;
  } cases[] = {
      {412ull * 1024, " 412k"},
      {9999ull * 1024, "9999k"},
      {10000ull * 1024, "   9M"},
      {16ull << 30, "  16G"},
      {0, "   0k"},
  };
  for (const Case& c : cases) EXPECT_EQ(FreeMemoryText(c.bytes), c.text) << c.bytes;
}

TEST_F(ScreenLayoutTest, EmptyListDrawsBlankRowsAndHasNoCurrentEntry) {
  Start();
  app->Entries.Clear();
  // An index past the end of an empty list must be accepted and leave no current entry, not a
  // pointer outside the list.
  app->SelectIndex(5);
  app->RepaintNow();
  EXPECT_EQ(app->CurrentEntry(), nullptr);
  for (int y = 11; y <= 25; ++y) EXPECT_EQ(VideoRow(y), std::string(80, ' '));
  // Per-entry commands skip an empty list.
  console.PushExtended(Scan::CtrlF9);
  // The keys before F10 reach commands that work on the current entry, which is null here; the run
  // has to come through them to F10.
  console.PushChar(' ');
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_EQ(app->TaggedCount(), 0);
}

}  // namespace

namespace {

// An empty drive root has nothing to list, not even "." and "..": the start
// directory is refused, and the program still starts, shows an empty list
// and quits.
TEST_F(ScreenLayoutTest, NothingToListAtStartShowsAnEmptyListing) {
  std::filesystem::create_directory(dir / "EMPTY");
  // Mapping D: to the directory makes it a drive root; as an ordinary subdirectory it would still
  // list "." and "..".
  WriteHostFile(dir / "zirk.ini", "[DRIVES]\r\nD=" + (dir / "EMPTY") + "\r\n");
  // The working directory has to change before Start, which takes its first listing from there.
  WorkingDirectory empty(dir / "EMPTY");
  Start();
  EXPECT_EQ(app->Entries.Count(), 0);
  EXPECT_EQ(app->CurrentEntry(), nullptr);
  console.PushChar(' ');
  console.PushChar(13);
  console.PushExtended(Scan::F3);
  console.PushExtended(Scan::CtrlF3);
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_EQ(app->TaggedCount(), 0);
  for (int y = 11; y <= 25; ++y) EXPECT_EQ(VideoRow(y), std::string(80, ' '));
}

}  // namespace

namespace {

// The viewer and child programs repaint the whole layout afterwards; the mark
// of an incomplete listing must survive that, as it says the database is left
// as it is.
TEST_F(ScreenLayoutTest, ARedrawOfTheLayoutKeepsTheIncompleteListingMark) {
  Start();
  app->ListingIncomplete = IncompleteDatabase;
  app->DrawLayout();
  EXPECT_EQ(VideoRow(1).substr(1, 20), "Incomplete listing! ");
  // Clearing the flag and drawing again shows that the mark comes from the flag and is not just
  // left over on the screen.
  app->ListingIncomplete = 0;
  app->DrawLayout();
  EXPECT_NE(VideoRow(1).substr(1, 20), "Incomplete listing! ");
}

// The idle loop draws the status line on every pass; it is drawn anew when
// what it shows would change or something painted over it.
TEST_F(ScreenLayoutTest, TheStatusLineIsDrawnAnewWhenItWouldChange) {
  Start();
  DosDateTime when{1997, 3, 5, 14, 7, 0, 0};
  SetDosClock(&when);
  app->DrawStatusLine();
  EXPECT_EQ(VideoRow(1).substr(64, 15), "05-Mar-97 14:07");
  // Nothing but the minute differs, the smallest change the clock field can show.
  when.Minute = 8;
  SetDosClock(&when);
  app->DrawStatusLine();
  EXPECT_EQ(VideoRow(1).substr(64, 15), "05-Mar-97 14:08") << "a new minute";
  while (app->Entries.Count() < 3) app->Entries.Append(std::make_unique<ListEntry>());
  for (int i = 0; i < 3; ++i) app->Tag(*app->Entries.At(i));
  app->DrawStatusLine();
  // The total is left out, as the list may have held more than three entries from the start.
  EXPECT_EQ(VideoRow(1).substr(48, 3), "[3/") << "a new count";
  const std::string line = VideoRow(1);
  // This covers columns 50 to 80, all of the three fields but the counter's opening bracket in
  // column 49.
  WriteAt(50, 1, std::string(31, '#'), Settings.InfoColor);
  app->DrawStatusLine();
  for (int x : {49, 58, 65})
    EXPECT_EQ(VideoRow(1).substr(static_cast<std::size_t>(x - 1), 5), line.substr(static_cast<std::size_t>(x - 1), 5))
        << "painted over: drawn again, column " << x;
  // The characters stay as they were, so a check that compared the text alone would miss these
  // three cells.
  SetAttributes(60, 1, 3, 0x4F);
  app->DrawStatusLine();
  EXPECT_EQ(Video().AttrAt(60, 1), Settings.InfoColor) << "a colour painted over: drawn again";
}

}  // namespace
