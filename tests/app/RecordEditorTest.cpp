// The record editor in the record panel: fields, the keys that move, save,
// cancel, insert and delete, and what reaches the entry and the flags.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "filelist/RecordEditor.h"
#include "fixtures/ArchiveMaker.h"
#include "screen/Screen.h"

namespace {

// The editor starts on description line 1, field 11.
std::vector<BiosKey> ToField(int field) {
  // At most one of the two loops adds keys. Field 8 gives three Ups, field 13 gives two Downs, and
  // field 11 gives an empty list because the editor is already there.
  std::vector<BiosKey> keys;
  for (int f = 11; f > field; --f) keys.push_back(Ext(Scan::Up));
  for (int f = 11; f < field; ++f) keys.push_back(Ext(Scan::Down));
  return keys;
}

std::vector<std::string> Lines(const AreaFileRecord& r) {
  std::vector<std::string> lines;
  for (const auto& l : r.DescLines) lines.push_back(l.Str());
  return lines;
}

class RecordEditorTest : public EditorFixture {
 protected:
  // Edits the entry with the keys; the record as it is afterwards.
  const AreaFileRecord& EditWith(const std::string& name, const std::vector<BiosKey>& keys) {
    // EditRecord takes no name: it works on the current entry, so the entry has to be selected
    // first.
    ListEntry& e = Select(name);
    Keys(keys);
    EditRecord(*app);
    // A key left over means the editor closed earlier than the case intended, and that key would
    // leak into the next edit.
    EXPECT_EQ(console.PendingEvents(), 0u) << "every key was taken";
    // This refers to the record inside the entry and is not a copy. A caller that puts the old
    // record back changes what the reference shows, so it has to compare first.
    return e.Record;
  }
};

TEST_F(RecordEditorTest, FieldsAreStoredAsTheRecordHoldsThem) {
  using Get = std::function<std::string(const AreaFileRecord&)>;
  // Each getter turns one field into text, so that a single table can check numbers, strings and
  // dates alike.
  const Get downloads = [](const AreaFileRecord& r) { return IntToText(r.Downloads); };
  const Get points = [](const AreaFileRecord& r) { return IntToText(r.Points); };
  const Get path = [](const AreaFileRecord& r) { return r.Path.Str(); };
  const Get fileName = [](const AreaFileRecord& r) { return r.FileName.Str(); };
  const Get pathLength = [](const AreaFileRecord& r) { return IntToText(static_cast<int>(r.Path.Size())); };
  const Get whenUp = [](const AreaFileRecord& r) { return FormatDateTime(r.WhenUp); };
  const Get uploader = [](const AreaFileRecord& r) { return r.Uploader.Str(); };
  const Get freeFile = [](const AreaFileRecord& r) { return IntToText(r.FreeFile); };
  const Get offline = [](const AreaFileRecord& r) { return IntToText(r.Offline); };
  const BiosKey del = Ext(Scan::Del), f8 = Ext(Scan::F8);
  // The numbers follow from the width of the stored field. Downloads keeps one byte: 300 - 256 =
  // 44. Points keeps 16 signed bits: 40000 - 65536 = -25536, and 70000 - 65536 = 4464. In "yn y"
  // the field goes to 1, 0, 1 by the toggling Space, and 1 again.
  struct Case {
    int field;
    // The editor enters a field at its start. One Del there leaves a one-digit number empty, so
    // the digits typed next stand alone; without it the "1" typed into Points goes before the old
    // 7 and gives 17.
    std::vector<BiosKey> keys;
    Get get;
    std::string expected;
    const char* why;
  } cases[] = {
      {7, {del}, downloads, "0", "an emptied number reads as 0"},
      {7, std::vector<BiosKey>{del} + Typed("300"), downloads, "44", "Downloads keeps the low 8 bits"},
      {7, std::vector<BiosKey>{del} + Typed("255"), downloads, "255", "the largest count fits"},
      {8, std::vector<BiosKey>{del} + Typed("40000"), points, "-25536", "Points wraps to 16 bits"},
      {8, std::vector<BiosKey>{del} + Typed("70000"), points, "4464", "Points wraps to 16 bits"},
      {8, std::vector<BiosKey>{del} + Typed("-12"), points, "-12", "Points is signed"},
      {8, std::vector<BiosKey>{del} + Typed("1x2"), points, "12", "a stray character is dropped"},
      {8, Typed("1"), points, "17", "typing inserts before the old digits"},
      {7, {f8}, downloads, "0", "F8 on a number field sets 0"},
      {8, {f8}, points, "0", "F8 on Points sets 0"},
      {1, {f8}, path, "", "F8 on Path empties it"},
      {1, std::vector<BiosKey>{f8} + Typed(std::string(40, 'p')), pathLength, "35",
       "a Path typed past its field keeps 35 characters"},
      {2, std::vector<BiosKey>{f8} + Typed("abcdefghijklmnopqrst"), fileName, "abcdefghijklmno",
       "FileName holds 15 characters"},
      {3, Typed("XYZ"), whenUp, "17-May-24 12:30", "what is typed over WhenUp is not stored"},
      {3, {f8}, whenUp, "17-May-24 12:30", "F8 leaves WhenUp as it is"},
      {4, std::vector<BiosKey>{Ext(Scan::End)} + Typed("!"), uploader, "BOB!", "End goes behind the text"},
      {9, {f8}, freeFile, "1", "F8 on FreeFile changes nothing"},
      {9, Typed("n"), freeFile, "0", "N clears a Yes/No field"},
      {9, Typed(" "), freeFile, "0", "Space toggles a Yes/No field"},
      {10, Typed("y"), offline, "1", "Y sets a Yes/No field"},
      {10, Typed("yn y"), offline, "1", "the last of several keys counts"},
  };
  StartArea();
  for (const Case& c : cases) {
    ListEntry& e = Entry("full.zip");
    // This has to be a real copy, because the edit changes the entry's own record in place.
    const AreaFileRecord before = e.Record;
    const AreaFileRecord& after = EditWith("full.zip", ToField(c.field) + c.keys + std::vector<BiosKey>{Ext(Scan::F2)});
    EXPECT_EQ(c.get(after), c.expected) << c.why;
    // F2 marks the area as changed even when the field came out as it was, as in the cases with F8
    // on WhenUp and on FreeFile.
    EXPECT_EQ(app->AreaDirty, 1) << c.why;
    // Record and flag go back together, so each case starts from the same data and a flag left
    // over from an earlier save cannot pass for a new one.
    e.Record = before;
    app->AreaDirty = 0;
  }
}

TEST_F(RecordEditorTest, TypingIntoWhenUpShowsTheTextUntilThePanelIsRedrawn) {
  StartArea();
  const std::size_t first = console.Frames().size();
  // Down leaves the date field before F2 saves, so the typed text is drawn twice: first in the
  // colour of the active field, then in the normal one.
  EditWith("full.zip", ToField(3) + Typed("XYZ") + std::vector<BiosKey>{Ext(Scan::Down), Ext(Scan::F2)});
  EXPECT_TRUE(Shown(11, 4, "XYZ17-May-24 12:30", Settings.EditActiveColor, first)) << "while edited";
  EXPECT_TRUE(Shown(11, 4, "XYZ17-May-24 12:30", Settings.EditColor, first)) << "after moving on";
  // The date is 15 characters long. Reading 22 also covers the seven columns behind it, where the
  // end of the longer typed text would otherwise remain.
  EXPECT_EQ(Now(11, 4, 22), "17-May-24 12:30       ") << "the panel shows the record's date again";
}

TEST_F(RecordEditorTest, InsertAndDeleteOnDescriptionLines) {
  const BiosKey f6 = Ext(Scan::F6), f8 = Ext(Scan::F8);
  const std::vector<std::string>& l = FullLines;
  struct Case {
    int line;
    std::vector<BiosKey> keys;
    std::vector<std::string> expected;
    const char* why;
  } cases[] = {
      {8, {f6}, {l[0], l[1], l[2], l[3], l[4], l[5], l[6], ""}, "F6 on line 8 empties line 8"},
      {8, {f8}, {l[0], l[1], l[2], l[3], l[4], l[5], l[6], ""}, "F8 on line 8 empties line 8"},
      {3, {f6}, {l[0], l[1], "", l[2], l[3], l[4], l[5], l[6]}, "F6 opens a line; the old line 8 drops off"},
      {3, {f8}, {l[0], l[1], l[3], l[4], l[5], l[6], l[7], ""}, "F8 closes the line up"},
      {3,
       Typed("X") + std::vector<BiosKey>{f6},
       {l[0], l[1], "", "X" + l[2], l[3], l[4], l[5], l[6]},
       "the text typed into the line moves down with it"},
      {1, {f8, f8}, {l[2], l[3], l[4], l[5], l[6], l[7], "", ""}, "the field stays current after F8"},
      {1, {f6, f6}, {"", "", l[0], l[1], l[2], l[3], l[4], l[5]}, "the field stays current after F6"},
  };
  StartArea();
  for (const Case& c : cases) {
    ListEntry& e = Entry("full.zip");
    const AreaFileRecord before = e.Record;
    const AreaFileRecord& after =
        EditWith("full.zip", ToField(10 + c.line) + c.keys + std::vector<BiosKey>{Ext(Scan::F2)});
    EXPECT_EQ(Lines(after), c.expected) << c.why;
    e.Record = before;
  }
}

TEST_F(RecordEditorTest, DeletingALineRedrawsTheLinesBelowAndBlanksTheLast) {
  StartArea();
  const std::size_t first = console.Frames().size();
  EditWith("full.zip", ToField(13) + std::vector<BiosKey>{Ext(Scan::F8), Ext(Scan::F10)});
  std::string four = FullLines[3];
  // A description line fills 45 columns on the screen. The text is padded to that width so that
  // the check also covers the blanks that wipe a longer old line.
  four.resize(45, ' ');
  EXPECT_TRUE(Shown(36, 4, four, Settings.EditActiveColor, first)) << "line 3 now holds line 4, being edited";
  EXPECT_TRUE(Shown(36, 9, std::string(45, ' '), Settings.EditColor, first)) << "row 9 blanked";
  EXPECT_EQ(Lines(Entry("full.zip").Record), FullLines) << "F10 kept the record";
  EXPECT_EQ(Now(36, 9, 10), "line eight") << "the panel shows the record again";
}

TEST_F(RecordEditorTest, MovingBetweenFieldsWrapsAndPlacesTheCursor) {
  using Get = std::function<std::string(const AreaFileRecord&)>;
  const Get path = [](const AreaFileRecord& r) { return r.Path.Str(); };
  const Get line = [](const AreaFileRecord& r) { return r.DescLines[0].Str(); };
  const Get line2 = [](const AreaFileRecord& r) { return r.DescLines[1].Str(); };
  const Get line8 = [](const AreaFileRecord& r) { return r.DescLines[7].Str(); };
  const BiosKey up = Ext(Scan::Up), down = Ext(Scan::Down), tab = CharKey(9), end = Ext(Scan::End);
  // The 18 fields form a ring. Starting on field 11, seven Tabs reach field 18 and the eighth goes
  // on to field 1, which is Path. The character typed at the end of each case marks where the
  // cursor stood, since it is inserted at that place.
  struct Case {
    std::vector<BiosKey> keys;
    Get get;
    std::string expected;
    const char* why;
  } cases[] = {
      {ToField(1) + std::vector<BiosKey>{up} + Typed("Z"), line8, "Zline eight", "up from Path is line 8"},
      {ToField(18) + std::vector<BiosKey>{down} + Typed("Q"), path, "QC:\\FILES\\UP\\", "down from line 8 is Path"},
      {ToField(1) + std::vector<BiosKey>{Ext(Scan::Left)} + Typed("Z"), line8, "line eightZ",
       "Left at the start of Path wraps to the end of line 8"},
      {std::vector<BiosKey>(8, tab) + Typed("Q"), path, "QC:\\FILES\\UP\\", "Tab moves on like Down"},
      {std::vector<BiosKey>{down, Ext(Scan::Left)} + Typed("!"), line, "line one!",
       "Left at the start goes to the end of the previous field"},
      {std::vector<BiosKey>{end, Ext(Scan::Right)} + Typed("^"), line2, "^line two",
       "Right at the end goes to the start of the next field"},
      {std::vector<BiosKey>{end, up, Ext(Scan::Right)} + Typed("^"), line, "^line one",
       "Right from a Yes/No field starts the next field at its first position"},
      {std::vector<BiosKey>{end, down, up} + Typed("_"), line, "line one_", "Up and Down keep the position"},
  };
  StartArea();
  for (const Case& c : cases) {
    ListEntry& e = Entry("full.zip");
    const AreaFileRecord before = e.Record;
    const AreaFileRecord& after = EditWith("full.zip", c.keys + std::vector<BiosKey>{Ext(Scan::F2)});
    EXPECT_EQ(c.get(after), c.expected) << c.why;
    e.Record = before;
  }
}

TEST_F(RecordEditorTest, EscapeAndF10DiscardTheEdits) {
  StartArea();
  // Both keys discard the edit. The difference lies in StopBatch, which Escape sets so that a run
  // over several entries ends.
  for (BiosKey leave : {CharKey(27), Ext(Scan::F10)}) {
    const AreaFileRecord& after = EditWith("full.zip", ToField(4) + Typed("junk") + std::vector<BiosKey>{leave});
    EXPECT_EQ(after.Uploader.Str(), "BOB");
    EXPECT_EQ(app->AreaDirty, 0);
    EXPECT_EQ(app->StopBatch, leave == CharKey(27) ? 1 : 0) << "only Escape stops the batch";
    // The flag outlives the edit. Left at 1 by the Escape round, it would make the F10 round fail.
    app->StopBatch = 0;
  }
}

TEST_F(RecordEditorTest, EscapeStopsABatchOfTaggedEntriesAndF10GoesOn) {
  StartArea();
  for (BiosKey leave : {CharKey(27), Ext(Scan::F10)}) {
    // A run untags the entries it has handled, so all three are tagged again for each of the two
    // rounds.
    for (const char* name : {"full.zip", "bare.zip", "third.zip"}) app->Tag(Entry(name));
    const bool escape = leave == CharKey(27);
    // Each editor that opens needs its own set of keys. Escape ends the run in the first editor,
    // so one set is queued; F10 goes on to the next entry, so three are.
    for (int i = 0; i < (escape ? 1 : 3); ++i) Keys(ToField(4) + Typed("junk") + std::vector<BiosKey>{leave});
    Keys({CharKey(27)});  // closes the run's summary
    const std::size_t first = console.Frames().size();
    // The command bound to F4 is run over the tagged entries, opening the editor for one after the
    // other. The test does not clear StopBatch between the rounds, so the F10 round also shows
    // that an earlier Escape does not cut a new run short.
    app->ApplyToEntries(*FindCommand(0, Scan::F4));
    EXPECT_EQ(console.PendingEvents(), 0u);
    EXPECT_TRUE(Shown(5, 6, escape ? "Edited 0 of 3; stopped, 2 left tagged." : "Edited 0 of 3.", -1, first));
    EXPECT_TRUE(Shown(5, 7, "full.zip: left as it was", -1, first));
    // The entry on which Escape was pressed counts as handled: full.zip loses its tag although
    // nothing was saved, and the two entries not yet opened keep theirs.
    EXPECT_EQ(app->TaggedCount(), escape ? 2 : 0);
    EXPECT_FALSE(Entry("full.zip").Tagged);
    EXPECT_EQ(Entry("bare.zip").Tagged, escape ? 1 : 0);
    EXPECT_EQ(Entry("third.zip").Tagged, escape ? 1 : 0);
    EXPECT_EQ(Entry("full.zip").Record.Uploader.Str(), "BOB");
    EXPECT_EQ(app->AreaDirty, 0);
    for (const char* name : {"full.zip", "bare.zip", "third.zip"}) app->Untag(Entry(name));
  }
}

// The summary window opens over the listing as it now stands: the list's
// key bar, not the editor's labels of the last entry, and the tag counter
// of what the run left tagged.
TEST_F(RecordEditorTest, TheRunSummaryShowsTheListsKeyBarAndCounter) {
  StartArea();
  for (const char* name : {"full.zip", "bare.zip", "third.zip"}) app->Tag(Entry(name));
  // F10 leaves the first entry and the first Escape stops at the second, so of three tagged
  // entries one remains.
  Keys({Ext(Scan::F10), CharKey(27), CharKey(27)});  // the last closes the summary
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F4));
  const std::string headline = "Edited 0 of 3; stopped, 1 left tagged.";
  const auto& frames = console.Frames();
  // The search looks for the first frame with the headline on row 6 from column 5. If there is
  // none, the index ends at the number of frames, and the assertion below stops the test before
  // that index is used.
  std::size_t shown = first;
  while (shown < frames.size() && frames[shown].Row(6).compare(4, headline.size(), headline) != 0) ++shown;
  ASSERT_LT(shown, frames.size()) << "the summary was shown";
  // Only frames before the summary are searched, which shows that the counter was already brought
  // up to date during the run and not just when the window opened.
  bool counterFollowed = false;
  for (std::size_t i = first; i < shown; ++i)
    counterFollowed = counterFollowed || frames[i].Row(1).substr(48, 3) == "[1/";
  EXPECT_TRUE(counterFollowed) << "the counter follows the run, entry by entry";
  EXPECT_EQ(frames[shown].Row(10).substr(0, 15), "1Desc   2ChConf") << "the list's key bar";
  EXPECT_EQ(frames[shown].Row(1).substr(48, 3), "[1/") << "the counter of what is left tagged";
}

