// Drive table, full-path expansion and the DOS and host names of a path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/AsciiCase.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"
#include "platform/dos/posix/FileOps.h"

namespace {

using namespace std::string_literals;

// Adds nothing to DriveFixture; the name gives these tests their own suite. The expected strings
// rest on a table in which D: is the fixture's temporary root and C: is the host's "/".
class DosPathTest : public DriveFixture {};

// In is a std::string and not a char pointer, so that one row can carry a NUL byte inside the
// text. Out counts only where Code is DosOk.
struct FullPathCase {
  std::string In;
  DosResult Code;
  std::string Out;
  const char* Why;
};

TEST_F(DosPathTest, FullPathExpansion) {
  // Rows without a leading backslash, and those with D: alone in front, are worked out from here:
  // "..\y" starts at D:\WORK\SUB\, drops SUB and ends as D:\WORK\Y.
  EnterHost("work/sub");
  const FullPathCase cases[] = {
      {"", DosOk, "D:\\WORK\\SUB\\", "empty text gives the current directory"},
      {"D:", DosOk, "D:\\WORK\\SUB\\", "a drive alone is its current directory"},
      {"d:", DosOk, "D:\\WORK\\SUB\\", "drive letters in either case"},
      {"x.txt", DosOk, "D:\\WORK\\SUB\\X.TXT", "relative to the current directory, upper case"},
      {"D:x.txt", DosOk, "D:\\WORK\\SUB\\X.TXT", "relative to the drive's current directory"},
      {"..\\y", DosOk, "D:\\WORK\\Y", "parent resolved"},
      {"\\a\\b\\..\\c", DosOk, "D:\\A\\C", "absolute on the current drive"},
      {"D:\\..\\..\\x", DosOk, "D:\\X", "never above the drive's root"},
      {"..\\..\\..\\..", DosOk, "D:\\", "climbing out of the drive stops at its root"},
      {"D:/a/b", DosOk, "D:\\A\\B", "a slash separates as well"},
      {"D:\\a\\.\\b\\", DosOk, "D:\\A\\B\\", "dot dropped, trailing backslash kept"},
      {"D:\\a\\b\\..", DosOk, "D:\\A", "a final .. names the parent without backslash"},
      {"D:\\a\\\\b", DosOk, "D:\\A\\B", "doubled separators collapse"},
      {"D:\\", DosOk, "D:\\", "root"},
      {"C:", DosOk, "C:\\", "another drive's current directory is its root"},
      {"c:foo\\*.*", DosOk, "C:\\FOO\\*.*", "wildcards pass unchanged"},
      {"D:\\Caf\xc3\xa9", DosOk, "D:\\CAF\xc3\xa9", "only ASCII letters change case"},
      {"D:\\long name.text file", DosOk, "D:\\LONG NAME.TEXT FILE", "long names are no error"},
      {"Q:\\x", DosInvalidDrive, "", "unmapped drive"},
      {"1:\\x", DosInvalidDrive, "", "no drive letter"},
      {"D:\\a\0b"s, DosPathNotFound, "", "an embedded NUL is malformed"},
  };
  for (const FullPathCase& c : cases) {
    // The seed makes a call that reports success without writing its result show up as a mismatch.
    // After a failure the content is not looked at.
    std::string full = "unchanged";
    EXPECT_EQ(DosFullPath(c.In, full), c.Code) << c.Why;
    if (c.Code == DosOk) {
      EXPECT_EQ(full, c.Out) << c.Why;
    }
  }
}

TEST_F(DosPathTest, FullPathIsIdempotent) {
  EnterHost("w");
  for (const char* in : {"", "a\\..\\b", "D:\\x\\y\\", "C:\\usr\\.."}) {
    std::string once, twice;
    // ASSERT and not EXPECT: without a first result the second pass and the comparison would say
    // nothing.
    ASSERT_EQ(DosFullPath(in, once), DosOk) << in;
    ASSERT_EQ(DosFullPath(once, twice), DosOk) << in;
    EXPECT_EQ(once, twice) << in;
  }
}

// The current drive is derived from the process's working directory, and a drive's current
// directory is more than its root only while the working directory lies below that drive.
TEST_F(DosPathTest, CurrentDriveFollowsTheWorkingDirectory) {
  EnterHost("bbs/files");
  EXPECT_EQ(DosCurrentDrive(), 'D');
  EXPECT_EQ(DosCurrentDirectory('D'), "D:\\BBS\\FILES\\");
  EXPECT_EQ(DosCurrentDirectory('C'), "C:\\");
  // An unmapped letter is answered with an empty string; the call has no error code to give.
  EXPECT_EQ(DosCurrentDirectory('Q'), "");
  // Moving to the host root leaves D: altogether. D: then reports its root again, so no earlier
  // directory is remembered for a drive.
  ASSERT_EQ(::chdir("/"), 0);
  EXPECT_EQ(DosCurrentDrive(), 'C');
  EXPECT_EQ(DosCurrentDirectory('D'), "D:\\");
}

struct HostCase {
  const char* Dos;
  const char* Host;  // below the drive root
  const char* Why;
};

// Each component is looked up by its exact bytes first, then without regard to case, where the
// lowest name in byte order wins. From the first component that does not exist, the rest keeps the
// spelling asked for.
TEST_F(DosPathTest, HostPathResolvesCaseInsensitively) {
  WriteHostFile(Host("Files/New/readme.TXT"), "x");
  // The pairs differ only in case, so the test needs a host file system that tells case apart.
  // "aB" fits both ab and AB; 'A' (0x41) sorts before 'a' (0x61), so AB is taken.
  WriteHostFile(Host("twin/ab"), "lower");
  WriteHostFile(Host("twin/AB"), "upper");
  // Xy is made before XY on purpose: a lookup that took the oldest entry would find Xy, while byte
  // order puts 'Y' (0x59) before 'y' (0x79) and gives XY.
  WriteHostFile(Host("twin/Xy"), "mixed");
  WriteHostFile(Host("twin/XY"), "upper");
  EnterHost("Files");
  const HostCase cases[] = {
      {"D:\\FILES\\NEW\\README.TXT", "Files/New/readme.TXT", "every component found by a scan"},
      {"D:\\files\\new\\ReadMe.txt", "Files/New/readme.TXT", "any spelling finds the file"},
      {"D:\\FILES\\NEWDIR\\Abc.Txt", "Files/NEWDIR/Abc.Txt", "missing parts keep the spelling given"},
      {"D:\\FILES\\New\\Fresh.Dat", "Files/New/Fresh.Dat", "a new file gets the program's spelling"},
      {"D:\\twin\\ab", "twin/ab", "the exact bytes win"},
      {"D:\\twin\\AB", "twin/AB", "the exact bytes win in upper case too"},
      {"D:\\twin\\aB", "twin/AB", "without an exact match the first in byte order"},
      {"D:\\twin\\xy", "twin/XY", "the first in byte order, not the first in the directory"},
      {"new\\readme.txt", "Files/New/readme.TXT", "relative to the current directory"},
      {"D:\\", "", "the root"},
  };
  for (const HostCase& c : cases) {
    std::string host;
    ASSERT_TRUE(HostPathOf(c.Dos, host)) << c.Why;
    EXPECT_EQ(host, Host(c.Host)) << c.Why;
  }
  std::string host;
  EXPECT_FALSE(HostPathOf("Q:\\X", host)) << "unmapped drive";
}

// Directory reads that fail: every opendir, or every readdir, with the given
// error.
class FailingDirectoryReads : public FileOps {
 public:
  // atOpen chooses which of the two calls fails. The other one goes through to the real FileOps,
  // so a failing Readdir is met on a directory that was really opened.
  FailingDirectoryReads(bool atOpen, int err) : atOpen_(atOpen), err_(err) {}
  FileDirectory* Opendir(const char* path) override {
    if (!atOpen_) return FileOps::Opendir(path);
    errno = err_;
    return nullptr;
  }
  bool Readdir(FileDirectory* dir, DirectoryEntry& entry) override {
    if (atOpen_) return FileOps::Readdir(dir, entry);
    // The bool carries no reason, so errno has to be set before returning; the row with EIO
    // expects DosReadFault to come out of it.
    errno = err_;
    return false;
  }

