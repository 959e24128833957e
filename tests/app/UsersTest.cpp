// The uploader's account: the search of uindex, the update of its user.lst
// record, the kill question and the record lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "UsersFixture.h"
#include "bbs/UserIndexRecord.h"
#include "bbs/Users.h"
#include "core/SharedFile.h"
#include "fixtures/Bounded.h"
#include "platform/dos/Dos.h"

namespace {

// These tests credit the uploader of the current entry and compare the outcome with the bytes of
// user.lst. CreditUploader looks the name up in uindex, takes the position found there as the
// record number in user.lst, locks that record, may ask whether to kill the account, and writes it
// back. Accounts added to the installation must precede StartInUploads, which writes the files;
// changes to an entry's record or to Settings come after it. Keys for a question are queued before
// the call that asks it.
class UsersTest : public UsersFixture {
 protected:
  std::string ListBytes() const { return ReadHostFile(bbs.UserListHostPath()); }
  // Read from Settings at each call, so it is used after the program has started.
  std::string DataDir() const { return Settings.MainDataDir.Str(); }
};

TEST_F(UsersTest, UploaderFoundWhateverTheCaseOfEitherName) {
  StartInUploads();
  // "BOB UPLOADER" in the record, "Bob Uploader" in uindex; "CARLA CROW" and "carla crow".
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  // The factor in force is 3, so 10 points raise 50 to 80; for tools.zip below, -5 + 12 gives 7.
  EXPECT_EQ(bbs.ReadUser(1).Credit, 50 + 10 * 3);
  Current("tools.zip").Record.Uploader = "Carla Crow";
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  EXPECT_EQ(bbs.ReadUser(2).Credit, -5 + 4 * 3);
  EXPECT_EQ(bbs.ReadUser(0).Credit, 100) << "no other account changes";
}

TEST_F(UsersTest, SearchStopsAtTheFirstMatchAndExaminesTheLastRecord) {
  // The fixture's accounts hold records 0 to 2, so these become 3 and 4, and record 3 repeats the
  // name of record 1 in another case.
  bbs.User({.Name = "BOB UPLOADER", .Credit = 7}).User({.Name = "Last One", .Credit = 1});
  StartInUploads();
  int index = -1;
  ASSERT_EQ(DosOpen(DataDir() + "uindex", CurrentOpenMode(), index), DosOk);
  EXPECT_EQ(FindUserIndex(index, "BOB UPLOADER"), 1) << "the first of two matches";
  EXPECT_EQ(FindUserIndex(index, "LAST ONE"), 4) << "the last record";
  EXPECT_EQ(FindUserIndex(index, "NOBODY"), -1);
  EXPECT_EQ(FindUserIndex(index, "Last One"), -1) << "the name asked for is taken as given (upper case)";
  DosClose(index);

  // CreditUploader raises the name to upper case before the search, which is why this spelling
  // finds record 4 although FindUserIndex itself refuses mixed case.
  Current("last.zip").Record.Uploader = "last one";
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  EXPECT_EQ(bbs.ReadUser(4).Credit, 1 + 3);
  EXPECT_EQ(bbs.ReadUser(3).Credit, 7);
}

TEST_F(UsersTest, NameLongerThanTheIndexFieldIsCutBeforeTheSearch) {
  const std::string name35(35, 'Z');
  bbs.User({.Name = name35, .Credit = 0});
  StartInUploads();
  Current("last.zip").Record.Uploader = name35 + "Q";  // the record holds 35: Q is cut already
  EXPECT_EQ(Entry("last.zip")->Record.Uploader.Str(), name35);
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  // The new account is record 3, and 1 point times 3 is added to its 0.
  EXPECT_EQ(bbs.ReadUser(3).Credit, 3);
}

struct NoChangeCase {
  const char* why;
  const char* entry;
  std::string uploader;
  CreditOutcome outcome;
};

// Whole names are compared: "BOB" must not match "Bob Uploader", or a shortened name would credit
// someone else's account. An empty uploader has its own outcome and does not count as a failed
// search.
TEST_F(UsersTest, NothingChangesForAMissingOrEmptyUploader) {
  StartInUploads();
  const std::string before = ListBytes();
  const std::vector<NoChangeCase> cases = {
      {"a name not in uindex", "last.zip", "Nobody Known", CreditOutcome::NotInIndex},
      {"an empty uploader", "fresh.zip", "", CreditOutcome::NoUploader},
      {"a name that is a prefix of one in uindex", "last.zip", "BOB", CreditOutcome::NotInIndex},
  };
  for (const NoChangeCase& c : cases) {
    Current(c.entry).Record.Uploader = c.uploader;
    EXPECT_EQ(CreditUploader(*app), c.outcome) << c.why;
    EXPECT_EQ(ListBytes(), before) << c.why;
  }
}

TEST_F(UsersTest, MissingUserFilesChangeNothing) {
  StartInUploads();
  Current("demo.zip");
  // user.lst goes first while uindex still answers, so the search succeeds and opening the list is
  // what fails. Once both are gone the index is reported, as it is opened first.
  std::filesystem::remove(bbs.UserListHostPath());
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::ListNotOpened);
  EXPECT_FALSE(HostFileExists(bbs.UserListHostPath())) << "user.lst is not created";
  std::filesystem::remove(bbs.UserIndexHostPath());
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::IndexNotOpened);
}