// Three things decide whether Enter also writes a description: the key itself, the AutoSnap
// setting, and an entry that has none yet. The record is saved in all three cases.
TEST_F(RecordEditorTest, EnterWithAutoSnapDescribesAnEntryWithoutDescription) {
  struct Case {
    BiosKey save;
    std::uint8_t autoSnap;
    std::string description;
    const char* why;
  } cases[] = {
      {CharKey(13), 1, "Fresh words", "Enter derives the description from the edited record"},
      {Ext(Scan::F2), 1, "", "F2 saves the record only"},
      {CharKey(13), 0, "", "without AUTOSNAP Enter saves the record only"},
  };
  StartArea();
  for (const Case& c : cases) {
    Settings.AutoSnap = c.autoSnap;
    ListEntry& e = Entry("bare.zip");
    // An entry that already had a description would keep it, and the first case could then show
    // nothing.
    ASSERT_TRUE(e.Description.Empty());
    // With the pending repaint done, one found after the edit can only have been asked for by the
    // edit.
    app->RepaintNow();  // no repaint pending
    EditWith("bare.zip", Typed("Fresh words") + std::vector<BiosKey>{c.save});
    EXPECT_EQ(e.Record.DescLines[0].Str(), "Fresh words") << c.why;
    EXPECT_EQ(app->AreaDirty, 1) << c.why;
    EXPECT_EQ(e.Description.Str(), c.description) << c.why;
    EXPECT_EQ(app->DescriptionsDirty, c.description.empty() ? 0 : 1) << c.why;
    std::string column = c.description;
    column.resize(40, ' ');
    // The description column takes the last 40 characters of the list line and is filled with
    // blanks: "Fresh words" is 11 characters, followed by 29 blanks. The line holds its own copy
    // of the text, so it is checked apart from the description.
    EXPECT_EQ(e.Line.Str().substr(40), column) << c.why;
    if (!c.description.empty()) {
      EXPECT_TRUE(app->RepaintPending()) << c.why;
    }
    e.Record.DescLines[0] = "";
    e.Description = "";
    // The list line still holds the old text after the description is cleared. The column has to
    // be built again, or the next case would compare against the leftovers.
    RenewDescriptionColumn(e);
    app->AreaDirty = app->DescriptionsDirty = 0;
  }
}

