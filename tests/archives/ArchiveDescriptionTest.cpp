// The description packed into an archive: how its bytes become description
// lines, and what row 1 says when an archive gives none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archives/ArchiveDescription.h"
#include "fixtures/HeldFile.h"
#include "platform/AsciiCase.h"

namespace {

using Lines = std::vector<std::string>;

// Each case is raw bytes and the lines they must give. The order of steps shows in the 40 x, 10
// blanks and y: the cut at 45 leaves 40 x and 5 blanks, and trimming then leaves 40 x. Some
// literals are split because a hex escape swallows following hex digits: "\x01b" would be one
// character, not two.
TEST(DescriptionLinesTest, BytesBecomeAtMostEightLinesOf45) {
  const struct {
    const char* why;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"CR LF, LF and CR all end a line", "one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
      {"a Ctrl-Z ends the text", "one\r\n\x1Atwo\r\n", {"one"}},
      {"control characters are removed",
       "a\x01"
       "b\x1B[1mc\x7F"
       "d",
       {"ab[1mcd"}},
      {"a tab is a blank", "a\tb", {"a b"}},
      {"trailing blanks are removed, leading ones kept", "  centred   \r\n", {"  centred"}},
      {"a line is cut to 45 characters", std::string(60, 'x'), {std::string(45, 'x')}},
      {"blanks left at the cut are removed", std::string(40, 'x') + std::string(10, ' ') + "y", {std::string(40, 'x')}},
      {"CP437 characters are kept",
       "\xDA\xC4\xC4\xBF \x81"
       "ber",
       {"\xDA\xC4\xC4\xBF \x81"
        "ber"}},
      {"no more than eight lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"empty lines inside are kept", "a\r\n\r\nb", {"a", "", "b"}},
      {"empty lines at the end are dropped", "a\r\n\r\n  \r\n\r\n", {"a"}},
      {"empty lines at the start are kept", "\r\n\r\na", {"", "", "a"}},
      {"nothing but blanks is no line", " \r\n\t\r\n", {}},
      {"an empty text", "", {}},
  };
  // The table is checked to its end even after a mismatch, and the reason text tells which case
  // failed.
  for (const auto& c : cases) EXPECT_EQ(DescriptionLines(c.bytes), c.lines) << c.why;
}

class ArchiveDescriptionTest : public ArchiveFixture {};

// What the description must become in whichever format it was packed. The box-drawing bytes have
// to come through unchanged, without conversion to another character set.
const Lines SeedLines = {"ZIRK TEST PACK v1.0", "\xDA\xC4 a test archive \xC4\xBF", "second line"};

// The same description is read from several archive formats and must give identical lines. In the
// two archives made here README.TXT comes first, so the reader has to look past the first member.
// The LZH one stores the name in lower case, which must still be found and still be reported as
// FILE_ID.DIZ.
TEST_F(ArchiveDescriptionTest, FileIdDizInsideAnArchiveGivesTheLines) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"made.zip", MakeArchive(ArchiveKind::Zip,
                               {{.Name = "README.TXT", .Bytes = "r"}, {.Name = "FILE_ID.DIZ", .Bytes = SeedDiz}})},
      {"made.lzh", MakeArchive(ArchiveKind::Lzh,
                               {{.Name = "README.TXT", .Bytes = "r"}, {.Name = "file_id.diz", .Bytes = SeedDiz}})},
      {"diz.zip", Seed("diz.zip")},
      {"diz.lzh", Seed("diz.lzh")},
      {"diz.7z", Seed("diz.7z")},
      {"diz.tgz", Seed("diz.tgz")},
      {"diz.cab", Seed("diz.cab")},
      {"diz.rar", Seed("diz.rar")},
  };
  for (const auto& c : cases) {
    // Adds the archive's name to a failure, since the expectations below are the same for each
    // format.
    SCOPED_TRACE(c.name);
    const ArchiveDescription description = ReadArchiveDescription(File(c.name, c.bytes));
    EXPECT_EQ(description.Outcome, DescriptionOutcome::Taken);
    EXPECT_EQ(description.Lines, SeedLines);
    EXPECT_EQ(description.Report, "Description from FILE_ID.DIZ of " + UpperCase(c.name))
        << "the name as the path gives it";
  }
}

TEST_F(ArchiveDescriptionTest, DescSdiIsTakenOnlyWithoutFileIdDiz) {
  const ArchiveDescription sdi = ReadArchiveDescription(File("sdi.zip", Seed("sdi.zip")));
  EXPECT_EQ(sdi.Outcome, DescriptionOutcome::Taken);
  EXPECT_EQ(sdi.Lines, Lines{"desc from sdi"});
  EXPECT_EQ(sdi.Report, "Description from DESC.SDI of SDI.ZIP");
  // DESC.SDI is stored first here, so taking whichever description comes first would give "sdi".
  // FILE_ID.DIZ has to win by its name, not by its position.
  const ArchiveDescription both = ReadArchiveDescription(File(
      "both.zip",
      MakeArchive(ArchiveKind::Zip, {{.Name = "DESC.SDI", .Bytes = "sdi"}, {.Name = "FILE_ID.DIZ", .Bytes = "diz"}})));
  EXPECT_EQ(both.Lines, Lines{"diz"});
}