 private:
  bool atOpen_;
  int err_;
};

// A message names a file as the host spells it: the spelling of whatever
// program made it, or the one given for a file that does not exist.
TEST_F(DosPathTest, TheHostSpellingOfAFileName) {
  const struct Case {
    const char* hostFile;  // made under area/ first, or nullptr
    const char* asked;
    const char* spelt;
    const char* why;
  } cases[] = {
      {"DESCRIPT.ION", "D:\\AREA\\Descript.ion", "D:\\AREA\\DESCRIPT.ION", "capitals, as DOS programs write it"},
      {"descript.ion", "D:\\AREA\\DESCRIPT.ION", "D:\\AREA\\descript.ion", "lower case, as a Unix tool writes it"},
      {nullptr, "D:\\AREA\\Descript.ion", "D:\\AREA\\Descript.ion", "no file: as given"},
      {"Game.Zip", "D:\\area\\GAME.ZIP", "D:\\area\\Game.Zip", "only the name changes, not the directory"},
      {nullptr, "D:\\AREA\\", "D:\\AREA\\", "a directory path stays as given"},
  };
  for (const Case& c : cases) {
    // Every row starts with an empty directory; a DESCRIPT.ION left by the first row would be
    // found by the third, which expects no file.
    std::filesystem::remove_all(Host("area"));
    std::filesystem::create_directories(Host("area"));
    if (c.hostFile) WriteHostFile(Host("area/") + c.hostFile, "x");
    EXPECT_EQ(DosHostSpelling(c.asked), c.spelt) << c.why;
  }
}

// A name that could not be looked up is a failure of its own, never "no such
// file": DESCRIPT.ION must not be taken as missing and created a second
// time as Descript.ion beside it.
TEST_F(DosPathTest, ANameThatCannotBeLookedUpIsAFailureNotAMissingFile) {
  // atOpen and err go to FailingDirectoryReads; code is what every DOS call below must make of
  // that errno.
  struct Case {
    bool atOpen;
    int err;
    DosResult code;
    const char* why;
  };
  const Case cases[] = {
      {true, EIO, DosReadFault, "the directory cannot be opened"},
      {true, EACCES, DosAccessDenied, "the directory may not be read"},
      {true, EMFILE, DosTooManyOpenFiles, "no descriptor is left for it"},
      {false, EIO, DosReadFault, "a read of the directory fails"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(Host("area"));
    // The name on disk differs in case from the one asked for below, so no lookup can succeed by
    // exact bytes and each call depends on reading the directory.
    WriteHostFile(Host("area/DESCRIPT.ION"), "old");
    FailingDirectoryReads ops(c.atOpen, c.err);
    // Installed by pointer, so the default must be back before ops goes out of scope at the end of
    // this pass; SetFileOps(nullptr) below does that.
    SetFileOps(&ops);
    int h = -1;
    std::uint8_t attr = 0;
    std::string host;
    DosFindData found;
    EXPECT_EQ(DosOpen("D:\\AREA\\Descript.ion", AccessRead, h), c.code) << c.why;
    EXPECT_EQ(DosGetAttributes("D:\\AREA\\Descript.ion", attr), c.code) << c.why;
    EXPECT_EQ(DosErase("D:\\AREA\\Descript.ion"), c.code) << c.why;
    EXPECT_EQ(DosCreate("D:\\AREA\\Descript.ion", 0, h), c.code) << c.why;
    // A rewrite reports the same failure in two places: the outcome says that the old file stands,
    // and the code says why.
    RewriteResult r = DosRewriteFile("D:\\AREA\\Descript.ion", "new", 0);
    EXPECT_EQ(r.Outcome, RewriteOutcome::NotReplaced) << c.why;
    EXPECT_EQ(r.Code, c.code) << c.why;
    EXPECT_FALSE(HostPathOf("D:\\AREA\\Descript.ion", host)) << c.why;
    // Hidden, system and directory entries are asked for too, so nothing but the failed read can
    // account for a search that finds nothing.
    const DosResult searched = DosFindFirst("D:\\AREA\\*.*", AttrHidden | AttrSystem | AttrDirectory, found);
    EXPECT_EQ(searched, c.code) << c.why << ": an unreadable directory is no empty one";
    if (c.code == DosAccessDenied) {
      EXPECT_EQ(searched.Cause(), DosCause::DirectoryUnreadable) << c.why;
    }
    SetFileOps(nullptr);
    EXPECT_EQ(ReadHostFile(Host("area/DESCRIPT.ION")), "old") << c.why;
    // Unchanged old bytes alone would not show a Descript.ion created next to the old file, so the
    // entries are counted as well.
    std::size_t names = 0;
    for (auto it = std::filesystem::directory_iterator(Host("area")); it != std::filesystem::directory_iterator(); ++it)
      ++names;
    EXPECT_EQ(names, 1u) << c.why << ": no second file";
  }
}

// Bbs and BBS have the same DOS path D:\BBS, and a lookup of that text would choose BBS by exact
// bytes. A relative name must therefore be resolved from the host's working directory, not from
// its upper-case DOS form.
TEST_F(DosPathTest, WorkingDirectoryKeepsItsHostSpelling) {
  WriteHostFile(Host("Bbs/file"), "x");
  WriteHostFile(Host("BBS/file"), "y");
  EnterHost("Bbs");
  std::string host;
  ASSERT_TRUE(HostPathOf("file", host));
  EXPECT_EQ(host, Host("Bbs/file"));
}

// The way back from HostPathOf: the host path is made absolute and normalised, the drive whose
// root contains it is chosen, and the rest is put in upper case. "/" contains every absolute path,
// so C: takes what lies outside D:.
TEST_F(DosPathTest, DosPathOfHostPaths) {
  EnterHost("work");
  struct Case {
    std::string Host;
    std::string Dos;
    const char* Why;
  } cases[] = {
      {Host("files/x.zip"), "D:\\FILES\\X.ZIP", "below a mapped drive, upper case"},
      {Host(""), "D:\\", "the drive root itself"},
      {"/", "C:\\", "the host root is C:"},
      {"/usr/bin", "C:\\USR\\BIN", "outside the mapped drive"},
      {"rel/a", "D:\\WORK\\REL\\A", "relative to the working directory"},
      {Host("a/./b/../c"), "D:\\A\\C", "normalised"},
  };
  for (const Case& c : cases) {
    std::string dos;
    ASSERT_TRUE(DosPathOf(c.Host, dos)) << c.Why;
    EXPECT_EQ(dos, c.Dos) << c.Why;
  }
}

// Builds the drive table by hand in the order settings need: reset, map, then finish.
// FinishDriveTable adds a letter for the host root: C: where it is free, otherwise the highest
// letter not yet taken.
TEST_F(DosPathTest, SettingsDrivesTakeTheHighestFreeLetterForTheHostRoot) {
  ResetDriveTable();
  // The letter is given in lower case and read back below as 'C', so the table does not depend on
  // the case of a letter.
  ASSERT_TRUE(MapDrive('c', root_));
  ASSERT_TRUE(MapDrive('Z', Host("")));
  ASSERT_TRUE(std::filesystem::create_directories(Host("y")));
  ASSERT_TRUE(MapDrive('Y', Host("y")));
  FinishDriveTable();
  EXPECT_EQ(DriveHostRoot('C'), root_);
  EXPECT_EQ(DriveHostRoot('X'), "/") << "Z: and Y: are taken, so X: becomes the host root";
  std::string dos;
  ASSERT_TRUE(DosPathOf("/usr", dos));
  EXPECT_EQ(dos, "X:\\USR");
  // The file lies below the roots of C:, Z:, X: and Y: at once. Y: has the longest of them and
  // leaves the shortest DOS path.
  ASSERT_TRUE(DosPathOf(Host("y/f"), dos));
  EXPECT_EQ(dos, "Y:\\F") << "the longest root wins";
  ASSERT_TRUE(DosPathOf(Host("f"), dos));
  EXPECT_EQ(dos, "C:\\F") << "with two letters on one root the first";

  // Second table: C: is free this time, so it gets the host root even though Z: is the highest
  // free letter, and Z: stays unmapped.
  ResetDriveTable();
  ASSERT_TRUE(MapDrive('D', root_));
  FinishDriveTable();
  EXPECT_EQ(DriveHostRoot('C'), "/") << "C: keeps the host root when the settings map other letters";
  EXPECT_EQ(DriveHostRoot('Z'), "");
}

// A refused mapping must leave no trace: after three refusals for E: its root is still empty, as
// for a letter never mapped.
TEST_F(DosPathTest, MapDriveRefusesBadLettersAndMissingDirectories) {
  WriteHostFile(Host("plain"), "x");
  EXPECT_FALSE(MapDrive('1', root_));
  EXPECT_FALSE(MapDrive('E', Host("missing")));
  EXPECT_FALSE(MapDrive('E', Host("plain"))) << "a file is no directory";
  EXPECT_FALSE(MapDrive('E', ""));
  EXPECT_EQ(DriveHostRoot('E'), "");
}

// Shared by two tests that ask different questions of a name: IsDosName for strict 8.3 and
// HasDosForm for a name that a path can carry.
struct NameCase {
  const char* Name;
  bool Valid;
  const char* Why;
};

// Strict form: one to eight characters, then optionally one dot with one to three more.
// ABCDEFGH.IJK sits on both limits; a ninth letter or a fourth in the extension is refused.
TEST(DosNames, EightDotThree) {
  const NameCase cases[] = {
      {"README.TXT", true, "plain 8.3"},
      {"readme.txt", true, "case does not matter"},
      {"A", true, "one letter, no extension"},
      {"ABCDEFGH.IJK", true, "full length"},
      {"ABCDEFGHI", false, "name longer than 8"},
      {"A.BCDE", false, "extension longer than 3"},
      {"A.B.C", false, "two dots"},
      {".PROFILE", false, "empty name"},
      {"FOO.", false, "empty extension after a dot"},
      {"A B.TXT", false, "blank"},
      {"A+B.TXT", false, "forbidden character"},
      {"A*.TXT", false, "wildcard"},
      {"", false, "empty"},
      {".", false, "dot entry"},
      {"..", false, "dot-dot entry"},
      {"CAF\xc3\xa9", false, "host bytes beyond ASCII"},
      {"~$1!#.{}-", true, "the DOS punctuation that is allowed"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsDosName(c.Name), c.Valid) << c.Name << ": " << c.Why;
}

// Length, blanks and extra dots do not matter here. Refused are characters that the path reader
// treats as syntax, such as a separator, a colon or a wildcard, as well as control bytes, DEL and
// the dot entries.
TEST(DosNames, AHostNameHasADosFormWhenAPathCanNameItAsItself) {
  const NameCase cases[] = {
      {"readme.txt", true, "plain"},
      {"Long Name With Blanks.tar.gz", true, "long, blanks, two dots"},
      {"CAF\xc3\xa9", true, "host bytes beyond ASCII come back as they are"},
      {"...", true, "three dots are a name"},
      {"a\\..\\..\\VICTIM.TXT", false, "backslashes: three components and two steps up"},
      {"a\\b", false, "a backslash"},
      {"C:VICTIM", false, "a drive colon"},
      {"a:b", false, "a colon"},
      {"*.zip", false, "a star"},
      {"what?", false, "a question mark"},
      {"tab\there", false, "a control byte"},
      {"line\n", false, "a line feed"},
      {"esc\x1b[2J", false, "an escape"},
      {"del\x7f", false, "DEL"},
      {"\x01", false, "Ctrl-A alone"},
      {"", false, "empty"},
      {".", false, "the directory itself"},
      {"..", false, "its parent"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(HasDosForm(c.Name), c.Valid) << c.Name << ": " << c.Why;
  // Kept out of the table because its Name is a char pointer, which would end at the NUL and test
  // "nul" instead.
  EXPECT_FALSE(HasDosForm("nul\0byte"s)) << "a NUL byte";
}

// Whatever byte a name holds, and wherever: a name with a DOS form comes
// back from the split of a path as one component of its own bytes.
TEST(DosNames, ANameWithADosFormSurvivesTheSplitWithEveryByte) {
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    // The byte stands alone, in the middle and at the end, because the place can decide: "." alone
    // is the directory itself, while "x.y" is an ordinary name.
    for (const std::string& name : {std::string(1, byte), "x"s + byte + "y", "xy"s + byte}) {
      if (!HasDosForm(name)) continue;
      std::string full;
      ASSERT_EQ(DosFullPath("C:\\FILES\\UP\\" + name, full), DosOk) << b;
      // DosFullPath puts ASCII letters in upper case, so the name is compared in that form; all
      // other bytes must come back unchanged.
      EXPECT_EQ(full, "C:\\FILES\\UP\\" + UpperCase(name)) << "byte " << b;
      // One ".." takes away exactly one component. Had the name been split in two, its first part
      // would remain after UP; had it vanished, only C:\FILES would be left.
      ASSERT_EQ(DosFullPath("C:\\FILES\\UP\\" + name + "\\..", full), DosOk) << b;
      EXPECT_EQ(full, "C:\\FILES\\UP") << "byte " << b << ": exactly one component";
    }
  }
}

TEST(DosNames, AJoinedNameStaysInItsDirectoryOrIsRefusedWithItsCause) {
  std::string path = "stale";
  EXPECT_EQ(DosJoinName("C:\\FILES\\UP\\", "Foo.Zip", path), DosOk);
  EXPECT_EQ(path, "C:\\FILES\\UP\\Foo.Zip") << "the host spelling is kept";
  EXPECT_EQ(DosJoinName("C:\\FILES\\UP", "a.txt", path), DosOk);
  EXPECT_EQ(path, "C:\\FILES\\UP\\a.txt") << "a backslash is put between";
  // On the first pass path still holds the result of the join above, so finding it empty shows
  // that a refusal clears it and does not just leave it alone.
  for (const char* name : {"a\\..\\..\\VICTIM.TXT", "..", "x/y", "D:X", "*.*"}) {
    SCOPED_TRACE(name);
    const DosResult joined = DosJoinName("C:\\FILES\\UP\\", name, path);
    EXPECT_EQ(joined, DosAccessDenied);
    EXPECT_EQ(joined.Cause(), DosCause::NoDosForm);
    EXPECT_TRUE(path.empty()) << "no path is left to use by mistake";
  }
}

struct MatchCase {
  const char* Pattern;
  const char* Name;
  bool Match;
  const char* Why;
};

// Pattern and name are both split at their last dot and the two parts compared apart: "a.tar.gz"
// is "a.tar" with extension "gz". A pattern without a dot asks for an empty extension, unless a
// star in it reaches over the whole name.
TEST(DosWildcards, MatchNameAndExtensionApart) {
  const MatchCase cases[] = {
      {"*.*", "readme", true, "*.* matches a name without a dot"},
      {"*.*", "a.b", true, "and one with"},
      {"*", "archive.tar.gz", true, "* matches everything"},
      {"*.TXT", "notes.txt", true, "case-insensitive"},
      {"*.TXT", "notes.txt.bak", false, "the extension is after the last dot"},
      {"*.GZ", "a.tar.gz", true, "long names: the last dot splits"},
      {"FILE????", "file", true, "? matches nothing at the end of a part"},
      {"F?LE", "fle", false, "? inside a part needs a character"},
      {"FO?", "fo", true, "trailing ? may be empty"},
      {"???", "abcd", false, "? counts characters"},
      {"A*B.TXT", "axyz.txt", true, "after * the rest of the part is ignored, as DOS does"},
      {"README", "readme", true, "exact name"},
      {"README", "readme.txt", false, "a plain name has no extension"},
      {"R*", "readme.txt", true, "a star without a dot reaches over the extension"},
      {"*.", "readme", true, "*. selects names without extension"},
      {"*.", "readme.txt", false, "and only those"},
      {"*.Z??", "a.z", true, "? pads the extension too"},
      {"*.ZIP", ".", false, "the dot entry has no extension"},
      {"*.*", "..", true, "dot entries match *.*"},
      {"*", ".", true, "and *"},
      {".*", ".profile", true, "a dot-file has an empty name"},
      {".*", "foo.txt", false, "so .* selects only those"},
      {"AREA?.DAT", "area1.dat", true, "single character"},
      {"AREA?.DAT", "area12.dat", false, "not two"},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(DosWildcardMatch(c.Pattern, c.Name), c.Match) << c.Pattern << " vs " << c.Name << ": " << c.Why;
}

}  // namespace
