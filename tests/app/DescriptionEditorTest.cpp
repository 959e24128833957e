// The description editor in the entry's list row: saving and cancelling,
// picking a line of the record, and the AUTOSNAP copy into an empty record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/DescriptionEditor.h"
#include "filelist/Listing.h"
#include "fixtures/TempDir.h"
#include "screen/Screen.h"

namespace {

// Runs the description editor on queued key presses and checks what it leaves behind: the entry's
// text and list line, its record, the dirty and stop flags, and the frames presented meanwhile.
// Most tests start the fixture's area, then go through EditWith, which selects an entry, queues
// the keys and calls the editor until it returns. The table tests keep one running application for
// all their cases, so each case resets the flags and puts back the text it changed. The batch test
// goes through the per-entry command loop instead, and the file test also flushes the listing to
// disk.
std::string Fit(std::string text, std::size_t width) {
  // Pads as well as cuts: "Hello" at width 40 gets 35 blanks, a text of 45 loses its last 5.
  // Comparing with the result therefore also proves that nothing of a longer old text is left in
  // the column.
  text.resize(width, ' ');
  return text;
}

class DescriptionEditorTest : public EditorFixture {
 protected:
  // The keys have to be queued before the call, because the editor reads them itself and returns
  // only when one of them ends it. A key left over means it ended too early, and would also leak
  // into the next case.
  ListEntry& EditWith(const std::string& name, const std::vector<BiosKey>& keys) {
    ListEntry& e = Select(name);
    Keys(keys);
    EditDescription(*app);
    EXPECT_EQ(console.PendingEvents(), 0u) << "every key was taken";
    return e;
  }
  // The flags outlive an edit, so without this a case could pass on what an earlier one set. The
  // repaint comes last to use up any pending request; one found after the edit is then the
  // editor's own.
  void ResetFlags() {
    app->DescriptionsDirty = app->AreaDirty = app->StopBatch = 0;
    app->RepaintNow();  // no repaint pending
  }
};

const BiosKey Enter = CharKey(13), Tab = CharKey(9), Esc = CharKey(27);
const BiosKey Up = ExtendedKey(Scan::Up), Down = ExtendedKey(Scan::Down);

TEST_F(DescriptionEditorTest, EnterAndTabSaveEscapeKeepsTheDescription) {
  // The last row, traced: after "ab" Left puts the cursor between the letters, Backspace removes
  // the "a" before it, and "b" is saved.
  struct Case {
    std::vector<BiosKey> keys;
    std::string description;
    // The expected StopBatch. It also gives the expected DescriptionsDirty, which is its opposite:
    // a cancelled edit stops the batch and marks nothing.
    std::uint8_t stop;
    const char* why;
  } cases[] = {
      {Typed("Hello") + std::vector<BiosKey>{Enter}, "Hello", 0, "Enter saves"},
      {Typed("Hello") + std::vector<BiosKey>{Tab}, "Hello", 0, "Tab saves like Enter"},
      {Typed("Hello") + std::vector<BiosKey>{Esc}, "", 1, "Escape keeps the old text and stops the batch"},
      {Typed(std::string(45, 'a')) + std::vector<BiosKey>{Enter}, std::string(40, 'a'), 0,
       "a description holds 40 characters"},
      {Typed("ab") + std::vector<BiosKey>{ExtendedKey(Scan::F3)} + Typed("c") + std::vector<BiosKey>{Enter}, "abc", 0,
       "another extended key goes on editing"},
      {Typed("ab") + std::vector<BiosKey>{ExtendedKey(Scan::Left), CharKey(8), Enter}, "b", 0,
       "the line editor's keys work in the field"},
  };
  StartArea();
  for (const Case& c : cases) {
    ResetFlags();
    ListEntry& e = EditWith("disk.zip", c.keys);
    EXPECT_EQ(e.Description.Str(), c.description) << c.why;
    EXPECT_EQ(app->DescriptionsDirty, c.stop ? 0 : 1) << c.why;
    EXPECT_EQ(app->StopBatch, c.stop) << c.why;
    EXPECT_TRUE(app->RepaintPending()) << c.why;
    // Index 40 of the line is screen column 41, where the description starts.
    EXPECT_EQ(e.Line.Str().substr(40), Fit(c.description, 40)) << "the description column is renewed: " << c.why;
    EXPECT_EQ(app->AreaDirty, 0) << "an entry without a record: " << c.why;
    // Typed text goes in front of what the field already holds, so the next case needs an empty
    // description again.
    e.Description = "";
  }
}

TEST_F(DescriptionEditorTest, TheFieldIsTheDescriptionColumnOfTheEntrysRow) {
  StartArea();
  ListEntry& e = Select("full.zip");
  const int row = RowOf(e);
  const std::string old = e.Description.Str();
  // Taken after the first selection has painted, so that the searches below see only frames from
  // the edit on.
  const std::size_t first = console.Frames().size();
  EditWith("full.zip", Typed(">") + std::vector<BiosKey>{Enter});
  EXPECT_TRUE(Shown(41, row, Fit(old, 40), Settings.EditActiveColor, first));
  // The cursor starts in front of the old text, so ">" is inserted there and pushes the rest
  // right; what passes the 40th column is lost.
  EXPECT_TRUE(Shown(41, row, Fit(">" + old, 40).substr(0, 40), Settings.EditActiveColor, first));
  EXPECT_EQ(e.Description.Str(), (">" + old).substr(0, 40));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), row);
}

