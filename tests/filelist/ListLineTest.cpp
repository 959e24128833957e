// Display lines and their column formats.
#include <gtest/gtest.h>

#include <string>

#include "filelist/ListLine.h"
#include "filelist/Listing.h"

namespace {

// Checks the text of 80-column listing lines without an installation, console or disk. The size
// and time formats are tested alone first, then whole lines that BuildEntryLine makes from entries
// filled by MergeDirEntry or EntryFromRecord, and last RenewDescriptionColumn on a finished line.
// Times are packed as DOS does it, with the year since 1980 from bit 25 up and the seconds in the
// low five bits, which stay 0 here; from 2044 on the year reaches bit 31.
constexpr PackedTime Pack(int year, int month, int day, int hour, int minute) {
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5);
}

// Marks are placed by counting characters from the end, sign included: a comma before the last
// three, a dot before the last six. Shorter texts are filled with blanks to ten columns and longer
// ones cut at 11, so 1234567890 becomes 1234.567,890 and loses its final 0.
TEST(FormatSize, FromZeroToElevenDigits) {
  struct Case {
    std::int32_t n;
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {0, "         0", "one digit, nine blanks"},
      {7, "         7", "one digit"},
      {42, "        42", "two digits"},
      {999, "       999", "three digits: no comma yet"},
      {1000, "     1,000", "four digits get the comma"},
      {1234, "     1,234", "the example of four digits"},
      {12345, "    12,345", "five digits"},
      {123456, "   123,456", "six digits"},
      {1234567, " 1.234,567", "seven digits get the dot"},
      {12345678, "12.345,678", "eight digits fill ten columns"},
      {99999999, "99.999,999", "the largest ten-column text"},
      {100000000, "100.000,000", "from 100,000,000 the text has 11 characters"},
      {123456789, "123.456,789", "nine digits"},
      {1234567890, "1234.567,89", "ten digits: one dot, cut to 11"},
      {2147483647, "2147.483,64", "the largest size"},
      {-5, "        -5", "negative, short"},
      {-123, "     -,123", "the sign counts as a character before the comma"},
      {-1234567, "-1.234,567", "negative with both marks"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSize(c.n), c.text) << c.why;
}

// Fields are printed as they are packed, without a range check, except that a month outside 1 to
// 12 shows as Jan. With every bit set the year is 1980 + 127 = 2107, shown as 07, the month 15,
// the day 31, the hour 31 and the minute 63.
TEST(FormatDateTime, DayMonthYearHourMinute) {
  struct Case {
    PackedTime t;
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {0, "00-Jan-80 00:00", "Time 0 is day 00 of January 1980"},
      {Pack(1997, 3, 5, 14, 7), "05-Mar-97 14:07", "leading zeros"},
      {Pack(2024, 12, 31, 23, 59), "31-Dec-24 23:59", "the last month"},
      {Pack(2000, 1, 1, 0, 0), "01-Jan-00 00:00", "the year modulo 100"},
      {Pack(2107, 6, 15, 9, 30) | 29, "15-Jun-07 09:30", "seconds are not shown"},
      {Pack(1990, 13, 2, 1, 1), "02-Jan-90 01:01", "month 13 shows as Jan"},
      {Pack(1990, 0, 2, 1, 1), "02-Jan-90 01:01", "month 0 shows as Jan"},
      {static_cast<PackedTime>(0xFFFFFFFFu), "31-Jan-07 31:63", "every bit set: fields as packed"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.t), c.text) << c.why;
}

// An entry as the directory search alone makes it, with no record behind it.
ListEntry DiskEntry(const std::string& name, std::uint8_t attr, std::int32_t size, PackedTime time) {
  ListEntry e;
  DosFindData found;
  found.Name = name;
  found.Attr = attr;
  found.Size = size;
  found.Time = time;
  MergeDirEntry(e, found);
  return e;
}

// An entry as the database alone makes it: until a MergeDirEntry follows, its file counts as not
// on disk.
ListEntry RecordEntry(const std::string& name, const std::string& path, std::int32_t size, PackedTime when) {
  AreaFileRecord r;
  r.FileName = name;
  r.Path = path;
  r.FileSize = size;
  r.WhenUp = when;
  ListEntry e;
  EntryFromRecord(e, r);
  return e;
}

// In capitals and with the closing backslash: a record's Path must equal this character for
// character to count as in the directory.
constexpr const char* Dir = "C:\\FILES\\UP\\";
const PackedTime T = Pack(2024, 5, 17, 12, 30);

TEST(BuildEntryLine, StatusAndSizeColumn) {
  struct Case {
    const char* why;
    ListEntry entry;
    std::uint8_t status;
    const char* column;
  };
  // The record comes first and the directory entry is merged into it, as in a load. The names
  // differ in case, and the size on disk, 2048, replaces the record's 1.
  ListEntry both = RecordEntry("both.zip", Dir, 1, T);
  DosFindData onDisk;
  onDisk.Name = "BOTH.ZIP";
  onDisk.Attr = AttrArchive;
  onDisk.Size = 2048;
  MergeDirEntry(both, onDisk);
  const Case cases[] = {
      {"the current directory", DiskEntry(".", AttrDirectory, 0, T), StatusDirectory, " <CURRENT>"},
      {"the parent directory", DiskEntry("..", AttrDirectory, 0, T), StatusDirectory, "  <PARENT>"},
      {"another directory", DiskEntry("Sub", AttrDirectory, 0, T), StatusDirectory, "     <DIR>"},
      {"a read-only directory is a directory", DiskEntry("RO", AttrDirectory | AttrReadOnly, 0, T), StatusDirectory,
       "     <DIR>"},
      {"a file without a record", DiskEntry("new.zip", AttrArchive, 1234, T), StatusNotOnline, "     1,234"},
      {"a file with its record shows the size on disk", both, StatusOnline, "     2,048"},
      {"a record of this directory without its file", RecordEntry("gone.zip", Dir, 5, T), StatusNotFound, " <DELETED>"},
      {"a record of another directory", RecordEntry("far.zip", "C:\\OTHER\\", 5, T), StatusNotInDir, " <DELETED>"},
      {"a record whose Path is in lower case", RecordEntry("low.zip", "c:\\files\\up\\", 5, T), StatusNotInDir,
       " <DELETED>"},
      {"a record whose Path lacks the backslash", RecordEntry("nobs.zip", "C:\\FILES\\UP", 5, T), StatusNotInDir,
       " <DELETED>"},
  };
  // Each case is copied because BuildEntryLine writes Status and Line into the entry it is given.
  for (Case c : cases) {
    BuildEntryLine(c.entry, Dir, false);
    EXPECT_EQ(c.entry.Status, c.status) << c.why;
    // Offset 13 follows one blank and the twelve columns of the name.
    EXPECT_EQ(c.entry.Line.View().substr(13, 10), c.column) << c.why;
    EXPECT_EQ(c.entry.Line.Size(), 80u) << c.why;
  }
}

TEST(BuildEntryLine, ColumnsOfTheLine) {
  ListEntry e = DiskEntry("readme.txt", AttrArchive, 1234, Pack(1997, 3, 5, 14, 7));
  e.Description = "A text to read";
  BuildEntryLine(e, Dir, true);
  // Offsets: name from 1, size from 13, time from 24, description from 40, with a blank before the
  // name, the time and the description.
  std::string expected = " readme.txt       1,234 05-Mar-97 14:07 A text to read";
  expected.resize(80, ' ');
  EXPECT_EQ(e.Line.View(), expected);
}

// The 11-character size moves all that follows one column right. The description then starts at
// offset 41, which leaves 80 - 41 = 39 columns for its 40 characters.
TEST(BuildEntryLine, LongNameIsCutToTwelveAndElevenDigitSizeShiftsTheRest) {
  ListEntry e = DiskEntry("averylongname.zip", AttrArchive, 123456789, 0);
  e.Description = std::string(40, 'd');
  BuildEntryLine(e, Dir, false);
  std::string line(e.Line.View());
  EXPECT_EQ(line.substr(0, 13), " averylongnam");
  EXPECT_EQ(line.substr(13, 11), "123.456,789");
  EXPECT_EQ(line.substr(24, 16), " 00-Jan-80 00:00");
  EXPECT_EQ(line.substr(40), " " + std::string(39, 'd')) << "the description loses its last character";
}

// The ten columns of <DELETED> stand in for the size, so the time keeps its usual offset 24.
TEST(BuildEntryLine, ARecordShowsItsWhenUpAndARecordNameOfFifteenIsCut) {
  ListEntry e = RecordEntry("fifteen-chars.x", Dir, 0, Pack(2001, 2, 3, 4, 5));
  BuildEntryLine(e, Dir, false);
  EXPECT_EQ(e.Line.View().substr(1, 12), "fifteen-char");
  EXPECT_EQ(e.Line.View().substr(24, 15), "03-Feb-01 04:05");
}

// The result tells whether the rule for a missing description was applied, not whether it found a
// text. It needs both the flag and an empty description.
TEST(BuildEntryLine, MissingDescriptionRule) {
  AreaFileRecord r;
  r.FileName = "demo.zip";
  r.DescLines[0] = "The demo";
  ListEntry withRecord;
  EntryFromRecord(withRecord, r);
  EXPECT_TRUE(BuildEntryLine(withRecord, Dir, true));
  EXPECT_EQ(withRecord.Description.View(), "The demo");

  // A directory entry has no record to take a text from, yet the result is true.
  ListEntry dir = DiskEntry(".", AttrDirectory, 0, 0);
  EXPECT_TRUE(BuildEntryLine(dir, Dir, true)) << "fires even when the result stays empty";
  EXPECT_TRUE(dir.Description.Empty());

  ListEntry kept;
  EntryFromRecord(kept, r);
  kept.Description = "From DESCRIPT.ION";
  EXPECT_FALSE(BuildEntryLine(kept, Dir, true)) << "a description is never replaced";
  EXPECT_EQ(kept.Description.View(), "From DESCRIPT.ION");

  ListEntry off;
  EntryFromRecord(off, r);
  EXPECT_FALSE(BuildEntryLine(off, Dir, false));
  EXPECT_TRUE(off.Description.Empty());
  EXPECT_EQ(off.Line.View().substr(40), std::string(40, ' '));
}

// The wide size makes the line's head exactly 40 characters: 1 + 12 + 11 + 1 + 15. The renewal
// writes from offset 40 whatever the size, so the new text takes the place of the blank after the
// time, and what is left of the old text is blanked.
TEST(RenewDescriptionColumn, ReplacesColumns41To80Only) {
  ListEntry e = DiskEntry("a.zip", AttrArchive, 123456789, 0);
  e.Description = "old";
  BuildEntryLine(e, Dir, false);
  std::string head(e.Line.View().substr(0, 40));
  e.Description = "new text";
  RenewDescriptionColumn(e);
  std::string expected = head + "new text";
  expected.resize(80, ' ');
  EXPECT_EQ(e.Line.View(), expected);
}

}  // namespace