TEST_F(RecordEditorTest, EnterKeepsADescriptionThatIsThere) {
  StartArea();
  ListEntry& e = Entry("third.zip");
  const std::string description = e.Description.Str();
  // An empty description would be filled by Enter, so the test needs one to be there.
  ASSERT_FALSE(description.empty());
  EditWith("third.zip", Typed("New ") + std::vector<BiosKey>{CharKey(13)});
  // The changed line shows that Enter did save the record, so the unchanged description below is
  // not just the result of an edit that was lost.
  EXPECT_EQ(e.Record.DescLines[0].Str(), "New third first");
  EXPECT_EQ(e.Description.Str(), description);
  EXPECT_EQ(app->DescriptionsDirty, 0);
}

TEST_F(RecordEditorTest, ShowsItsKeyBarAndLeavesThePanelAndCursorAsTheListHasThem) {
  StartArea();
  // The row is taken before the edit, because the editor moves the cursor into the panel and has
  // to bring it back here.
  const int row = RowOf(Select("full.zip"));
  const std::size_t first = console.Frames().size();
  EditWith("full.zip", {Ext(Scan::Down), Ext(Scan::F10)});
  // Each key has eight columns on the bar, its number followed by a six-character label. F2 starts
  // in column 9 with its label in column 10, and F6 in column 41 with its label in 42. The label
  // of F10 starts one column later, in 75, because its number has two digits.
  EXPECT_TRUE(Shown(10, 10, "Save  ", Settings.KeyLabelColor, first));
  EXPECT_TRUE(Shown(18, 10, "DIZ   ", Settings.KeyLabelColor, first));
  EXPECT_TRUE(Shown(42, 10, "Insert", Settings.KeyLabelColor, first));
  EXPECT_TRUE(Shown(58, 10, "Delete", Settings.KeyLabelColor, first));
  EXPECT_TRUE(Shown(75, 10, "Cancel", Settings.KeyLabelColor, first));
  std::string one = FullLines[0];
  one.resize(45, ' ');
  EXPECT_TRUE(Shown(36, 2, one, Settings.EditActiveColor, first)) << "the editor starts on line 1";
  EXPECT_TRUE(Shown(36, 2, one, Settings.EditColor, first)) << "and recolours it when moving on";
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), row) << "the cursor is back on the entry's row";
  for (int x = 36; x <= 80; ++x) ASSERT_EQ(AttrNow(x, 3), Settings.EditColor) << "line 2 repainted, column " << x;
}