// Separates the outcomes that leave a file without a description. A FILE_ID.DIZ in a subdirectory
// does not count, so sub.zip gives NoDescription, while empty.zip has the member but no line
// survives the trimming and gives Empty.
TEST_F(ArchiveDescriptionTest, WhyNoDescriptionWasTaken) {
  // Twenty bytes keep the start of the ZIP and lose the central directory at its end. The file
  // must still be recognised as an archive and reported as Damaged, not as NotAnArchive.
  const std::string truncated = Seed("diz.zip").substr(0, 20);
  const struct {
    const char* name;
    std::string bytes;
    DescriptionOutcome outcome;
    std::string report;
  } cases[] = {
      {"none.zip", MakeArchive(ArchiveKind::Zip, {{.Name = "README.TXT", .Bytes = "r"}}),
       DescriptionOutcome::NoDescription, "No FILE_ID.DIZ in NONE.ZIP"},
      {"none.lzh", MakeArchive(ArchiveKind::Lzh, {{.Name = "README.TXT", .Bytes = "r"}}),
       DescriptionOutcome::NoDescription, "No FILE_ID.DIZ in NONE.LZH"},
      {"sub.zip", MakeArchive(ArchiveKind::Zip, {{.Name = "SUB/FILE_ID.DIZ", .Bytes = "deep"}}),
       DescriptionOutcome::NoDescription, "No FILE_ID.DIZ in SUB.ZIP"},
      {"dotdot.zip", Seed("dotdot.zip"), DescriptionOutcome::NoDescription, "No FILE_ID.DIZ in DOTDOT.ZIP"},
      {"readme.txt", "Just text\r\n", DescriptionOutcome::NotAnArchive, "Not an archive: README.TXT"},
      {"empty.zip", MakeArchive(ArchiveKind::Zip, {{.Name = "FILE_ID.DIZ", .Bytes = "\r\n  \r\n"}}),
       DescriptionOutcome::Empty, "FILE_ID.DIZ of EMPTY.ZIP is empty"},
      {"cut.zip", truncated, DescriptionOutcome::Damaged, "CUT.ZIP damaged: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ArchiveDescription description = ReadArchiveDescription(File(c.name, c.bytes));
    EXPECT_EQ(description.Outcome, c.outcome);
    EXPECT_TRUE(description.Lines.empty());
    // Compares only as many characters as the case gives, because the damaged report goes on with
    // a reason whose wording is not fixed here.
    EXPECT_EQ(description.Report.substr(0, c.report.size()), c.report);
  }
  // "CUT.ZIP damaged: " is 17 characters long, so a size above 18 means that at least two
  // characters of reason follow.
  EXPECT_GT(ReadArchiveDescription(File("cut.zip", truncated)).Report.size(), 18u) << "the fault is named";
  std::string missing;
  // The file is never created; only its DOS path is needed, to see that a failed open is told in
  // the report.
  ASSERT_TRUE(DosPathOf(dir / "gone.zip", missing));
  EXPECT_EQ(ReadArchiveDescription(missing).Report, "Not read: GONE.ZIP (file not found)");
}

TEST_F(ArchiveDescriptionTest, AnOversizedDescriptionGivesItsFirstLines) {
  // A description of 64 MiB, packed small: its first eight lines, read
  // without unpacking the rest.
  std::string line;
  // Each line has 36 characters, below the limit of 45, so the lines come back uncut and can be
  // compared whole.
  for (int i = 0; i < 8; ++i) line += "Line " + std::to_string(i + 1) + " of a description far too long\r\n";
  // Bytes holds just the eight lines, while Size asks for a member of 64 MiB, 67,108,864 bytes.
  const std::string zip = MakeArchive(ArchiveKind::Zip, {{.Name = "FILE_ID.DIZ", .Bytes = line, .Size = 64 << 20}});
  // Guards the setup: a result under 1 MiB shows that the member was really compressed, so reading
  // it involves unpacking.
  EXPECT_LT(zip.size(), 1u << 20);
  const ArchiveDescription description = ReadArchiveDescription(File("huge.zip", zip));
  EXPECT_EQ(description.Outcome, DescriptionOutcome::Taken);
  ASSERT_EQ(description.Lines.size(), 8u);
  EXPECT_EQ(description.Lines[0], "Line 1 of a description far too long");
  EXPECT_EQ(description.Lines[7], "Line 8 of a description far too long");
  // One line of a gigabyte is one line of 45 characters.
  const ArchiveDescription wide = ReadArchiveDescription(File("seed.zip", Seed("bigdiz.zip")));
  EXPECT_EQ(wide.Lines.size(), 8u);
  EXPECT_EQ(wide.Lines[0], "A long description line that goes on and on");
}

TEST_F(ArchiveDescriptionTest, AnArchiveAnotherProgramWritesIsWaitedFor) {
  const std::string path = File("busy.zip", Seed("diz.zip"));
  // Opens the archive with all sharing denied, so a read that tried just once could be refused.
  // Taken is reached only if the reader keeps trying until the writer lets go.
  HeldFile writer(path, AccessReadWrite | ShareDenyAll, 400);
  // Without this check the test could pass with no lock in place, since an archive nobody holds is
  // read at once.
  ASSERT_EQ(writer.OpenResult(), 0);
  const ArchiveDescription description = ReadArchiveDescription(path);
  // The report is printed on failure because it carries the reason why the file was not read.
  EXPECT_EQ(description.Outcome, DescriptionOutcome::Taken) << description.Report;
}

}  // namespace
