// The credit dialog (F7) on an entry of a built installation: its fields and
// keys, the notice lines it writes, the off-line marks and the uploader's
// credit, and the settings it leaves for the next entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "UsersFixture.h"
#include "bbs/CreditDialog.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Listing.h"
#include "fixtures/NoRenameOps.h"
#include "platform/dos/posix/FileOps.h"

namespace {

constexpr BiosKey Enter = CharKey(13);
constexpr BiosKey Esc = CharKey(27);
constexpr BiosKey Up = ExtendedKey(Scan::Up);
constexpr BiosKey Down = ExtendedKey(Scan::Down);
constexpr BiosKey Left = ExtendedKey(Scan::Left);
constexpr BiosKey Right = ExtendedKey(Scan::Right);

// The notice line expected for the factor 3 the dialog starts with. It is cut to 45 characters
// because the tests compare it with a description line, where the last "<" does not fit.
const std::string Granted3 = std::string(">>>>>>>>>>>> 3x CREDITS GRANTED <<<<<<<<<<<<<<").substr(0, 45);

// Each test queues its keys first and then calls the dialog, which reads them until Enter or Esc
// ends it. The tests then look at the entry's record, the settings, user.lst and the screen.
// Screen columns and rows count from 1 while strings count from 0, so substr(23, 45) of a row
// begins at column 24.
class CreditDialogTest : public UsersFixture {
 protected:
  std::vector<std::string> Lines(const ListEntry& entry) const {
    std::vector<std::string> lines;
    for (const auto& line : entry.Record.DescLines) lines.push_back(line.Str());
    return lines;
  }
  // Sets all eight lines, emptying those past the used ones, so that nothing of an earlier notice
  // is left when the same entry is used again.
  void SetLines(ListEntry& entry, int used) {
    for (int i = 0; i < 8; ++i) entry.Record.DescLines[i] = i < used ? "old " + std::to_string(i + 1) : "";
  }
  // The whole of user.lst as bytes: comparing it before and after shows a change to any account,
  // not only to the uploader's.
  std::string UserList() const { return ReadHostFile(bbs.UserListHostPath()); }
};

TEST_F(CreditDialogTest, DialogShowsItsFieldsAndStartsOnTheFactor) {
  StartInUploads();
  Settings.UploaderMessage() = std::string(50, 'm');
  Current("demo.zip");
  Keys({Esc});
  const std::string row15 = VideoRow(15);
  CreditDialog(*app);
  // The last presented frame still shows the open dialog, though the video buffer already has the
  // window removed. That is why the fields are read from this frame and the restored row 15 from
  // VideoRow.
  const ScreenFrame& f = console.Last();
  // The four corners are the single-line box characters of the DOS character set; the window spans
  // columns 11 to 70 and rows 11 to 19.
  EXPECT_EQ(f.CharAt(11, 11), 0xDA);
  EXPECT_EQ(f.CharAt(70, 11), 0xBF);
  EXPECT_EQ(f.CharAt(11, 19), 0xC0);
  EXPECT_EQ(f.CharAt(70, 19), 0xD9);
  EXPECT_EQ(f.AttrAt(11, 11), Settings.FrameColor);
  // The column is where the value starts, counted from 1. The message has no value here because
  // its 50 characters are longer than the field and are checked separately below.
  const struct {
    int row;
    const char* label;
    int column;
    const char* value;
  } rows[] = {{12, "Offline    :", 26, "Yes"},
              {13, "Delete File:", 26, "No "},
              {14, "Delete User:", 26, "No "},
              {16, "Factor   :", 24, "3   "},
              {17, "ULMessage:", 24, nullptr}};
  for (const auto& r : rows) {
    EXPECT_EQ(f.Row(r.row).substr(12, std::string(r.label).size()), r.label) << r.row;
    EXPECT_EQ(f.AttrAt(13, r.row), Settings.TextColor) << r.row;
    if (r.value) {
      EXPECT_EQ(f.Row(r.row).substr(r.column - 1, std::string(r.value).size()), r.value) << r.row;
    }
  }
  EXPECT_EQ(f.AttrAt(26, 12), Settings.EditColor);
  EXPECT_EQ(f.AttrAt(24, 16), Settings.EditActiveColor) << "the factor is being edited";
  EXPECT_EQ(f.CursorX, 24);
  EXPECT_EQ(f.CursorY, 16);
  // The field holds 45 characters, columns 24 to 68, so the last 5 of the 50 are not shown and the
  // frame at column 70 is not reached.
  EXPECT_EQ(f.Row(17).substr(23, 45), std::string(45, 'm')) << "the message up to its field's end";
  EXPECT_EQ(f.CharAt(70, 17), 0xB3) << "the frame stays whole under a long message";
  EXPECT_EQ(VideoRow(15), row15) << "the window closes";
}

TEST_F(CreditDialogTest, EnterWritesTheNoticeAfterTheUsedLinesAndCreditsTheUploader) {
  StartInUploads();
  ListEntry& demo = Current("demo.zip");
  demo.Record.DescLines[5] = "line six";  // after an empty line 3: not looked at
  Keys({Enter});
  CreditDialog(*app);
  const std::vector<std::string> lines = Lines(demo);
  EXPECT_EQ(lines[0], "A demo");
  EXPECT_EQ(lines[1], "second line");
  EXPECT_EQ(lines[2], Granted3);
  EXPECT_EQ(lines[3], Settings.UploaderMessage().Str());
  EXPECT_EQ(lines[4], Granted3);
  EXPECT_EQ(lines[5], "line six");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(demo.Record.Offline, 1);
  EXPECT_EQ(demo.Record.OfflineMark, 1);
  EXPECT_EQ(app->AreaDirty, 1);
  // The uploader starts with 50 and this upload is worth 10 points, taken times the factor: 50 +
  // 10 * 3 = 80.
  EXPECT_EQ(bbs.ReadUser(1).Credit, 50 + 10 * 3);
  EXPECT_EQ(VideoRow(4).substr(35, 45), Granted3) << "the info panel shows the new lines";
}

// The credit reaches user.lst at once, the notice only with the database:
// when the database cannot be written, that is said, or the sysop credits
// the same upload a second time.
TEST_F(CreditDialogTest, ACreditWhoseNoticeIsNotWrittenIsNamed) {
  StartInUploads();
  Current("demo.zip");
  Keys({Enter});
  CreditDialog(*app);
  ASSERT_EQ(bbs.ReadUser(1).Credit, 50 + 10 * 3);
  // From here the database cannot be put in place, so the flush must fail while the credit already
  // stands in user.lst.
  NoRenameOps ops;
  SetFileOps(&ops);
  EXPECT_FALSE(FlushListing(*app));
  SetFileOps(nullptr);
  EXPECT_NE(app->LastWriteFailure.find("credit applied in user.lst, its notice not saved: demo.zip"), std::string::npos)
      << app->LastWriteFailure;
  EXPECT_EQ(VideoRow(1).substr(1, 42), "Credit applied, notice not saved: demo.zip");
  // The failed flush has kept the change pending, so a second one with the normal file operations
  // writes the notice and empties the list of unsaved credits.
  ASSERT_TRUE(FlushListing(*app));
  EXPECT_TRUE(app->CreditsNotSaved.empty()) << "written at last: nothing more to say";
}

struct PlacementCase {
  const char* why;
  int used;
  int first;  // 1-based first notice line
};

TEST_F(CreditDialogTest, NoticeEndsAtLineEightAtTheLatest) {
  StartInUploads();
  const std::vector<PlacementCase> cases = {
      {"no line used", 0, 1},
      {"two used", 2, 3},
      {"five used: lines 6 to 8", 5, 6},
      {"six used: line 6 is overwritten", 6, 6},
      {"all eight used: 6 to 8 replaced", 8, 6},
  };
  // Factor 0 also selects the debit wording, hence the search for TERMINATED below.
  Settings.CreditFactor = 0;  // the user files stay out of it
  for (const PlacementCase& c : cases) {
    ListEntry& demo = Current("demo.zip");
    SetLines(demo, c.used);
    Keys({Enter});
    CreditDialog(*app);
    const std::vector<std::string> lines = Lines(demo);
    for (int i = 1; i <= 8; ++i) {
      std::string expected = i < c.first ? "old " + std::to_string(i) : "";
      // The three notice lines are left out of this comparison; the first two are checked after
      // the loop.
      if (i >= c.first && i < c.first + 3) continue;
      if (i >= c.first + 3 && i <= c.used) expected = "old " + std::to_string(i);
      EXPECT_EQ(lines[i - 1], expected) << c.why << ", line " << i;
    }
    EXPECT_NE(lines[c.first - 1].find("TERMINATED"), std::string::npos) << c.why;
    // The uploader message is the second notice line. Since first counts from 1 and the vector
    // from 0, index first is the line after the notice's first.
    EXPECT_EQ(lines[c.first], Settings.UploaderMessage().Str()) << c.why;
  }
}

TEST_F(CreditDialogTest, FactorZeroDebitsInWordsAndLeavesTheUserFilesAlone) {
  StartInUploads();
  const std::string before = UserList();
  ListEntry& demo = Current("demo.zip");
  // The cursor starts before the "3", so Del empties the field and the typed 0 becomes the whole
  // factor.
  Keys({ExtendedKey(Scan::Del), CharKey('0'), Enter});
  CreditDialog(*app);
  EXPECT_EQ(Settings.CreditFactor, 0);
  EXPECT_EQ(Lines(demo)[2], std::string(">>>>>>>>>> 0 CREDITS TERMINATED <<<<<<<<<<<<<<").substr(0, 45));
  EXPECT_EQ(Lines(demo)[4], Settings.CreditMessages[2].Str().substr(0, 45));
  EXPECT_EQ(UserList(), before);
}

TEST_F(CreditDialogTest, NegativeFactorTypedDebitsWithoutSignInTheNotice) {
  StartInUploads();
  ListEntry& demo = Current("demo.zip");
  Keys({CharKey('-'), Enter});  // the cursor stands before "3"
  CreditDialog(*app);
  EXPECT_EQ(Settings.CreditFactor, -3);
  EXPECT_EQ(Lines(demo)[2], std::string(">>>>>>>>>> 3 CREDITS TERMINATED <<<<<<<<<<<<<<").substr(0, 45));
  const std::string carets = Lines(demo)[4];
  EXPECT_EQ(carets.size(), 45u);
  EXPECT_EQ(carets.substr(carets.size() - 10), "ANNA SYSOP") << "the caret line signed by the sysop";
  // The factor -3 takes 10 * 3 points away, leaving 20, although the notice shows the 3 without
  // its sign.
  EXPECT_EQ(bbs.ReadUser(1).Credit, 50 - 30);
}

// Factors above zero take their first and third notice lines from messages 3 and 4. Only the pair
// "%&" is replaced: with 12, "%&%&" becomes "1212", while the lone "%" after 100 stays.
TEST_F(CreditDialogTest, EveryPercentAmpersandOfATemplateGetsTheFactor) {
  StartInUploads();
  Settings.CreditMessages[3] = "%& points, %&%& twice, 100%";
  Settings.CreditMessages[4] = "";
  Settings.CreditFactor = 12;
  ListEntry& demo = Current("tools.zip");
  Keys({Enter});
  CreditDialog(*app);
  EXPECT_EQ(Lines(demo)[0], "12 points, 1212 twice, 100%");
  EXPECT_EQ(Lines(demo)[2], "") << "an empty message still takes its line";
  // The line number counts from 1 and is advanced by the call: 8 fills the last description line,
  // index 7, and comes back as 9.
  int line = 8;
  AddCreditLine(*app, "%&", line);
  EXPECT_EQ(Lines(demo)[7], "12");
  EXPECT_EQ(line, 9);
}

TEST_F(CreditDialogTest, OfflineNoClearsTheMarksOfARecordThatHadThem) {
  StartInUploads();
  ListEntry& demo = Current("demo.zip");
  demo.Record.Offline = 1;
  demo.Record.OfflineMark = 1;
  // Factor -> Up (Delete User) -> Up (Delete File) -> Up (Offline): n, Enter.
  Keys({Up, Up, Up, CharKey('n'), Enter});
  CreditDialog(*app);
  EXPECT_EQ(Settings.CreditOffline, 0);
  EXPECT_EQ(demo.Record.Offline, 0);
  EXPECT_EQ(demo.Record.OfflineMark, 0);
}

TEST_F(CreditDialogTest, EscKeepsWhatWasTypedForTheNextEntryAndChangesNothingElse) {
  StartInUploads();
  const std::string before = UserList();
  ListEntry& demo = Current("demo.zip");
  const std::vector<std::string> lines = Lines(demo);
  // Del and 5 turn the factor from 3 into 5. Esc drops the action, not the edited settings.
  Keys({ExtendedKey(Scan::Del), CharKey('5'), Esc});
  CreditDialog(*app);
  EXPECT_EQ(Settings.CreditFactor, 5);
  EXPECT_EQ(Lines(demo), lines);
  EXPECT_EQ(demo.Record.Offline, 0);
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(UserList(), before);

  Current("tools.zip");
  Keys({Esc});
  CreditDialog(*app);
  EXPECT_EQ(console.Last().Row(16).substr(23, 4), "5   ") << "the next dialog starts from 5";
}

TEST_F(CreditDialogTest, FieldsWrapAndTheCursorFollowsLeftAndRight) {
  StartInUploads();
  Current("demo.zip");
  Settings.UploaderMessage() = "hello";
  // Up x4 from the factor: 3, 2, 1, then 5 (the message).
  Keys({Up, Up, Up, Up, Down, Esc});
  console.RecordFrames = true;
  CreditDialog(*app);
  const auto& frames = console.Frames();
  ASSERT_GE(frames.size(), 6u);
  // Frames are counted from the end, so it does not matter how many came before: the last one
  // shows the state after Down, the one before it the state after the fourth Up.
  const ScreenFrame& onMessage = frames[frames.size() - 2];
  const ScreenFrame& backOnFirst = frames[frames.size() - 1];
  EXPECT_EQ(onMessage.CursorY, 17) << "Up from field 1 goes to the message";
  EXPECT_EQ(onMessage.AttrAt(24, 17), Settings.EditActiveColor);
  EXPECT_EQ(onMessage.AttrAt(26, 12), Settings.EditColor) << "the field left is repainted";
  EXPECT_EQ(backOnFirst.CursorY, 12) << "Down from the message goes to field 1";
  EXPECT_EQ(backOnFirst.Row(12).substr(25, 5), "Yes  ");
  EXPECT_EQ(backOnFirst.CursorX, 29) << "just after the word";

  // Right at the end of the factor's text: the message, cursor at its start;
  // Left there: the factor again, cursor after its text.
  Keys({ExtendedKey(Scan::End), Right, Left, Esc});
  CreditDialog(*app);
  const auto& more = console.Frames();
  const ScreenFrame& atStart = more[more.size() - 2];
  const ScreenFrame& atEnd = more[more.size() - 1];
  EXPECT_EQ(atStart.CursorY, 17);
  EXPECT_EQ(atStart.CursorX, 24);
  EXPECT_EQ(atEnd.CursorY, 16);
  // The factor's text "3" starts at column 24, so the cursor after it stands at 25.
  EXPECT_EQ(atEnd.CursorX, 25);
}

TEST_F(CreditDialogTest, DeleteUserAsksWithTheAccountsNameOverTheDialog) {
  StartInUploads();
  Current("demo.zip");
  // Up to Delete User, y, Enter; then the question: Left (Yes), Enter.
  Keys({Up, CharKey('y'), Enter, Left, Enter});
  CreditDialog(*app);
  EXPECT_EQ(Settings.CreditDeleteUser, 1);
  EXPECT_TRUE(Shown(22, 12, "Sure to kill Bob Uploader?"));
  EXPECT_EQ(bbs.ReadUser(1).Killed, 0xFFFF);
  // The credit is given even though the account is marked as killed in the same run: 50 + 30.
  EXPECT_EQ(bbs.ReadUser(1).Credit, 80);
  EXPECT_EQ(console.PendingEvents(), 0u);
}

// An entry without a record has no uploader to credit, so user.lst must stay as it was. Its notice
// must not reach the database either, neither as a new record nor in another entry's.
TEST_F(CreditDialogTest, EntryNotInTheDatabaseGetsTheNoticeInItsCopyOnly) {
  StartInUploads();
  const std::string before = UserList();
  ListEntry& fresh = Current("fresh.zip");
  Keys({Enter});
  CreditDialog(*app);
  EXPECT_EQ(Lines(fresh)[0], Granted3);
  EXPECT_EQ(fresh.Record.Offline, 1);
  EXPECT_EQ(UserList(), before);
  app.reset();  // writes the database back
  const auto records = bbs.ReadAreaDatabase(bbs.Conferences[0].Areas[0]);
  ASSERT_EQ(records.size(), 4u);
  for (const auto& r : records) EXPECT_NE(UpperCase(r.FileName.View()), "FRESH.ZIP");
  EXPECT_EQ(records[0].DescLines[2].Str(), "") << "the database record of demo.zip is untouched";
}

TEST_F(CreditDialogTest, AnIncompleteListingRefusesBeforeAnythingChanges) {
  StartInUploads();
  app->ListingIncomplete |= IncompleteDatabase;
  const std::string before = UserList();
  ListEntry& demo = Current("demo.zip");
  const std::vector<std::string> lines = Lines(demo);
  CreditDialog(*app);  // no keys queued: the dialog must not read any
  EXPECT_EQ(Lines(demo), lines);
  EXPECT_EQ(demo.Record.Offline, 0);
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(UserList(), before);
  EXPECT_EQ(VideoRow(1).substr(1, 45), "Listing incomplete: the record is not changed");
}

TEST_F(CreditDialogTest, BatchOfTaggedEntriesOpensTheDialogForEach) {
  StartInUploads();
  app->Tag(*Entry("demo.zip"));
  app->Tag(*Entry("tools.zip"));
  app->SelectIndex(app->Entries.IndexOf(Entry("demo.zip")));
  Keys({Enter, Enter, CharKey(27)});  // Escape closes the run's summary
  // Remembers how many frames exist before the run, so that the summary is looked for only among
  // those the run presents.
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F7));
  EXPECT_TRUE(Shown(5, 6, "Credited 2 of 2.", -1, first));
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_EQ(Lines(*Entry("demo.zip"))[2], Granted3);
  EXPECT_EQ(Lines(*Entry("tools.zip"))[0], Granted3);
  EXPECT_EQ(bbs.ReadUser(1).Credit, 80);
  // The second uploader starts at -5, and this upload is worth 4 points: 4 * 3 = 12 brings the
  // account to 7.
  EXPECT_EQ(bbs.ReadUser(2).Credit, -5 + 12);
}

TEST_F(CreditDialogTest, ADatabaseThatCannotBeWrittenRefusesBeforeAnythingChanges) {
  StartInUploads();
  ASSERT_EQ(::chmod(bbs.AreaDbHostPath(bbs.Conferences[0].Areas[0]).c_str(), 0444), 0);
  // The listing was loaded while the file could still be written, so the check has to be run again
  // for the program to notice the new mode.
  CheckDatabaseWritable(*app);
  const std::string before = UserList();
  ListEntry& demo = Current("demo.zip");
  const std::vector<std::string> lines = Lines(demo);
  CreditDialog(*app);  // no keys queued: the dialog must not read any
  EXPECT_EQ(Lines(demo), lines);
  EXPECT_EQ(app->AreaDirty, 0);
  EXPECT_EQ(UserList(), before) << "the credit would be given for a record that is never written";
  EXPECT_EQ(VideoRow(1).substr(1, 37), "Database not writable: read-only file");
}

}  // namespace
