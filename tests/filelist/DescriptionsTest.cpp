// DESCRIPT.ION read into the entries and written back from them, and the
// description derived from a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/Descriptions.h"
#include "filelist/DosDir.h"
#include "filelist/Listing.h"
#include "platform/dos/DosText.h"

namespace {

// Covers an entry's description from three sides: derived from a record's lines, read from
// DESCRIPT.ION, and written or merged back. The DescriptionFile tests put an old file on disk with
// WriteOld, fill the entries through Read where the load matters, and take the new contents from
// Bytes as a string. What Read took in counts later: by it a rewrite tells a changed description
// from an unchanged one, and an entry's own line from one to carry along for another file.
TEST(DeriveDescription, TheLineWithMostLettersCleaned) {
  struct Case {
    const char* why;
    std::vector<std::string> lines;
    const char* expected;
  };
  // Letters alone count: the sentence in the first row has 17, the dashes none and "x" one. The
  // literal after \x7F is split because d is a hexadecimal digit and would otherwise join the
  // escape.
  const std::vector<Case> cases = {
      {"the sentence wins over dashes and a single letter",
       {"--------", "A fine demo of things", "x"},
       "A fine demo of things"},
      {"all lines empty", {}, ""},
      {"a tie goes to the earlier line", {"abc", "xyz"}, "abc"},
      {"no letters anywhere: line 1", {"12345", "-- 99 --"}, "12345"},
      {"blanks and control characters leave the front", {"  \x01\x02\t Title here"}, "Title here"},
      {"bytes from 0x7F leave the front", {"\x7F\xB0\xDB Boxed"}, "Boxed"},
      {"a 0x7F in the middle stays, other high and control bytes go",
       {"Mid\x7F"
        "dle\x01 \xE9t\xE9"},
       "Mid\x7F"
       "dle t"},
      {"cut to 40", {std::string(45, 'w')}, "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"the eighth line can win", {"a", "b", "c", "d", "e", "f", "g", "the last line"}, "the last line"},
  };
  for (const Case& c : cases) {
    AreaFileRecord r;
    for (std::size_t i = 0; i < c.lines.size(); ++i) r.DescLines[i] = c.lines[i];
    EXPECT_EQ(DeriveDescription(r), c.expected) << c.why;
  }
}

class DescriptionFile : public ::testing::Test {
 protected:
  // An entry on disk (or only in the database) in list order.
  ListEntry& Add(const std::string& name, bool onDisk = true, std::uint8_t attr = AttrArchive) {
    auto e = NewEntry(total++);
    e->Name = name;
    if (onDisk) e->Flags |= OnDisk;
    else e->Flags |= InDatabase;
    e->Attr = onDisk ? attr : 0;
    ListEntry& ref = *e;
    entries.Append(std::move(e));
    return ref;
  }
  void WriteOld(const std::vector<std::string>& lines) { dir.File("DESCRIPT.ION", DosTextBytes(lines)); }
  void Read() { ReadDescriptionFile(DescriptionFilePath(dir.Dos()), entries); }
  std::string Bytes() {
    std::string bytes;
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string. The old file in dir supplies the lines to carry.
    EXPECT_EQ(DescriptionFileBytes(entries, dir.Dos(), bytes), DosOk);
    return bytes;
  }

  DosDir dir;
  EntryList<ListEntry> entries{20, 20};
  std::int16_t total = 0;
};

TEST_F(DescriptionFile, LinesMatchExactNamesOfEntriesOnDisk) {
  ListEntry& lower = Add("readme.txt");
  ListEntry& upper = Add("caps.txt");
  ListEntry& dirEntry = Add("DOCS", true, AttrDirectory);
  ListEntry& dirLower = Add("BIN", true, AttrDirectory);
  ListEntry& onlyDb = Add("gone.zip", false);
  ListEntry& spaced = Add("spaced.zip");
  ListEntry& twice = Add("twice.zip");
  WriteOld({"readme.txt Read this first", "CAPS.TXT capitals match no file", "DOCS The documents",
            "bin lower case matches no directory", "gone.zip only in the database", "spaced.zip   two blanks",
            "twice.zip first", "twice.zip second", "nodescription", " leading.zip blank"});
  Read();
  EXPECT_EQ(lower.Description.View(), "Read this first");
  EXPECT_TRUE(upper.Description.Empty());
  EXPECT_EQ(dirEntry.Description.View(), "The documents");
  EXPECT_TRUE(dirLower.Description.Empty());
  EXPECT_TRUE(onlyDb.Description.Empty()) << "entries only in the database never take a line";
  // Three blanks follow the name in the file: the first ends it and the other two belong to the
  // text.
  EXPECT_EQ(spaced.Description.View(), "  two blanks");
  EXPECT_EQ(twice.Description.View(), "second") << "the last line wins";
}

TEST_F(DescriptionFile, OnlyTwelveCharactersOfTheNameCount) {
  ListEntry& twelve = Add("abcdefgh.zip");
  // The first word has 15 characters; 8 + 1 + 3 make the twelve that are compared, and XYZ is
  // dropped.
  WriteOld({"abcdefgh.zipXYZ matched by its first twelve"});
  Read();
  EXPECT_EQ(twelve.Description.View(), "matched by its first twelve");
}

TEST_F(DescriptionFile, ALongDescriptionIsKeptWholeUntilItIsChanged) {
  std::string longText(70, 'L');
  longText += " end";
  ListEntry& kept = Add("long.zip");
  ListEntry& changed = Add("edit.zip");
  WriteOld({"long.zip " + longText, "edit.zip " + longText});
  Read();
  EXPECT_EQ(kept.Description.View(), longText.substr(0, 40));
  changed.Description = "edited by the sysop";
  // The text is 74 characters and the entry shows the first 40. long.zip still has what was
  // loaded, so its whole line is written again; edit.zip has changed, so its old tail goes.
  EXPECT_EQ(Bytes(), DosTextBytes({"long.zip " + longText, "edit.zip edited by the sysop"}));
}

TEST_F(DescriptionFile, WrittenInListOrderThenCarriedLinesOfOtherFiles) {
  // These files must exist: a line that no entry replaces is carried only if its name is found on
  // disk.
  dir.File("b.zip");
  dir.File("a.zip");
  dir.File("hidden.txt");  // the pattern of the listing hides it
  dir.File("CAPS.ZIP");
  dir.File("tool.zip");
  Add("b.zip").Description = "bee";
  Add("a.zip").Description = "ay";
  Add("caps.zip");
  Add("db.zip", false).Description = "database only";
  Add("tool.zip").Description = "ours";
  WriteOld({"hidden.txt kept though not listed", "a.zip old text of a", "CAPS.ZIP written by another tool",
            "missing.zip names nothing", "db.zip names a file only in the database", "TOOL.ZIP replaced by ours",
            "\"long name.txt\" quoted, missing"});
  // caps.zip has no description of its own, so the foreign CAPS.ZIP line is carried, while
  // TOOL.ZIP gives way to the entry's line. missing.zip, db.zip and the quoted name have no file
  // and drop out.
  EXPECT_EQ(Bytes(), DosTextBytes({"b.zip bee", "a.zip ay", "tool.zip ours", "hidden.txt kept though not listed",
                                   "CAPS.ZIP written by another tool"}));
}

TEST_F(DescriptionFile, ALineAnEntryReadIsNotCarriedWhenItsDescriptionIsCleared) {
  dir.File("a.zip");
  ListEntry& a = Add("a.zip");
  WriteOld({"a.zip old"});
  // Read ties the line to the entry, so clearing the description afterwards counts as removing it,
  // and the line is not taken for another program's.
  Read();
  ASSERT_EQ(a.Description.View(), "old");
  a.Description = "";
  EXPECT_EQ(Bytes(), "");
}

TEST_F(DescriptionFile, QuotedNamesOfExistingFilesAreCarried) {
  dir.File("long name.txt");
  WriteOld({"\"long name.txt\" a quoted name"});
  EXPECT_EQ(Bytes(), DosTextBytes({"\"long name.txt\" a quoted name"}));
}

// A host file whose name has a blank: its line is written with the name in
// double quotes, and reads back whole, so the description survives a round.
TEST_F(DescriptionFile, ANameWithABlankIsWrittenQuotedAndReadBack) {
  dir.File("my file.zip");
  dir.File("plain.zip");
  Add("my file.zip").Description = "spaced name";
  Add("plain.zip").Description = "plain name";
  const std::string bytes = Bytes();
  EXPECT_EQ(bytes, DosTextBytes({"\"my file.zip\" spaced name", "plain.zip plain name"}));
  dir.File("DESCRIPT.ION", bytes);
  // Emptied so that the new entries can get their texts only from the lines on disk.
  entries.Clear();
  ListEntry& spaced = Add("my file.zip");
  ListEntry& plain = Add("plain.zip");
  Read();
  EXPECT_EQ(spaced.Description.View(), "spaced name");
  EXPECT_EQ(plain.Description.View(), "plain name");
  EXPECT_EQ(Bytes(), bytes) << "a rewrite writes the same lines, none carried twice";
}

// Another program (a second zirk, a DOS tool) rewrote DESCRIPT.ION after the
// load: by line, what only it changed is taken, what both changed keeps the
// listing's text and is named, what the listing alone changed is written.
TEST_F(DescriptionFile, TheFileIsMergedByLineWithWhatAnotherProgramWrote) {
  // new.zip and removed.zip exist on disk, so what becomes of their lines is decided by the merge
  // and not by a missing file.
  for (const char* name : {"kept.zip", "theirs.zip", "ours.zip", "both.zip", "removed.zip", "new.zip"}) dir.File(name);
  ListEntry& kept = Add("kept.zip");
  ListEntry& theirs = Add("theirs.zip");
  ListEntry& ours = Add("ours.zip");
  ListEntry& both = Add("both.zip");
  Add("removed.zip");
  WriteOld({"kept.zip as loaded", "theirs.zip as loaded", "ours.zip as loaded", "both.zip as loaded",
            "removed.zip as loaded"});
  // Has to come before the second WriteOld: the lines read here are the base against which both
  // sides' changes are measured.
  Read();
  ours.Description = "changed by the listing";
  both.Description = "the listing's change";
  WriteOld({"new.zip added elsewhere", "kept.zip as loaded", "theirs.zip changed elsewhere", "ours.zip as loaded",
            "both.zip changed elsewhere"});
  DescriptionMerge merge;
  ASSERT_EQ(MergeDescriptions(entries, dir.Dos(), merge), DosOk);
  // Listed entries come first, in list order; new.zip has no entry and goes last, though its line
  // stood first in the file.
  EXPECT_EQ(merge.Bytes,
            DosTextBytes({"kept.zip as loaded", "theirs.zip changed elsewhere", "ours.zip changed by the listing",
                          "both.zip the listing's change", "new.zip added elsewhere"}))
      << "removed.zip's line is gone: only the other program changed it";
  EXPECT_EQ(merge.ChangedElsewhere, (std::vector<std::string>{"both.zip"}));
  EXPECT_EQ(kept.Description.View(), "as loaded");
  EXPECT_EQ(theirs.Description.View(), "as loaded") << "the merge itself changes no entry";
}

TEST_F(DescriptionFile, NoFileGivesNoDescriptionsAndAnEmptyNewFile) {
  Add("a.zip");
  Read();
  EXPECT_TRUE(entries.At(0)->Description.Empty());
  EXPECT_EQ(Bytes(), "");
}

TEST_F(DescriptionFile, LineFeedsAloneAndCtrlZAreRead) {
  ListEntry& a = Add("a.zip");
  ListEntry& b = Add("b.zip");
  ListEntry& c = Add("c.zip");
  // A bare line feed ends a line as CR LF does, and 0x1A ends the text, so the line of c.zip is
  // not read. The literal is split because c is a hexadecimal digit and would join the escape.
  dir.File("DESCRIPT.ION",
           "a.zip one\nb.zip two\r\n\x1A"
           "c.zip after the end\r\n");
  Read();
  EXPECT_EQ(a.Description.View(), "one");
  EXPECT_EQ(b.Description.View(), "two");
  EXPECT_TRUE(c.Description.Empty());
}

}  // namespace