TEST_F(RecordEditorTest, WithCtrlHeldTheEditorBarIsBlank) {
  StartArea();
  // The held key is set as a state of the application before the editor opens, since the bar is
  // drawn according to it from the start.
  app->ShiftState = 0x04;
  const std::size_t first = console.Frames().size();
  EditWith("full.zip", {Ext(Scan::F10)});
  EXPECT_TRUE(Shown(10, 10, "      ", Settings.KeyLabelColor, first));
  EXPECT_FALSE(Shown(10, 10, "Save  ", -1, first));
}

TEST_F(RecordEditorTest, ThePasswordShowsOnlyWhileItsFieldIsEdited) {
  StartArea();
  const std::size_t first = console.Frames().size();
  // The edit enters the password field and moves on to the next one before leaving, so the frames
  // hold both the readable and the masked form.
  EditWith("full.zip", ToField(5) + std::vector<BiosKey>{Ext(Scan::Down), Ext(Scan::F10)});
  EXPECT_TRUE(Shown(11, 6, "SECRET ", Settings.EditActiveColor, first));
  EXPECT_TRUE(Shown(11, 6, "****** ", Settings.EditColor, first)) << "masked again on leaving the field";
  EXPECT_EQ(console.Last().Row(6).find("SECRET"), std::string::npos);
}