TEST_F(DescriptionEditorTest, UpAndDownPickALineOfTheRecord) {
  const std::string five = FullLines[4].substr(0, 40);
  struct Case {
    std::vector<BiosKey> keys;
    std::string description;  // empty: the old one
    std::uint8_t stop;
    const char* why;
  } cases[] = {
      {{Up, Enter}, "line eight", 0, "Up starts at line 8"},
      {{Up, Up, Enter}, "line seven", 0, "Up again goes to line 7"},
      {{Down, Enter}, "line one", 0, "Down starts at line 1"},
      {{Up, Up, Up, Up, Up, Up, Up, Up, Enter}, "line one", 0, "eight times Up reaches line 1"},
      {{Down, Down, Down, Down, Down, Enter}, five, 0, "a picked line is cut to 40"},
      {{Up, Down, Enter}, "", 0, "Down from line 8 returns to the field with its text"},
      {{Down, Up, Enter}, "", 0, "Up from line 1 returns to the field"},
      {{Up, Tab, Enter}, "line eight", 0, "Tab copies the line into the field"},
      {{Down, Down, Down, Down, Down, Tab, Enter}, five, 0, "a copied line is saved cut to 40"},
      {{Up, Tab, Esc}, "", 1, "a copied line is not saved by Escape"},
      {{Up, Esc}, "", 1, "Escape while picking cancels"},
      {{Up, CharKey('x'), Enter}, "", 0, "another key ends the picking and is dropped"},
      {{Up, ExtendedKey(Scan::F3), Enter}, "", 0, "so does another extended key"},
  };
  StartArea();
  ListEntry& e = Entry("full.zip");
  const std::string old = e.Description.Str();
  // The table writes "the old text" as an empty string, so an empty old description would hide an
  // edit that wiped it.
  ASSERT_FALSE(old.empty());
  for (const Case& c : cases) {
    ResetFlags();
    EditWith("full.zip", c.keys);
    EXPECT_EQ(e.Description.Str(), c.description.empty() ? old : c.description) << c.why;
    EXPECT_EQ(app->StopBatch, c.stop) << c.why;
    // Saving marks the descriptions even when the text comes out unchanged, as in the rows that
    // return to the field and press Enter.
    EXPECT_EQ(app->DescriptionsDirty, c.stop ? 0 : 1) << c.why;
    EXPECT_EQ(app->AreaDirty, 0) << "the record has lines: " << c.why;
    e.Description = old;
  }
}

TEST_F(DescriptionEditorTest, TextTypedBeforePickingStaysInTheField) {
  StartArea();
  ListEntry& e = Entry("full.zip");
  const std::string old = e.Description.Str();
  EditWith("full.zip", Typed("ab") + std::vector<BiosKey>{Up, Down, Enter});
  EXPECT_EQ(e.Description.Str(), ("ab" + old).substr(0, 40));
}