TEST_F(UsersTest, IndexLongerThanTheUserListWritesNoRecordWhereNoneWasRead) {
  // Ghost is record 3 in uindex, but user.lst ends after record 2. Writing at that position would
  // append an account that was never read.
  bbs.User({.Name = "Ghost", .Credit = 0, .InUserList = false});
  StartInUploads();
  const std::string before = ListBytes();
  Current("last.zip").Record.Uploader = "GHOST";
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::NoAccount);
  EXPECT_EQ(ListBytes(), before) << "user.lst neither grows nor changes";

  // A user.lst that ends inside record 2: that record is not there either.
  WriteHostFile(bbs.UserListHostPath(), before.substr(0, 2 * UserRecordBytes + 100));
  Current("tools.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::NoAccount);
  // The size shows that the cut record was not filled up to its full length.
  EXPECT_EQ(ListBytes().size(), 2u * UserRecordBytes + 100);
}

struct FactorCase {
  const char* why;
  std::int16_t factor;
  std::int16_t points;
  std::int16_t credit;
  std::int16_t expected;
};

// Product and sum are kept to the low 16 bits, read as signed: 32760 + 10 = 32770 becomes -32766,
// and 100 * 1000 = 100000 becomes 34464, read as -31072. With -2 * -2 the result is 4, so the sign
// bits of the factors must not leak into the product.
TEST_F(UsersTest, CreditChangesByPointsTimesFactorIn16Bits) {
  StartInUploads();
  const std::vector<FactorCase> cases = {
      {"a negative factor debits", -2, 10, 50, 30},
      {"factor 1", 1, 10, 50, 60},
      {"the sum wraps at the top of the field", 1, 10, 32760, -32766},
      {"the product wraps too", 100, 1000, 0, static_cast<std::int16_t>(100000 & 0xFFFF)},
      {"a debit below zero", -3, 10, 5, -25},
      {"a debit of negative points: both halves high, the product still in 16 bits", -2, -2, 0, 4},
      {"the largest halves", -1, -1, 7, 8},
  };
  for (const FactorCase& c : cases) {
    bbs.Users[1].Credit = c.credit;
    // The installation is written anew so that each case starts from its own credit and not from
    // the sum the last one left.
    bbs.Write();
    Current("demo.zip").Record.Points = c.points;
    Settings.CreditFactor = c.factor;
    EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written) << c.why;
    EXPECT_EQ(bbs.ReadUser(1).Credit, c.expected) << c.why;
  }
}