TEST_F(RecordEditorTest, ASavedRecordIsWrittenWithTheListing) {
  StartArea();
  // F8 empties the field first; otherwise the new name would be inserted before the old one.
  EditWith("third.zip", ToField(4) + std::vector<BiosKey>{Ext(Scan::F8)} + Typed("NEW UPLOADER") +
                            std::vector<BiosKey>{Ext(Scan::F2)});
  ASSERT_TRUE(FlushListing(*app));
  // The records are read back from the database on disk and not from the entries in memory, which
  // shows that the flush wrote the change. The first record is checked as well, since a flush must
  // not disturb its neighbours.
  std::vector<AreaFileRecord> records = bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].FileName.Str(), "third.zip");
  EXPECT_EQ(records[2].Uploader.Str(), "NEW UPLOADER");
  EXPECT_EQ(records[0].Uploader.Str(), "BOB");
}

TEST_F(RecordEditorTest, AnIncompleteListingRefusesToEditTheDatabase) {
  StartArea();
  // The flag is added with an or, so other reasons already noted for the listing stay set.
  app->ListingIncomplete |= IncompleteDatabase;
  ListEntry& e = Select("full.zip");
  const AreaFileRecord before = e.Record;
  Keys(Typed("x") + std::vector<BiosKey>{Ext(Scan::F2)});
  EditRecord(*app);
  // The two queued keys, "x" and F2, are both still waiting. An editor that had opened would have
  // taken them.
  EXPECT_EQ(console.PendingEvents(), 2u) << "the editor did not open";
  EXPECT_EQ(Now(2, 1, 47), "Listing incomplete: the database is left as is ");
  EXPECT_EQ(AttrNow(2, 1), Settings.InfoColor);
  EXPECT_EQ(app->AreaDirty, 0);
  // A refusal is not an Escape: the batch flag stays clear.
  EXPECT_EQ(app->StopBatch, 0);
  EXPECT_EQ(Lines(e.Record), Lines(before));
}