TEST_F(DescriptionEditorTest, APickedLineIsHighlightedAndShownInTheField) {
  StartArea();
  const int row = RowOf(Select("full.zip"));
  const std::size_t first = console.Frames().size();
  EditWith("full.zip", {Up, Up, Esc});
  const auto& frames = console.Frames();
  int eight = -1, seven = -1;
  // Keeps the last frame that shows each line in the field; the whole 40-column field must match,
  // so a half-drawn one does not count.
  for (std::size_t i = first; i < frames.size(); ++i) {
    if (frames[i].Row(row).substr(40) == Fit("line eight", 40)) eight = static_cast<int>(i);
    if (frames[i].Row(row).substr(40) == Fit("line seven", 40)) seven = static_cast<int>(i);
  }
  // These must stop the test: a frame that was not found stays -1 and would be used as an index
  // below.
  ASSERT_GE(eight, 0);
  ASSERT_GT(seven, eight);
  auto attrs = [&](int frame, int y, std::uint8_t attr) {
    for (int x = 36; x <= 80; ++x)
      if (frames[static_cast<std::size_t>(frame)].AttrAt(x, y) != attr) return false;
    return true;
  };
  EXPECT_EQ(frames[static_cast<std::size_t>(eight)].AttrAt(41, row), Settings.EditActiveColor);
  EXPECT_TRUE(attrs(eight, 9, Settings.EditActiveColor)) << "line 8 is on row 9";
  EXPECT_TRUE(attrs(eight, 8, Settings.EditColor));
  EXPECT_TRUE(attrs(seven, 8, Settings.EditActiveColor));
  EXPECT_TRUE(attrs(seven, 9, Settings.EditColor)) << "line 8 recoloured when leaving it";
  for (int y = 2; y <= 9; ++y)
    for (int x = 36; x <= 80; ++x) ASSERT_EQ(AttrNow(x, y), Settings.EditColor) << "the panel is redrawn";
}

TEST_F(DescriptionEditorTest, EnterOnAnEmptyRecordLineEmptiesTheDescription) {
  StartArea();
  ListEntry& e = Entry("third.zip");
  ASSERT_FALSE(e.Description.Empty());
  EditWith("third.zip", {Up, Enter});
  EXPECT_TRUE(e.Description.Empty());
  EXPECT_EQ(app->DescriptionsDirty, 1);
  EXPECT_EQ(e.Line.Str().substr(40), std::string(40, ' '));
  EXPECT_EQ(e.Record.DescLines[7].Str(), "") << "the record is not changed";
  EXPECT_EQ(app->AreaDirty, 0);
}

TEST_F(DescriptionEditorTest, AutoSnapFillsTheFirstLineOfARecordWithoutLines) {
  struct Case {
    std::string before;  // the entry's description when the editor starts
    std::vector<BiosKey> keys;
    std::uint8_t autoSnap;
    std::string line1;
    const char* why;
  } cases[] = {
      {"", Typed("Fresh") + std::vector<BiosKey>{Enter}, 1, "Fresh", "the saved description fills line 1"},
      {"", Typed("Fresh") + std::vector<BiosKey>{Tab}, 1, "Fresh", "Tab saves too"},
      {"", Typed("Fresh") + std::vector<BiosKey>{Enter}, 0, "", "not without AUTOSNAP"},
      {"Kept words", Typed("typed ") + std::vector<BiosKey>{Esc}, 1, "Kept words",
       "after Escape the kept description, not the cancelled text"},
      {"Kept words", {Up, Enter}, 1, "", "an empty line taken: the description is empty, nothing to copy"},
      {"", {Esc}, 1, "", "nothing to copy"},
  };
  StartArea();
  ListEntry& e = Entry("bare.zip");
  for (const Case& c : cases) {
    ResetFlags();
    Settings.AutoSnap = c.autoSnap;
    // Set before the edit, as the editor loads its field from it; Escape then has this text to
    // fall back on.
    e.Description = c.before;
    EditWith("bare.zip", c.keys);
    EXPECT_EQ(e.Record.DescLines[0].Str(), c.line1) << c.why;
    EXPECT_EQ(app->AreaDirty, c.line1.empty() ? 0 : 1) << c.why;
    for (int k = 1; k < 8; ++k) EXPECT_TRUE(e.Record.DescLines[k].Empty()) << c.why;
    if (!c.line1.empty()) {
      EXPECT_EQ(Now(36, 2, c.line1.size()), c.line1) << "the panel shows it: " << c.why;
    }
    e.Record.DescLines[0] = "";
  }
}

TEST_F(DescriptionEditorTest, AutoSnapLeavesARecordWithLinesAndAnEntryWithoutRecord) {
  StartArea();
  EditWith("third.zip", Typed("New ") + std::vector<BiosKey>{Enter});
  EXPECT_EQ(Entry("third.zip").Record.DescLines[0].Str(), "third first");
  EditWith("disk.zip", Typed("Fresh") + std::vector<BiosKey>{Enter});
  EXPECT_TRUE(Entry("disk.zip").Record.DescLines[0].Empty());
  // Covers both edits, since nothing resets the flag between them.
  EXPECT_EQ(app->AreaDirty, 0);
}

