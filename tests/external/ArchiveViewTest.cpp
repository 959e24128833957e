// The lines of the archive list: the comment, the columns of a member, the
// total and the fault, and which listings are shown as a list at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SettingsRecord.h"
#include "external/ArchiveView.h"
#include "fixtures/ArchiveMaker.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

namespace {

// Builds ArchiveListing values, turns them into display lines and compares text, order and colour;
// the last test lists a real tar.gz file instead. Texts() checks that each line is exactly 80
// characters wide and then strips the blanks at its end, so the expected strings need no padding.
// TwoMembers() supplies a plain listing to which tests add a comment, a fault or an encrypted
// member. The same listings serve to check which ones count as archives and at which line their
// members begin.
std::vector<std::string> Texts(const ArchiveListing& listing) {
  std::vector<std::string> texts;
  for (const ArchiveViewLine& line : ArchiveViewLines(listing)) {
    // The width has to be checked before the trimming, which loses it. A failure is reported, but
    // the text is still collected.
    EXPECT_EQ(line.Text.size(), 80u);
    std::string text = line.Text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    texts.push_back(text);
  }
  return texts;
}

// Byte C4h is the horizontal line of code page 437. The line has no blanks at its end, so Texts()
// returns it at its full width.
const std::string Rule(80, '\xC4');

// Has neither comment nor fault, so its lines are the heading, a rule, two members, a rule and the
// total. The members are at indexes 2 and 3.
ArchiveListing TwoMembers() {
  ArchiveListing listing;
  listing.Format = "ZIP";
  listing.Members = {{"FILE_ID.DIZ", 56, PackDosTime(2024, 5, 17, 12, 30), false},
                     {"DOCS/GUIDE.TXT", 1234567, PackDosTime(1999, 12, 31, 23, 58), false}};
  return listing;
}

// Sizes in the file list's format and column: "1.234,567" in 10 characters.
TEST(ArchiveViewTest, MembersInColumnsBetweenTheHeadingAndTheTotal) {
  // The total is 56 + 1,234,567 = 1,234,623. The slash in the stored name is shown as a backslash.
  const std::vector<std::string> expected = {
      " Name                                                     Size  Date",
      Rule,
      " FILE_ID.DIZ                                                56  17-May-24 12:30",
      " DOCS\\GUIDE.TXT                                      1.234,567  31-Dec-99 23:58",
      Rule,
      " 2 members                                           1.234,623",
  };
  EXPECT_EQ(Texts(TwoMembers()), expected);
}

TEST(ArchiveViewTest, TheCommentComesFirstWithoutItsColourCodes) {
  ArchiveListing listing = TwoMembers();
  // The colour codes stand at the start, in the middle and at the end of the first line. The empty
  // line that ends the comment adds no row of its own: only one blank line comes before the
  // heading.
  listing.Comment = "\x1b[1;33mUploaded to \x1b[36mthe zirk BBS\x1b[0m\r\nCall us!\r\n\r\n";
  const std::vector<std::string> texts = Texts(listing);
  // Stops the test before texts[3] could be read from a shorter list.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], " Uploaded to the zirk BBS");
  EXPECT_EQ(texts[1], " Call us!");
  EXPECT_EQ(texts[2], "") << "a blank line between the comment and the list";
  EXPECT_EQ(texts[3].substr(0, 5), " Name");
  // The colour comes from the settings, not from the bold yellow that the comment asked for.
  EXPECT_EQ(ArchiveViewLines(listing)[0].Attr, Settings.TextColor);
}

// A size of -1 means unknown and shows as '?', and a date of 0 leaves its column empty. A name has
// 50 characters of room: the long one, 68 characters, becomes "..." and its last 47, which are 39
// times 'd' and "\END.TXT".
TEST(ArchiveViewTest, WhatAMemberLineShowsOfOddMembers) {
  const struct {
    const char* why;
    ArchiveMember member;
    // The whole line without the blanks at its end. Sizes of up to ten characters end in the same
    // column; one of eleven ends a column further right and pushes the date along.
    std::string line;
  } cases[] = {
      {"a directory",
       {"DOCS/", 0, PackDosTime(2024, 1, 1), true},
       " DOCS\\                                                   <DIR>  01-Jan-24 00:00"},
      {"no size and no date",
       {"STREAM.BIN", -1, 0, false},
       " STREAM.BIN                                                  ?"},
      {"control characters show as '?'",
       {"A\x1b[2JB\x07.TXT", 1, 0, false},
       " A?[2JB?.TXT                                                 1"},
      {"a name too long keeps its end",
       {std::string(60, 'd') + "/END.TXT", 1, 0, false},
       " ..." + std::string(39, 'd') + "\\END.TXT" + std::string(10, ' ') + "1"},
      {"from 100,000,000 bytes the size takes 11 characters and moves the date",
       {"CD.ISO", 123456789, PackDosTime(2024, 1, 1), false},
       " CD.ISO                                             123.456,789  01-Jan-24 00:00"},
      {"from a billion bytes the file list's format would be cut: plain digits",
       {"BIG.ISO", 5000000000LL, 0, false},
       " BIG.ISO                                            5000000000"},
      {"eleven digits take the eleventh column",
       {"HUGE.IMG", 12345678901LL, 0, false},
       " HUGE.IMG                                           12345678901"},
      {"just below a billion the file list's format still fits",
       {"DVD.ISO", 999999999LL, 0, false},
       " DVD.ISO                                            999.999,999"},
  };
  for (const auto& c : cases) {
    ArchiveListing listing;
    // The member is the only one, so its line is at index 2, after the heading and the rule.
    listing.Members = {c.member};
    EXPECT_EQ(Texts(listing)[2], c.line) << c.why;
  }
}

TEST(ArchiveViewTest, AFaultIsTheLastLineInItsColour) {
  ArchiveListing listing = TwoMembers();
  // A status, a DOS error code and a text. The status picks the opening words of the line and the
  // text follows them.
  listing.Fault = {ArchiveStatus::Damaged, DosOk, "Truncated input file"};
  const std::vector<ArchiveViewLine> lines = ArchiveViewLines(listing);
  // The 39th character is a blank, which shows that nothing follows the message.
  EXPECT_EQ(lines.back().Text.substr(0, 39), " Damaged archive: Truncated input file ");
  EXPECT_EQ(lines.back().Attr, Settings.NotOnlineColor);
  listing.Fault = {ArchiveStatus::Unsupported, DosOk, "Unsupported ZIP compression method (19: lz77)"};
  // "lines" still holds the list with the damaged fault. Equal sizes mean that a fault takes one
  // line whatever its status.
  EXPECT_EQ(lines.size(), ArchiveViewLines(listing).size());
  EXPECT_EQ(ArchiveViewLines(listing).back().Text.substr(0, 71),
            " Cannot be unpacked here: Unsupported ZIP compression method (19: lz77)");
  listing.Fault = {ArchiveStatus::Stopped, DosOk, "more than 65535 members"};
  EXPECT_EQ(ArchiveViewLines(listing).back().Text.substr(0, 41), " Listing stopped: more than 65535 members");
  // With no text of its own, the line gets its wording from the DOS error code.
  listing.Fault = {ArchiveStatus::CannotRead, DosReadFault, ""};
  EXPECT_EQ(ArchiveViewLines(listing).back().Text.substr(0, 32), " Not read to its end: read fault");
}

TEST(ArchiveViewTest, EncryptedMembersAreMarkedAndAFormatWithoutItsReaderSaysWhatToInstall) {
  ArchiveListing listing = TwoMembers();
  // Only the second member is encrypted, so the first shows what an unmarked line looks like.
  listing.Members[1].Encrypted = true;
  const std::vector<std::string> texts = Texts(listing);
  // The mark replaces the blank in column 1, so the name and the columns after it do not move.
  EXPECT_EQ(texts[3].substr(0, 15), "*DOCS\\GUIDE.TXT");
  EXPECT_EQ(texts[2].substr(0, 1), " ");
  // The explanation of the mark comes last, below the total.
  EXPECT_EQ(texts.back(), " * encrypted: it needs a password");
  // An index counted from 0 into the lines: the heading is 0 and the rule is 1.
  EXPECT_EQ(FirstMemberLine(listing), 2);

  ArchiveListing arj;
  arj.Format = "ARJ";
  // No member could be listed. The fault alone makes it an archive to show, with a last line that
  // says what to install.
  arj.Fault = {ArchiveStatus::NeedsUnar, DosOk, "ARJ"};
  EXPECT_TRUE(ShowsAsArchive(arj)) << "an archive, not its bytes";
  EXPECT_EQ(Texts(arj).back(), " ARJ archive: install unar to read it");
  listing.Comment = "one\r\ntwo\r\n";
  EXPECT_EQ(FirstMemberLine(listing), 5) << "after the comment, a blank line, the heading and its rule";
  EXPECT_EQ(Texts(listing)[5].substr(0, 12), " FILE_ID.DIZ");
}

TEST(ArchiveViewTest, WhichListingsAreShownAsAList) {
  ArchiveListing listing = TwoMembers();
  EXPECT_TRUE(ShowsAsArchive(listing));
  listing.Fault = {ArchiveStatus::Damaged, DosOk, "bad"};
  EXPECT_TRUE(ShowsAsArchive(listing)) << "a damaged archive is still an archive";
  // The format stays "ZIP", so from here on it is the fault that decides.
  listing.Members.clear();
  EXPECT_TRUE(ShowsAsArchive(listing)) << "even damaged before its first member";
  // This status outweighs the format name that is still set.
  listing.Fault = {ArchiveStatus::NotAnArchive, DosOk, ""};
  EXPECT_FALSE(ShowsAsArchive(listing));
  listing.Fault = {ArchiveStatus::CannotRead, DosReadFault, ""};
  EXPECT_FALSE(ShowsAsArchive(listing)) << "a file that failed before anything was known";
  // Has no members and no fault, so only the format differs between the two checks. A tar has no
  // signature at its end, just zero blocks, which other files may contain too; an empty zip still
  // has its end record.
  ArchiveListing zeros;
  zeros.Format = "TAR";
  EXPECT_FALSE(ShowsAsArchive(zeros)) << "zero blocks read as an empty tar are no archive to show";
  zeros.Format = "ZIP";
  EXPECT_TRUE(ShowsAsArchive(zeros)) << "an empty zip is one";
}

// Without libarchive an archive only it reads is still listed as an
// archive, and its last line says why it is not read.
TEST(ArchiveViewTest, WithoutLibarchiveTheListSaysWhyTheArchiveIsNotRead) {
  ResetDriveTable();
  TempDir dir;
  // A sound archive, so the fault expected below comes from the missing library and not from the
  // data.
  WriteHostFile(dir / "UPLOAD.TGZ", MakeArchive(ArchiveKind::TarGz, {{.Name = "FILE_ID.DIZ", .Bytes = "Hi\r\n"}}));
  std::string dos;
  ASSERT_TRUE(DosPathOf(dir / "UPLOAD.TGZ", dos));
  int handle = -1;
  ASSERT_EQ(DosOpen(dos, AccessRead | ShareDenyNone, handle), DosOk);
  ArchiveListing listing;
  // Has to be set before ListArchive runs, since the listing is what needs the library.
  UseArchiveLibrary("libzirk-none.so.0");
  ListArchive(handle, listing);
  // The name is replaced straight after the listing, before a failed ASSERT could leave the test
  // with the missing library still selected for later ones.
  UseArchiveLibrary("");
  DosClose(handle);
  EXPECT_TRUE(ShowsAsArchive(listing));
  const std::vector<std::string> texts = Texts(listing);
  // Calling back() on an empty vector is undefined, so an empty list ends the test here.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), " Damaged archive: Cannot read archives: libzirk-none.so.0 not found");
}

}  // namespace