// The file of full.zip becomes a zip whose FILE_ID.DIZ holds the lines.
void PackDescription(const BbsInstallation& bbs, const std::string& diz) {
  // FILE_ID.DIZ is packed as the second member, so taking the first one would not give the
  // description.
  WriteHostFile(
      bbs.HostPath("C:\\FILES\\UP\\") + "full.zip",
      MakeArchive(ArchiveKind::Zip, {{.Name = "PROGRAM.EXE", .Bytes = "MZ"}, {.Name = "FILE_ID.DIZ", .Bytes = diz}}));
}

TEST_F(RecordEditorTest, F3FillsTheDescriptionLinesFromTheArchivesFileIdDiz) {
  StartArea();
  // The text tests three things at once: line ends that must not show up in the lines, bytes above
  // 127 that must come through unchanged, and a line of 50 characters that is cut to the 45 a
  // description line holds.
  PackDescription(bbs, "NEW TOOL v2.0\r\n\xDA\xC4\xC4 by Bob \xC4\xC4\xBF\r\n" + std::string(50, 'w') + "\r\n");
  const std::size_t first = console.Frames().size();
  const AreaFileRecord& after = EditWith("full.zip", ToField(13) + std::vector<BiosKey>{Ext(Scan::F3), Ext(Scan::F2)});
  const std::vector<std::string> expected = {
      "NEW TOOL v2.0", "\xDA\xC4\xC4 by Bob \xC4\xC4\xBF", std::string(45, 'w'), "", "", "", "", ""};
  EXPECT_EQ(Lines(after), expected) << "every line is replaced, the old ones below the new emptied";
  EXPECT_EQ(app->AreaDirty, 1);
  EXPECT_TRUE(Shown(2, 1, "Description from FILE_ID.DIZ of full.zip", Settings.InfoColor, first));
  EXPECT_TRUE(Shown(36, 2, Fit("NEW TOOL v2.0", 45), Settings.EditColor, first)) << "the new lines are drawn";
  EXPECT_TRUE(Shown(36, 4, std::string(45, 'w'), Settings.EditActiveColor, first))
      << "the field edited shows its new text";
  EXPECT_TRUE(Shown(36, 9, std::string(45, ' '), Settings.EditColor, first));
}