TEST_F(UsersTest, OnlyTheCreditAndKilledBytesOfTheOneRecordChange) {
  StartInUploads();
  const std::string before = ListBytes();
  Settings.CreditDeleteUser = 1;
  // The question starts on No; Left moves to Yes and Enter takes it.
  Keys({ExtendedKey(Scan::Left), CharKey(13)});
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  const std::string after = ListBytes();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::size_t at = i - UserRecordBytes;
    // Two 16-bit fields of record 1 may differ, at offsets 271 and 291. For bytes before the
    // record the unsigned offset wraps to a huge number, so the range test keeps the exception
    // inside record 1.
    if (i >= UserRecordBytes && i < 2 * UserRecordBytes && (at == 271 || at == 272 || at == 291 || at == 292)) continue;
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(bbs.ReadUser(1).Killed, 0xFFFF);
  EXPECT_EQ(bbs.ReadUser(1).Credit, 80);
}

// One run of the kill question: the keys it is given and the mark expected in the account
// afterwards.
struct KillCase {
  const char* why;
  std::vector<BiosKey> keys;
  std::uint16_t killed;
};

// Esc counts as No even with Yes chosen. The answer decides about the mark alone: the credit goes
// from 50 to 80 in all three cases.
TEST_F(UsersTest, KillQuestionSetsTheMarkOnlyOnYesAndTheCreditGoesOnEither) {
  StartInUploads();
  Settings.CreditDeleteUser = 1;
  const std::vector<KillCase> cases = {
      {"Enter on the first choice, No", {CharKey(13)}, 0},
      {"Esc after choosing Yes", {ExtendedKey(Scan::Left), CharKey(27)}, 0},
      {"Yes chosen, then Enter", {ExtendedKey(Scan::Right), CharKey(13)}, 0xFFFF},
  };
  for (const KillCase& c : cases) {
    // Puts the mark back to 0 and the credit to 50; otherwise the credit would grow by 30 with
    // each case.
    bbs.Write();
    for (BiosKey k : c.keys) console.PushKey(k);
    Current("demo.zip");
    EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written) << c.why;
    EXPECT_EQ(bbs.ReadUser(1).Killed, c.killed) << c.why;
    EXPECT_EQ(bbs.ReadUser(1).Credit, 80) << c.why;
    // An empty queue shows that the question read exactly the keys meant for it; a leftover would
    // answer the next case.
    EXPECT_EQ(console.PendingEvents(), 0u) << c.why;
  }
}

// A factor of 0 does not skip the account: 50 + 10 * 0 leaves the credit as it was, but the
// question is still asked and the record still written.
TEST_F(UsersTest, FactorZeroWithDeleteUserKillsAndLeavesTheCredit) {
  StartInUploads();
  Settings.CreditDeleteUser = 1;
  Settings.CreditFactor = 0;
  Keys({ExtendedKey(Scan::Left), CharKey(13)});
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  EXPECT_EQ(bbs.ReadUser(1).Killed, 0xFFFF);
  EXPECT_EQ(bbs.ReadUser(1).Credit, 50);
}

// startYes is the button chosen when the window opens; answer is what Confirm must return after
// the keys.
struct ConfirmCase {
  const char* why;
  bool startYes;
  std::vector<BiosKey> keys;
  bool answer;
};