TEST_F(DescriptionEditorTest, AnIncompleteListingChangesTheDescriptionButNotTheDatabase) {
  StartArea();
  app->ListingIncomplete |= IncompleteDatabase;
  ListEntry& e = EditWith("bare.zip", Typed("Fresh") + std::vector<BiosKey>{Enter});
  EXPECT_EQ(e.Description.Str(), "Fresh");
  EXPECT_EQ(app->DescriptionsDirty, 1);
  EXPECT_TRUE(e.Record.DescLines[0].Empty());
  EXPECT_EQ(app->AreaDirty, 0);
  // The notice is compared over 47 columns, its closing blank included.
  EXPECT_EQ(Now(2, 1, 47), "Listing incomplete: the database is left as is ");
}

TEST_F(DescriptionEditorTest, AnIncompleteListingSaysNothingWhenTheRecordIsNotTouched) {
  StartArea();
  app->ListingIncomplete |= IncompleteDatabase;
  // Read after the flag is set but before the edit, so the comparison shows that the edit itself
  // adds no notice. full.zip has lines, so no copy was due.
  const std::string before = Now(2, 1, 47);
  EditWith("full.zip", Typed("x") + std::vector<BiosKey>{Enter});
  EXPECT_EQ(Now(2, 1, 47), before);
}

TEST_F(DescriptionEditorTest, EscapeStopsABatchOfTaggedEntries) {
  StartArea();
  for (const char* name : {"full.zip", "bare.zip", "disk.zip"}) app->Tag(Entry(name));
  // The first Escape cancels full.zip and ends the run, so the other two entries take no keys.
  Keys(Typed("junk") + std::vector<BiosKey>{Esc, Esc});  // the second closes the run's summary
  const std::string old = Entry("full.zip").Description.Str();
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F1));
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_TRUE(Shown(5, 6, "Described 0 of 3; stopped, 2 left tagged.", -1, first));
  EXPECT_TRUE(Shown(5, 7, "full.zip: left as it was", -1, first));
  // The cancelled entry loses its tag although it was not described; only the two never reached
  // keep theirs.
  EXPECT_EQ(app->TaggedCount(), 2);
  EXPECT_FALSE(Entry("full.zip").Tagged);
  EXPECT_TRUE(Entry("bare.zip").Tagged && Entry("disk.zip").Tagged);
  EXPECT_EQ(Entry("full.zip").Description.Str(), old);
}

TEST_F(DescriptionEditorTest, OnlyDescriptionsOfEntriesOnDiskReachTheDescriptionFile) {
  StartArea();
  EditWith("disk.zip", Typed("Shiny") + std::vector<BiosKey>{Enter});
  ListEntry& gone = EditWith("gone.zip", Typed("ghost") + std::vector<BiosKey>{Enter});
  // Only the start is compared, because the typed word goes in front of whatever description the
  // entry already had.
  EXPECT_EQ(gone.Description.Str().substr(0, 5), "ghost") << "the listing has it";
  ASSERT_TRUE(FlushListing(*app));
  std::string text;
  // The name is compared in lower case, so the file is found however the host spells it. If there
  // is none, the text stays empty and the first search below fails.
  for (const auto& f : std::filesystem::directory_iterator(bbs.HostPath("C:\\FILES\\UP\\")))
    if (LowerCase(f.path().filename().string()) == "descript.ion") text = ReadHostFile(f.path().string());
  // The line end is part of the search, so nothing may follow the new description.
  EXPECT_NE(text.find("disk.zip Shiny\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("gone.zip"), std::string::npos) << text;
}

TEST_F(DescriptionEditorTest, ADatabaseThatCannotBeWrittenTakesNoDescriptionLine) {
  StartArea();
  ASSERT_EQ(::chmod(bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]).c_str(), 0444), 0);
  // Has to come after the chmod: the area was loaded while the file could still be written, and
  // this check finds the change before the editor runs.
  CheckDatabaseWritable(*app);
  ListEntry& e = EditWith("bare.zip", Typed("Fresh") + std::vector<BiosKey>{Enter});
  EXPECT_EQ(e.Description.Str(), "Fresh") << "DESCRIPT.ION is another file";
  EXPECT_EQ(app->DescriptionsDirty, 1);
  EXPECT_TRUE(e.Record.DescLines[0].Empty());
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(Now(2, 1, 47), "Database not writable: read-only file          ");
}

}  // namespace