TEST_F(RecordEditorTest, TheLinesFromF3AreEditedAndKeptOnlyLikeAnyOther) {
  StartArea();
  PackDescription(bbs, "from the archive");
  // F3 changes only the lines in the editor. Until the edit is saved, the record keeps its old
  // text.
  EXPECT_EQ(Lines(EditWith("full.zip", {Ext(Scan::F3), CharKey(27)})), FullLines) << "Escape keeps the record";
  app->StopBatch = 0;
  const AreaFileRecord& typed =
      EditWith("full.zip", std::vector<BiosKey>{Ext(Scan::F3)} + Typed("> ") + std::vector<BiosKey>{Ext(Scan::F2)});
  EXPECT_EQ(typed.DescLines[0].Str(), "> from the archive");
  EXPECT_TRUE(typed.DescLines[1].Empty());
}

TEST_F(RecordEditorTest, F3WithoutADescriptionToTakeLeavesTheLinesAndSaysWhy) {
  StartArea();
  // The first file is there but is no archive, the second cannot be found. Either way F3 leaves
  // the lines alone, and the F2 that follows saves them unchanged.
  struct Case {
    const char* name;
    std::string report;
  } cases[] = {
      {"bare.zip", "Not an archive: bare.zip"},
      {"gone.zip", "Not read: gone.zip (file not found)"},
  };
  for (const Case& c : cases) {
    ListEntry& e = Entry(c.name);
    const std::vector<std::string> before = Lines(e.Record);
    const std::size_t first = console.Frames().size();
    EXPECT_EQ(Lines(EditWith(c.name, {Ext(Scan::F3), Ext(Scan::F2)})), before) << c.name;
    EXPECT_TRUE(Shown(2, 1, c.report, Settings.InfoColor, first)) << c.name << ": " << VideoRow(1);
  }
  // Here the description file is found but has no text. It counts as nothing to take, and does not
  // blank the eight lines.
  PackDescription(bbs, "");
  const std::size_t first = console.Frames().size();
  EXPECT_EQ(Lines(EditWith("full.zip", {Ext(Scan::F3), Ext(Scan::F2)})), FullLines);
  EXPECT_TRUE(Shown(2, 1, "FILE_ID.DIZ of full.zip is empty", Settings.InfoColor, first));
}