// With two buttons Left and Right both mean switch, so one press of either reaches the other
// button and two presses come back. Enter returns the chosen button and Esc returns no; the other
// keys tried here change nothing.
TEST_F(UsersTest, ConfirmKeys) {
  StartInUploads();
  const std::vector<ConfirmCase> cases = {
      {"Enter on No", false, {CharKey(13)}, false},
      {"Enter on Yes as the start", true, {CharKey(13)}, true},
      {"Left switches to Yes", false, {ExtendedKey(Scan::Left), CharKey(13)}, true},
      {"Right switches too", false, {ExtendedKey(Scan::Right), CharKey(13)}, true},
      {"two switches come back", false, {ExtendedKey(Scan::Left), ExtendedKey(Scan::Right), CharKey(13)}, false},
      {"Esc on Yes is no", true, {CharKey(27)}, false},
      {"letters, Space, Up and F1 are ignored",
       false,
       {CharKey('y'), CharKey('Y'), CharKey(' '), ExtendedKey(Scan::Up), ExtendedKey(Scan::F1), CharKey(13)},
       false},
      {"ignored keys leave Yes chosen", true, {CharKey('n'), ExtendedKey(Scan::Down), CharKey(13)}, true},
  };
  for (const ConfirmCase& c : cases) {
    for (BiosKey k : c.keys) console.PushKey(k);
    EXPECT_EQ(Confirm(20, 10, "Sure to kill ANNA?", c.startYes), c.answer) << c.why;
    EXPECT_EQ(console.PendingEvents(), 0u) << c.why;
  }
}

TEST_F(UsersTest, ConfirmWindowAndButtonsAndTheScreenComesBack) {
  StartInUploads();
  console.PushKey(ExtendedKey(Scan::Left));
  console.PushKey(CharKey(13));
  const std::string row12 = VideoRow(12);
  Confirm(20, 10, "Sure to kill ANNA?", false);
  // The last two frames are the window as it waited for Left and as it waited for Enter, so they
  // show the buttons before and after the switch.
  const ScreenFrame& first = console.Frames()[console.Frames().size() - 2];
  const ScreenFrame& second = console.Last();
  EXPECT_EQ(first.CharAt(20, 10), 0xD5) << "double top, single sides";
  // The window is 16 columns wider than its question: 18 characters give 34 columns, from 20 to
  // 53.
  EXPECT_EQ(first.CharAt(53, 10), 0xB8);
  EXPECT_EQ(first.CharAt(20, 14), 0xD4);
  EXPECT_EQ(first.CharAt(53, 14), 0xBE);
  EXPECT_EQ(first.AttrAt(20, 10), Settings.FrameColor);
  EXPECT_EQ(first.Row(12).substr(21, 18), "Sure to kill ANNA?");
  EXPECT_EQ(first.AttrAt(22, 12), Settings.TextColor);
  // The buttons follow the question after two blanks: it starts in column 22, so they start at 22
  // + 18 + 2 = 42, index 41.
  EXPECT_EQ(first.Row(12).substr(41, 9), " Yes  No ");
  EXPECT_EQ(first.AttrAt(42, 12), Settings.EditColor);
  EXPECT_EQ(first.AttrAt(47, 12), Settings.EditActiveColor) << "No chosen at first";
  EXPECT_EQ(second.AttrAt(42, 12), Settings.EditActiveColor) << "Yes chosen after Left";
  EXPECT_EQ(second.AttrAt(47, 12), Settings.EditColor);
  EXPECT_EQ(VideoRow(12), row12) << "what the window covered comes back";
}

TEST_F(UsersTest, KillQuestionOfTheLongestNameStaysOnTheScreen) {
  // This text has 34 characters; the "s" added below brings it to the 35 that the name field of
  // the index holds.
  const std::string name35 = "A Very Long User Name Of 35 Letter";
  bbs.Users[1].Name = name35 + "s";
  StartInUploads();
  Settings.CreditDeleteUser = 1;
  Keys({CharKey(13)});
  Current("demo.zip").Record.Uploader = name35 + "s";
  CreditUploader(*app);
  const ScreenFrame& f = console.Last();
  // 49 characters of question: the window moves left so that it ends at column 80.
  EXPECT_EQ(f.CharAt(16, 10), 0xD5);
  EXPECT_EQ(f.CharAt(80, 10), 0xB8);
  EXPECT_EQ(f.Row(12).substr(17, 49), "Sure to kill " + name35 + "s?");
  EXPECT_EQ(f.Row(12).substr(68, 9), " Yes  No ");
}

TEST_F(UsersTest, KillQuestionShowsTheAccountNameAsLongAsItsLengthByteSays) {
  StartInUploads();
  // user.lst spells the account longer than uindex can: the question shows it whole.
  const std::string name = "Bob Uploader of the Forty-Letter Sysops!";
  std::string list = ListBytes();
  // A record begins with the length byte of the name and the characters follow, so both are
  // patched in the raw bytes of record 1. uindex keeps "Bob Uploader", by which the account is
  // still found.
  list[UserRecordBytes] = static_cast<char>(name.size());
  list.replace(UserRecordBytes + 1, name.size(), name);
  WriteHostFile(bbs.UserListHostPath(), list);
  Settings.CreditDeleteUser = 1;
  Keys({CharKey(13)});
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  // 54 characters of question: the window starts at column 11 to end at 80.
  EXPECT_TRUE(Shown(13, 12, "Sure to kill " + name + "?"));
  // The length byte and the 40 characters, 41 bytes, must come through the write of the credit
  // unchanged.
  EXPECT_EQ(ListBytes().substr(UserRecordBytes, 41), list.substr(UserRecordBytes, 41));
}

TEST_F(UsersTest, RecordLockedByAnotherOpenIsNotWrittenAndEscapeEndsTheWait) {
  StartInUploads();
  const std::string before = ListBytes();
  int other = ::open(bbs.UserListHostPath().c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = UserRecordBytes + 291;  // one byte inside record 1 suffices
  lock.l_len = 1;
  // A lock of this kind belongs to the open file and not to the process, so it stands against the
  // program's own open of user.lst although both are in one process. An ordinary process lock
  // would not conflict here.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);

  // Escape is queued before the call, as the wait for the lock would otherwise go on with no key
  // to end it.
  console.PushChar(27);
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Locked);
  EXPECT_EQ(ListBytes(), before);
  EXPECT_TRUE(Shown(1, 1, " Waiting for user.lst")) << "the wait says what it waits for";

  Current("tools.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written) << "record 2 is not locked";
  ::close(other);
  // Closing the descriptor released the lock, and the same credit now goes through: 50 + 30 = 80,
  // which also shows that the refused attempt had added nothing.
  Current("demo.zip");
  EXPECT_EQ(CreditUploader(*app), CreditOutcome::Written);
  EXPECT_EQ(bbs.ReadUser(1).Credit, 80);
}

// Three handles on one file exclude each other by byte range, as separate programs would. The
// steps build on one another: each result depends on the locks still held from the lines before.
TEST_F(UsersTest, LockRangeExcludesOtherOpensOnOverlappingBytesOnly) {
  StartInUploads();
  const std::string file = DataDir() + "user.lst";
  int a = -1, b = -1, reader = -1;
  ASSERT_EQ(DosOpen(file, AccessReadWrite | ShareDenyNone, a), DosOk);
  ASSERT_EQ(DosOpen(file, AccessReadWrite | ShareDenyNone, b), DosOk);
  ASSERT_EQ(DosOpen(file, AccessRead | ShareDenyNone, reader), DosOk);
  EXPECT_EQ(DosLockRange(a, UserRecordBytes, UserRecordBytes, true), DosOk);
  EXPECT_EQ(DosLockRange(a, UserRecordBytes, UserRecordBytes, true), DosOk) << "the holder may lock again";
  EXPECT_EQ(DosLockRange(b, UserRecordBytes, UserRecordBytes, true), DosAccessDenied);
  // Record 1 covers the bytes from UserRecordBytes to 2 * UserRecordBytes - 1, so this is its last
  // byte.
  EXPECT_EQ(DosLockRange(b, 2 * UserRecordBytes - 1, 1, true), DosAccessDenied) << "the last byte overlaps";
  EXPECT_EQ(DosLockRange(b, 0, UserRecordBytes, true), DosOk) << "the record before does not";
  EXPECT_EQ(DosLockRange(reader, UserRecordBytes, 10, true), DosAccessDenied) << "a reader's lock too";
  EXPECT_EQ(DosLockRange(reader, 3 * UserRecordBytes, 10, true), DosOk);
  EXPECT_EQ(DosLockRange(a, 3 * UserRecordBytes, 10, true), DosAccessDenied) << "a reader's lock keeps writers out";
  EXPECT_EQ(DosLockRange(a, UserRecordBytes, UserRecordBytes, false), DosOk);
  // One unlock was enough although the first handle had locked the range twice: repeated locks by
  // the holder are not counted.
  EXPECT_EQ(DosLockRange(b, UserRecordBytes, UserRecordBytes, true), DosOk) << "free after the unlock";
  DosClose(b);
  // The second handle held records 0 and 1 when it was closed; record 0 can be taken now without
  // an explicit unlock.
  EXPECT_EQ(DosLockRange(a, 0, UserRecordBytes, true), DosOk) << "closing a handle frees its locks";
  EXPECT_EQ(DosLockRange(a, -1, 10, true), DosInvalidFunction);
  // A length of 0 is refused here because the host's fcntl would take it to mean everything up to
  // the end of the file.
  EXPECT_EQ(DosLockRange(a, 0, 0, true), DosInvalidFunction);
  EXPECT_EQ(DosLockRange(12345, 0, 1, true), DosInvalidHandle);
  DosClose(a);
  DosClose(reader);
}

// The search reads no further than user.lst can hold accounts; a uindex that
// is a device (a link to /dev/zero reads for ever) is not opened at all. Both
// run in a child process, so that a search without end fails the test.
TEST_F(UsersTest, TheSearchEndsWhereTheUserListEnds) {
  StartInUploads();
  // A sparse uindex of MaxUserRecords + 1 records with one name in it.
  auto indexWithNameAt = [&](std::int64_t position) {
    const std::string path = bbs.UserIndexHostPath();
    // Truncating to nothing before the file is extended leaves zero bytes throughout, so the name
    // placed by an earlier call is gone.
    int fd = ::open(path.c_str(), O_RDWR | O_TRUNC);
    EXPECT_GE(fd, 0);
    // One record more than user.lst can have accounts, so that position MaxUserRecords exists in
    // the file and the search has to stop short of it by its own limit.
    EXPECT_EQ(::ftruncate(fd, (MaxUserRecords + 1) * UserIndexRecordBytes), 0);
    UserIndexRecord record;
    record.IndexName = "FAR AWAY";
    char bytes[UserIndexRecordBytes];
    RecordToBytes(record, bytes);
    EXPECT_EQ(::pwrite(fd, bytes, sizeof bytes, position * UserIndexRecordBytes), UserIndexRecordBytes);
    ::close(fd);
  };
  auto search = [&] {
    int index = -1;
    EXPECT_EQ(DosOpen(DataDir() + "uindex", CurrentOpenMode(), index), DosOk);
    std::int64_t found = FindUserIndex(index, "FAR AWAY");
    DosClose(index);
    return found;
  };
  // Positions count from 0, so the last one that can belong to an account is MaxUserRecords - 1.
  indexWithNameAt(MaxUserRecords - 1);
  EXPECT_EQ(search(), MaxUserRecords - 1) << "the last account user.lst can hold";
  indexWithNameAt(MaxUserRecords);
  EXPECT_EQ(search(), -1) << "a record beyond every account user.lst can hold names none";

  // The file has to go first, as a symbolic link cannot be created over an existing name.
  std::filesystem::remove(bbs.UserIndexHostPath());
  std::filesystem::create_symlink("/dev/zero", bbs.UserIndexHostPath());
  Current("demo.zip");
  // The child turns the outcome into its exit code: 0 if the index was refused at opening, 1 for
  // any other outcome.
  const int code = ExitCodeWithin(20, [&] { return CreditUploader(*app) == CreditOutcome::IndexNotOpened ? 0 : 1; });
  EXPECT_EQ(code, 0) << "-1: the search of a device did not end";
}

}  // namespace