// The editor reads the archive itself: a core without the application
// takes the packed description as the program does.
TEST_F(RecordEditorTest, F3TakesTheDescriptionInACoreWithoutTheApplication) {
  StartArea();
  PackDescription(bbs, "FROM THE ARCHIVE\r\n");
  ListerCore core;
  // The core gets the same directory as the application, and the entry the same name, flags and
  // record.
  core.Directory = app->Directory;
  std::unique_ptr<ListEntry> owned = NewEntry(0);
  owned->Name = "full.zip";
  owned->Flags = Entry("full.zip").Flags;
  // The record is copied, so the edit in this core does not touch the application's own entry.
  owned->Record = Entry("full.zip").Record;
  // Append takes ownership and leaves the local pointer empty, so from here on the entry is
  // reached through the core.
  ASSERT_TRUE(core.Entries.Append(std::move(owned)));
  core.SelectIndex(0);
  const std::size_t first = console.Frames().size();
  Keys({Ext(Scan::F3), Ext(Scan::F2)});
  EditRecord(core);
  const std::vector<std::string> expected = {"FROM THE ARCHIVE", "", "", "", "", "", "", ""};
  EXPECT_EQ(Lines(core.CurrentEntry()->Record), expected);
  EXPECT_EQ(core.AreaDirty, 1);
  EXPECT_TRUE(Shown(2, 1, "Description from FILE_ID.DIZ of full.zip", Settings.InfoColor, first));
}

// A database that cannot be written would take the edit and lose it: the
// editor does not open, and row 1 says why.
TEST_F(RecordEditorTest, ADatabaseThatCannotBeWrittenRefusesToEditIt) {
  StartArea();
  // The file is made read-only before the check below, which looks at it and leaves the result for
  // the editor to find.
  ASSERT_EQ(::chmod(bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]).c_str(), 0444), 0);
  CheckDatabaseWritable(*app);
  ListEntry& e = Select("full.zip");
  const AreaFileRecord before = e.Record;
  Keys(Typed("x") + std::vector<BiosKey>{Ext(Scan::F2)});
  EditRecord(*app);
  // As with an incomplete listing, both keys must still be waiting, and the record and the flag
  // must be as they were.
  EXPECT_EQ(console.PendingEvents(), 2u) << "the editor did not open";
  EXPECT_EQ(Now(2, 1, 47), "Database not writable: read-only file          ");
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(Lines(e.Record), Lines(before));
}

}  // namespace
