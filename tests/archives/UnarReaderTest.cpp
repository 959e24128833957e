// The formats read through lsar and unar: archives made by the real packers
// (arj, arc, zip, 7zz and the Java LHA packer) and written by the fixtures
// to the layout of a format Debian has no packer for (ZOO), each with a
// FILE_ID.DIZ; member names that climb out of the directory they are
// unpacked into; encrypted members; unar missing; and the bounds of a
// helper's run.
#include <dirent.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archives/ArchiveDescription.h"
#include "archives/ArchiveReader.h"
#include "archives/UnarReader.h"
#include "fixtures/RealPackers.h"
#include "platform/dos/BoundedChild.h"

namespace {

// Packs small archives with installed packers or the fixtures, then checks the listing, the
// description and the unpacked members that come back through lsar and unar. Helpers are found
// through PATH and unpack below TMPDIR, both shared by the whole process, so tests change them
// through a guard that restores them. Archives have to be packed before PATH is emptied, since the
// packers are found the same way. A packer that is not installed leads to a skip, or to a failure
// where the test command is expected to bring it. The last tests call the parser of lsar's output
// and the runner of helpers directly.
const std::string Diz = "PACKED BY HAND v2\r\n\xDA\xC4 old formats \xC4\xBF\r\n";
const std::string Readme = "Read me first.\r\n";

// Fills in name and bytes and leaves the other fields of TestMember at their defaults; the order
// of the files becomes the order in the archive.
std::vector<TestMember> Members(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TestMember> members;
  for (const auto& [name, bytes] : files) members.push_back({.Name = name, .Bytes = bytes});
  return members;
}
std::string MakeZoo(const std::vector<std::pair<std::string, std::string>>& files) {
  return MakeArchive(ArchiveKind::Zoo, Members(files));
}

// Lists hidden entries too, so leftovers whose names begin with a dot are seen. The order is that
// of readdir, unsorted, which is enough for callers that expect no entry or a single one. A
// directory that cannot be opened also gives an empty list.
std::vector<std::string> EntriesOf(const std::string& hostDir) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(hostDir.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.emplace_back(entry->d_name);
    ::closedir(dir);
  }
  return names;
}

// PATH (and TMPDIR) for one test, restored afterwards.
class ScopedEnv {
 public:
  // The old value is copied before setenv runs, because the pointer from getenv may no longer be
  // valid after the environment changes.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    ::setenv(name, value.c_str(), 1);
  }
  // had_ tells a variable that was unset from one that was empty: the first is removed again, the
  // second gets its empty value back.
  ~ScopedEnv() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }
  // A copy would restore the variable a second time, possibly while the original is still meant to
  // hold it changed.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not a copy: the name must outlive the guard, as the string literals passed here do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class UnarReaderTest : public ArchiveFixture {
 protected:
  // The bytes of the listed member of that name, taken as the viewer takes it.
  ExtractedMember MemberNamed(const std::string& dosPath, const std::string& name) {
    int handle = -1;
    EXPECT_EQ(DosOpen(dosPath, AccessRead | ShareDenyNone, handle), DosOk);
    ArchiveListing listing;
    ListArchive(handle, listing);
    ExtractedMember member;
    // The listing and the extraction share one open handle, and the listing goes along because the
    // member is taken by its entry there. Without a match the result stays as constructed. The
    // loop does not stop at a match, so of two members with one name the later is extracted last.
    for (const ArchiveMember& listed : listing.Members)
      if (listed.Name == name) ExtractMemberAt(handle, listing, listed, 1 << 20, member);
    DosClose(handle);
    return member;
  }
  // The DOS path of an archive the packer made from files of these names
  // and bytes (its arguments, the archive, the files), run as the reader
  // runs its helpers: an argument vector, no shell. Empty when the packer
  // is not installed.
  std::string PackedBy(const std::string& program, std::vector<std::string> arguments, const std::string& archive,
                       const std::vector<std::pair<std::string, std::string>>& files) {
    // Tests may pack several archives in a row: create_directory accepts a directory that is
    // already there, and the sources are written again on each call.
    const std::string source = dir / "src";
    std::filesystem::create_directory(source);
    // The order of the arguments matters: options first, then the archive, then the files, as in
    // "arj a -e UPLOAD.ARJ FILE_ID.DIZ READ.ME" with full host paths.
    arguments.push_back(dir / archive);
    for (const auto& [name, bytes] : files) {
      WriteHostFile(source + "/" + name, bytes);
      arguments.push_back(source + "/" + name);
    }
    BoundedRequest request;
    request.Program = program;
    request.Arguments = arguments;
    request.MaxMilliseconds = 20000;
    const BoundedResult run = RunBounded(request);
    // Has to come before the checks below, so that a packer that is not installed gives an empty
    // path, which the caller can turn into a skip, and no failure here.
    if (run.End == BoundedEnd::NotFound) return {};
    EXPECT_EQ(run.End, BoundedEnd::Exited);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::string dos;
    EXPECT_TRUE(DosPathOf(dir / archive, dos));
    return dos;
  }
  // An ARJ made by arj from files of these names and bytes.
  std::string ArjOf(const std::vector<std::pair<std::string, std::string>>& files,
                    const std::vector<std::string>& options = {}) {
    // The files are passed by full host path, and -e keeps the directories out of the stored
    // names; the tests look for bare names such as READ.ME. Extra options go in before the archive
    // name.
    std::vector<std::string> arguments = {"a", "-e"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const std::string dos = PackedBy("arj", arguments, "UPLOAD.ARJ", files);
    EXPECT_FALSE(dos.empty()) << "arj is among the test command's packages";
    return dos;
  }
  // An ARC made by arc (which picks each member's method) from these files.
  std::string ArcOf(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files) {
    return PackedBy("arc", {"aw"}, archive, files);
  }
};

TEST_F(UnarReaderTest, ArjArcAndZooAreListedDescribedAndUnpacked) {
  const std::vector<std::pair<std::string, std::string>> files = {{"FILE_ID.DIZ", Diz}, {"READ.ME", Readme}};
  // Packed first, since without arc the whole test is skipped, the ARJ and ZOO cases included.
  const std::string arc = ArcOf("UPLOAD.ARC", files);
  if (arc.empty()) GTEST_SKIP() << "no arc: install the Debian package arc";
  const struct {
    const char* format;
    std::string path;
  } cases[] = {
      {"ARJ", ArjOf(files)},
      {"ARC", arc},
      {"ZOO", File("UPLOAD.ZOO", MakeZoo(files))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ArchiveListing listing = ListingAt(c.path);
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Read) << listing.Fault.Text;
    EXPECT_EQ(listing.Format, c.format);
    // Tells which reader made the list. Extraction needs to know, because a member is then taken
    // by its place in that reader's list.
    EXPECT_TRUE(listing.ThroughUnar);
    ASSERT_EQ(listing.Members.size(), 2u);
    EXPECT_EQ(listing.Members[0].Name, "FILE_ID.DIZ");
    EXPECT_EQ(listing.Members[1].Name, "READ.ME");
    EXPECT_EQ(listing.Members[1].Size, static_cast<std::int64_t>(Readme.size()));
    EXPECT_NE(listing.Members[1].Time, 0u);

    const ArchiveDescription description = ReadArchiveDescription(c.path);
    EXPECT_EQ(description.Outcome, DescriptionOutcome::Taken) << description.Report;
    // The line ends are stripped, the final one adds no empty third line, and the CP437 box bytes
    // pass through unchanged.
    EXPECT_EQ(description.Lines, (std::vector<std::string>{"PACKED BY HAND v2", "\xDA\xC4 old formats \xC4\xBF"}));

    const ExtractedMember member = MemberNamed(c.path, "READ.ME");
    EXPECT_EQ(member.Fault.Status, ArchiveStatus::Read) << member.Fault.Text;
    // 0 although READ.ME is the second member: for a member taken by its entry, Which says that it
    // was taken and not where it stands.
    EXPECT_EQ(member.Which, 0);
    EXPECT_EQ(member.Bytes, Readme);
  }
}

// The variants libarchive gives up on, as the real packers make them: the
// list, the description (F3 in the record editor, F5) and a member by its
// place in the list (Enter), as for a zip; without unar the description
// names the format, which shows that libarchive alone cannot unpack it.
TEST_F(UnarReaderTest, VariantsOnlyUnarUnpacksWorkAsAZipDoes) {
  // Collects the variants whose packer is not installed. The skip waits until after the loop, so
  // the variants that could be made are still checked.
  std::string missing;
  for (const RealArchive& archive : ArchivesOnlyUnarUnpacks()) {
    SCOPED_TRACE(archive.Variant);
    if (!archive.Missing.empty()) {
      missing += archive.Variant + ": " + archive.Missing + "\n";
      continue;
    }
    const std::string dosPath = File(archive.FileName, archive.Bytes);
    const ArchiveListing listing = ListingAt(dosPath);
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Read) << listing.Fault.Text;
    EXPECT_EQ(listing.Format, archive.Format);
    ASSERT_EQ(listing.Members.size(), 2u);
    EXPECT_EQ(listing.Members[0].Name, "FILE_ID.DIZ");
    EXPECT_EQ(listing.Members[1].Name, "READ.ME");
    EXPECT_EQ(listing.Members[1].Size, static_cast<std::int64_t>(RealPackerReadme.size()));
    EXPECT_NE(listing.Members[1].Time, 0u);

    const ArchiveDescription description = ReadArchiveDescription(dosPath);
    EXPECT_EQ(description.Outcome, DescriptionOutcome::Taken) << description.Report;
    EXPECT_EQ(description.Lines, DescriptionLines(RealPackerDiz));
    // The line above gets its expected value from DescriptionLines itself; the fixed count keeps
    // the check from passing on two equally empty results.
    EXPECT_EQ(description.Lines.size(), 4u);
    for (const char* name : {"READ.ME", "FILE_ID.DIZ"}) {
      const ExtractedMember member = MemberNamed(dosPath, name);
      EXPECT_EQ(member.Fault.Status, ArchiveStatus::Read) << name << ": " << member.Fault.Text;
      EXPECT_EQ(member.Bytes, std::string(name) == "READ.ME" ? RealPackerReadme : RealPackerDiz) << name;
    }

    // Declared before the guard, so PATH is restored before the directory is removed. Both end
    // with this turn of the loop, and the next variant finds unar again.
    TempDir emptyPath;
    const ScopedEnv noUnar("PATH", emptyPath.Path());
    // Works on the bytes alone and starts no helper, so it can name the format even with PATH
    // emptied.
    const std::string format = UnarFormatOf(archive.Bytes);
    ASSERT_FALSE(format.empty());
    EXPECT_EQ(ReadArchiveDescription(dosPath).Report, NeedsUnarText(format));
    // A format libarchive does not list at all needs unar for its list.
    const ArchiveListing alone = ListingAt(dosPath);
    // The fault shows at the listing when libarchive cannot list the format, and otherwise at the
    // member, when its data has to be unpacked.
    if (alone.Members.empty()) EXPECT_EQ(alone.Fault.Status, ArchiveStatus::NeedsUnar);
    else EXPECT_EQ(MemberNamed(dosPath, "READ.ME").Fault.Status, ArchiveStatus::NeedsUnar);
  }
  if (!missing.empty()) GTEST_SKIP() << missing;
}

// lhasa, another LHA unpacker, reads what the Java packer made: the archives
// are LHA's, not the packer's own dialect.
TEST_F(UnarReaderTest, TheLzhVariantsAreReadByAnotherUnpackerToo) {
  for (const RealArchive& archive : ArchivesOnlyUnarUnpacks()) {
    if (archive.FileName.find(".LZH") == std::string::npos) continue;
    if (!archive.Missing.empty()) GTEST_SKIP() << archive.Missing;
    SCOPED_TRACE(archive.Variant);
    File(archive.FileName, archive.Bytes);
    BoundedRequest test;
    test.Program = "lhasa";
    // The t command tests the archive and writes no files, so the exit code is the whole verdict.
    test.Arguments = {"t", dir / archive.FileName};
    const BoundedResult run = RunBounded(test);
    if (run.End == BoundedEnd::NotFound) GTEST_SKIP() << "no lhasa: install the Debian package lhasa";
    EXPECT_EQ(run.End, BoundedEnd::Exited);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
  }
}

TEST_F(UnarReaderTest, NamesAreListedInTheCodePageTheyWereStoredIn) {
  // arc stores the host's name bytes as they are, as it stored DOS's.
  const std::string arc = ArcOf("NAMES.ARC", {{"\x8E"
                                               "PFEL.TXT",
                                               "a"},
                                              {"\xE1"
                                               "ER.TXT",
                                               "b"}});
  if (arc.empty()) GTEST_SKIP() << "no arc: install the Debian package arc";
  const ArchiveListing listing = ListingAt(arc);
  ASSERT_EQ(listing.Members.size(), 2u) << listing.Fault.Text;
  // 0x8E is a capital A umlaut in CP437 and not valid UTF-8 by itself, so the name has to survive
  // the way through lsar's output as this single byte.
  EXPECT_EQ(listing.Members[0].Name,
            "\x8E"
            "PFEL.TXT");
  // The literal is split because a hex escape takes in every hex digit that follows: with the E of
  // ER attached, it would read as \xE1E.
  EXPECT_EQ(listing.Members[1].Name,
            "\xE1"
            "ER.TXT");
}

TEST_F(UnarReaderTest, APkzip1ShrunkZipIsUnpackedByUnarWhereLibarchiveCannot) {
  const std::string zip =
      File("OLD.ZIP", MakeArchive(ArchiveKind::ZipShrunk, Members({{"FILE_ID.DIZ", Diz}, {"READ.ME", Readme}})));
  const ArchiveListing listing = ListingAt(zip);
  EXPECT_EQ(listing.Format, "ZIP");
  // ThroughUnar speaks of the listing alone. Here libarchive makes the list and unar is still
  // called in to unpack the members.
  EXPECT_FALSE(listing.ThroughUnar) << "libarchive lists it";
  ASSERT_EQ(listing.Members.size(), 2u);
  const ArchiveDescription description = ReadArchiveDescription(zip);
  EXPECT_EQ(description.Outcome, DescriptionOutcome::Taken) << description.Report;
  EXPECT_EQ(description.Lines, (std::vector<std::string>{"PACKED BY HAND v2", "\xDA\xC4 old formats \xC4\xBF"}));
  const ExtractedMember member = MemberNamed(zip, "READ.ME");
  EXPECT_EQ(member.Fault.Status, ArchiveStatus::Read) << member.Fault.Text;
  EXPECT_EQ(member.Bytes, Readme);

  TempDir emptyPath;
  const ScopedEnv path("PATH", emptyPath.Path());
  EXPECT_EQ(ReadArchiveDescription(zip).Report, "ZIP archive: install unar to read it");
  // The listing works without unar, so READ.ME is found and the fault comes from the attempt to
  // unpack it.
  EXPECT_EQ(MemberNamed(zip, "READ.ME").Fault.Status, ArchiveStatus::NeedsUnar);
}

TEST_F(UnarReaderTest, SignaturesNameTheFormatsUnarReadsAndNothingElse) {
  // The length is given because the last byte is zero, and a string built from the bare literal
  // would end before it.
  EXPECT_EQ(UnarFormatOf(std::string("\x60\xEA\x29\x00", 4)), "ARJ");
  EXPECT_EQ(UnarFormatOf(MakeZoo({{"A.TXT", "a"}})), "ZOO");
  // The method mark stands at offset 2 of an LHA header. The two bytes before it vary from file to
  // file, so any filler has to do.
  EXPECT_EQ(UnarFormatOf("xx-lh1-rest"), "LZH");
  EXPECT_EQ(UnarFormatOf("RE~^"), "RAR");
  EXPECT_EQ(UnarFormatOf(std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8)), "7-ZIP");
  EXPECT_EQ(UnarFormatOf(std::string("PK\x03\x04\x14\x00", 6)), "ZIP");
  // Without arc just this one check is left out; the signatures above and below need no packer.
  if (!ArcOf("SIGN.ARC", {{"A.TXT", "a"}}).empty()) {
    EXPECT_EQ(UnarFormatOf(ReadHostFile(dir / "SIGN.ARC")), "ARC");
  }
  // Two of these begin with 0x1A, as an ARC header does, and one goes on with 0x02, which could be
  // a method number. Two matching bytes are therefore not enough to call a file ARC. The empty
  // string checks that nothing is read past the end.
  for (const std::string& text : {std::string("\x1A[1;33mart"), std::string("plain text, no archive at all"),
                                  std::string("\x1A\x02\x1B[2J\x00", 6), std::string()})
    EXPECT_EQ(UnarFormatOf(text), "") << text;
}

TEST_F(UnarReaderTest, WithoutUnarTheFormatIsNamedNotCalledNoArchive) {
  const std::string arc = ArcOf("OLD.ARC", {{"FILE_ID.DIZ", Diz}});
  if (arc.empty()) GTEST_SKIP() << "no arc: install the Debian package arc";
  // Emptied after arc has run, since arc is looked up in PATH as well.
  TempDir emptyPath;
  const ScopedEnv path("PATH", emptyPath.Path());
  const ArchiveListing listing = ListingAt(arc);
  // The listing has no members to show but still carries the format, which is what lets the report
  // name ARC.
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::NeedsUnar);
  EXPECT_EQ(listing.Format, "ARC");
  const ArchiveDescription description = ReadArchiveDescription(arc);
  EXPECT_EQ(description.Outcome, DescriptionOutcome::NeedsUnar);
  EXPECT_EQ(description.Report, "ARC archive: install unar to read it");
  // A text file stays a text file: no helper was needed to say so.
  const std::string text = File("READ.ME", Readme);
  EXPECT_EQ(ReadArchiveDescription(text).Outcome, DescriptionOutcome::NotAnArchive);
}

TEST_F(UnarReaderTest, NamesThatClimbOutAreUnpackedInsideThePrivateDirectoryOnly) {
  TempDir temporary;
  // Moves unar's private directory into one that this test alone uses, so that anything left
  // behind can be seen.
  const ScopedEnv tmp("TMPDIR", temporary.Path());
  const std::vector<TestMember> members = {
      {.Name = "../../CLIMB.TXT", .Bytes = "up\n"},
      {.Name = "/tmp/ABSOLUTE.TXT", .Bytes = "absolute\n"},
      {.Name = "C:\\DOS\\DRIVE.TXT", .Bytes = "drive\n"},
      {.Name = "FILE_ID.DIZ", .Bytes = Diz},
  };
  const std::string zip = File("CLIMB.ZIP", MakeArchive(ArchiveKind::Zip, members));
  int handle = -1;
  ASSERT_EQ(DosOpen(zip, AccessRead | ShareDenyNone, handle), DosOk);
  // Indices 0 to 2 are the three names that point elsewhere. ExtractWithUnar is called directly,
  // because libarchive lists a zip like this one and the usual way in need not reach unar.
  for (int index = 0; index < 3; ++index) {
    ExtractedMember member;
    ExtractWithUnar(handle, index, 4096, member);
    EXPECT_EQ(member.Bytes, members[static_cast<std::size_t>(index)].Bytes) << members[index].Name;
    EXPECT_TRUE(EntriesOf(temporary.Path()).empty()) << "the private directory is removed";
  }
  DosClose(handle);
  EXPECT_EQ(EntriesOf(dir.Path()), std::vector<std::string>{"CLIMB.ZIP"});
  EXPECT_EQ(EntriesOf(temporary.Path()), std::vector<std::string>{});
  EXPECT_FALSE(HostFileExists("/tmp/ABSOLUTE.TXT"));
  // The private directory lies in temporary, so ../../ from inside it leads to the parent of
  // temporary, the place checked here.
  EXPECT_FALSE(HostFileExists(temporary.Path() + "/../CLIMB.TXT"));
}

TEST_F(UnarReaderTest, AMemberBeyondTheCapIsCutAndNeverUnpackedWhole) {
  TempDir temporary;
  const ScopedEnv tmp("TMPDIR", temporary.Path());
  const std::string zip =
      File("BOMB.ZIP",
           MakeArchive(ArchiveKind::Zip,
                       {{.Name = "FILE_ID.DIZ", .Bytes = std::string(1 << 20, 'z'), .Size = std::int64_t{1} << 30}}));
  int handle = -1;
  ASSERT_EQ(DosOpen(zip, AccessRead | ShareDenyNone, handle), DosOk);
  ExtractedMember member;
  // The member claims 1 GiB, 1073741824 bytes, against a cap of 4096. Unar is called directly here
  // too, so that its own handling of the cap is tested.
  ExtractWithUnar(handle, 0, 4096, member);
  DosClose(handle);
  // Reaching the cap is no fault: the member counts as taken, with Cut set and exactly the first
  // 4096 bytes kept.
  EXPECT_EQ(member.Which, 0) << member.Fault.Text;
  EXPECT_TRUE(member.Cut);
  EXPECT_EQ(member.Bytes, std::string(4096, 'z'));
  // Ending the unpacking early must not skip the removal of the private directory.
  EXPECT_TRUE(EntriesOf(temporary.Path()).empty());
}

// Encrypted members of the real packers, whichever reader lists them
// (libarchive: zip's ZipCrypto and AES; unar: ARJ's garble, 7-Zip's AES,
// a Deflate64 zip): marked, never unpacked, and called encrypted.
TEST_F(UnarReaderTest, EncryptedMembersAreCalledEncryptedNotDamaged) {
  const std::vector<std::pair<std::string, std::string>> files = {{"FILE_ID.DIZ", Diz}, {"READ.ME", Readme}};
  // -j leaves the directories out of the stored names, as -e does for arj, since the files are
  // passed by full host path.
  const std::string zip = PackedBy("zip", {"-q", "-j", "-P", "secret"}, "LOCKED.ZIP", files);
  ASSERT_FALSE(zip.empty()) << "zip is among the test command's packages";
  struct Case {
    const char* what;
    std::string path;
  };
  std::vector<Case> cases = {{"zip -P", zip}, {"arj -g", ArjOf(files, {"-gsecret"})}};
  std::string missing;
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* archive;
  } sevenZip[] = {
      {"7zz -p, a 7-Zip file", {"a", "-bd", "-psecret"}, "LOCKED.7Z"},
      {"7zz -p, a zip of AES", {"a", "-bd", "-tzip", "-psecret", "-mem=AES256"}, "AES.ZIP"},
      {"7zz -p, a zip of Deflate64", {"a", "-bd", "-tzip", "-psecret", "-mm=Deflate64"}, "DEFL64.ZIP"},
  };
  for (const auto& c : sevenZip) {
    const std::string path = PackedBy("7zz", c.options, c.archive, files);
    // Without 7zz the zip and ARJ cases still run; the skip is reported after the loop over all
    // cases.
    if (path.empty()) missing = "no 7zz: install the Debian package 7zip";
    else cases.push_back({c.what, path});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveListing listing = ListingAt(c.path);
    // Fatal, because the next line reads the first member. The names and sizes stay readable here;
    // it is the members' data that is encrypted.
    ASSERT_FALSE(listing.Members.empty()) << listing.Fault.Text;
    EXPECT_TRUE(listing.Members[0].Encrypted);
    const ArchiveDescription description = ReadArchiveDescription(c.path);
    EXPECT_EQ(description.Outcome, DescriptionOutcome::Encrypted) << description.Report;
    // Both members are tried, so the verdict does not hang on the description's name or on the
    // first place in the list.
    for (const char* name : {"FILE_ID.DIZ", "READ.ME"})
      EXPECT_EQ(MemberNamed(c.path, name).Fault.Status, ArchiveStatus::Encrypted) << name;
  }
  EXPECT_EQ(ReadArchiveDescription(zip, "LOCKED.ZIP").Report, "FILE_ID.DIZ of LOCKED.ZIP is encrypted");
  if (!missing.empty()) GTEST_SKIP() << missing;
}

// A 7-Zip file whose list itself is encrypted shows no member: the archive
// is called encrypted, as is its description.
TEST_F(UnarReaderTest, AnArchiveWhoseListIsEncryptedIsCalledEncrypted) {
  const std::string path =
      PackedBy("7zz", {"a", "-bd", "-psecret", "-mhe=on"}, "HIDDEN.7Z", {{"FILE_ID.DIZ", Diz}, {"READ.ME", Readme}});
  if (path.empty()) GTEST_SKIP() << "no 7zz: install the Debian package 7zip";
  const ArchiveListing listing = ListingAt(path);
  // With -mhe=on the names are encrypted as well. An empty list with the status Read would look
  // like an empty archive, so the status has to carry the reason.
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Encrypted) << listing.Fault.Text;
  EXPECT_TRUE(listing.Members.empty());
  const ArchiveDescription description = ReadArchiveDescription(path, "HIDDEN.7Z");
  EXPECT_EQ(description.Outcome, DescriptionOutcome::Encrypted) << description.Report;
}

TEST(LsarListingTest, NamesComeBackInCp437AndACutListingKeepsItsWholeMembers) {
  const std::string json = R"({"lsarFormatVersion": 2, "lsarFormatName": "Zoo", "lsarContents": [)"
                           R"({"XADFileName": "CAF\u00c9\\\u2552.TXT", "XADFileSize": 12, "XADIndex": 0,)"
                           R"( "XADLastModificationDate": "2024-05-17 12:30:00 +0000"},)"
                           R"({"XADFileName": "DOCS", "XADIsDirectory": 1, "XADIndex": 1},)"
                           R"({"XADFileName": "HALF", "XADFileSi)";
  ArchiveListing listing;
  ParseLsarListing(json, listing);
  EXPECT_EQ(listing.Format, "ZOO");
  ASSERT_EQ(listing.Members.size(), 2u);
  EXPECT_EQ(listing.Members[0].Name, "CAF\x90\\\xD5.TXT");
  EXPECT_EQ(listing.Members[0].Size, 12);
  EXPECT_EQ(listing.Members[0].Time, PackHostTime(1715949000));
  EXPECT_TRUE(listing.Members[1].Directory);
  EXPECT_EQ(listing.Members[1].Index, 1);
  // HALF is dropped because its object is incomplete. The two members before it stay, and the
  // status tells the caller that the list is not whole.
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Damaged);

  ArchiveListing deep;
  // Without a bound on nesting, a recursive parser would use a stack frame for each of the 10000
  // brackets and could run out of stack.
  ParseLsarListing(std::string(10000, '[') + std::string(10000, ']'), deep);
  EXPECT_TRUE(deep.Members.empty()) << "nesting is bounded";
  ArchiveListing failed;
  // A format name together with an error means that lsar recognised the archive but could not read
  // it, hence Damaged. Without a format name, as in the next case, there was no archive to begin
  // with.
  ParseLsarListing(R"({"lsarFormatVersion": 2, "lsarFormatName": "ARC", "lsarError": 3})", failed);
  EXPECT_EQ(failed.Fault.Status, ArchiveStatus::Damaged);
  ArchiveListing unknown;
  ParseLsarListing(R"({"lsarFormatVersion": 2, "lsarError": 0})", unknown);
  EXPECT_EQ(unknown.Fault.Status, ArchiveStatus::NotAnArchive) << "what lsar prints for bytes it does not know";
}

TEST(LsarListingTest, MemberTimesAreReadInTheirOwnZone) {
  struct Case {
    const char* stamp;
    std::int64_t utc;
  };
  // The offset is subtracted from the local time. 12:30 at +0200 is 10:30 UTC; 23:59:59 at -0530
  // on 28 February 1994 is 05:29:59 UTC on 1 March.
  const Case cases[] = {
      {"2024-05-17 12:30:00 +0200", 1715941800},  // east of Greenwich: earlier in UTC
      {"1994-02-28 23:59:59 -0530", 762499799},   // west, across midnight and the month
      {"2000-02-29 00:00:00 +0000", 951782400},   // a leap day of a century year
  };
  for (const Case& c : cases) {
    const std::string json = std::string(R"({"lsarFormatVersion": 2, "lsarFormatName": "ARJ", "lsarContents": [)") +
                             R"({"XADFileName": "A.TXT", "XADIndex": 0, "XADLastModificationDate": ")" + c.stamp +
                             R"("}]})";
    ArchiveListing listing;
    ParseLsarListing(json, listing);
    ASSERT_EQ(listing.Members.size(), 1u) << c.stamp;
    // Both sides end in a packed host time, so what is compared is the step from the stamp to UTC
    // seconds.
    EXPECT_EQ(listing.Members[0].Time, PackHostTime(c.utc)) << c.stamp;
  }
}

TEST(BoundedChildTest, AHelperIsKilledAtItsDeadlineOrItsOutputCap) {
  BoundedRequest sleeper;
  sleeper.Program = "sleep";
  sleeper.Arguments = {"30"};
  // Far below the 30 seconds of the sleep, so the helper can end in time only by being killed.
  sleeper.MaxMilliseconds = 300;
  EXPECT_EQ(RunBounded(sleeper).End, BoundedEnd::TimedOut);

  BoundedRequest talker;
  talker.Program = "yes";
  // yes prints without end, so the cap has to stop it. The output kept is exactly 10000 bytes,
  // with nothing from the read that went over.
  talker.OutputCap = 10000;
  const BoundedResult cut = RunBounded(talker);
  EXPECT_EQ(cut.End, BoundedEnd::OutputCut);
  EXPECT_EQ(cut.Output.size(), 10000u);

  TempDir dir;
  BoundedRequest writer;
  writer.Program = "dd";
  writer.Arguments = {"if=/dev/zero", "of=" + dir / "big", "bs=1000", "count=100"};
  // dd would write 100 blocks of 1000 bytes. Five fit below the limit, and the sixth write raises
  // SIGXFSZ, which ends dd by a signal and leaves 5000 bytes.
  writer.MaxFileBytes = 5000;
  EXPECT_EQ(RunBounded(writer).End, BoundedEnd::Signalled);
  EXPECT_EQ(std::filesystem::file_size(dir / "big"), 5000u) << "no file grows past the limit";
  // The program itself ignores SIGXFSZ (a size limit is a write error to
  // it); the helper must still be ended by the limit.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  std::filesystem::remove(dir / "big");
  // An ignored signal stays ignored across exec, so the runner has to reset SIGXFSZ for the child.
  // Otherwise dd would see a failed write and exit by itself, giving Exited. The result is kept so
  // that the old handler is back before the check.
  const BoundedEnd ignoredHere = RunBounded(writer).End;
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(ignoredHere, BoundedEnd::Signalled) << "an ignored SIGXFSZ is not handed on";

  BoundedRequest missing;
  missing.Program = "no-such-program-anywhere";
  // NotFound is kept apart from a program that ran and failed; PackedBy relies on this to tell a
  // packer that is not installed from a broken run.
  EXPECT_EQ(RunBounded(missing).End, BoundedEnd::NotFound);

  BoundedRequest printer;
  printer.Program = "printf";
  // printf repeats its format for each argument, so the bars show where one ends. A shell would
  // have expanded $HOME and the star and ended the command at the semicolon.
  printer.Arguments = {"%s|", "a b", "$HOME;*"};
  const BoundedResult printed = RunBounded(printer);
  EXPECT_EQ(printed.End, BoundedEnd::Exited);
  EXPECT_EQ(printed.Output, "a b|$HOME;*|") << "arguments reach it as they are, through no shell";
}

}  // namespace

namespace {

// A zip whose members use a method no reader here unpacks (19, IBM's LZ77):
// the file is whole, so it is not called damaged.
TEST_F(UnarReaderTest, AMethodNoReaderUnpacksIsNotCalledDamage) {
  // A zip has no checksum over its headers, so the method fields can be overwritten below without
  // making the file damaged in any other way.
  std::string bytes = MakeArchive(ArchiveKind::ZipShrunk, Members({{"FILE_ID.DIZ", Diz}, {"READ.ME", Readme}}));
  // The method field of every local header and central directory entry.
  for (const std::string_view mark : {std::string_view("PK\x03\x04", 4), std::string_view("PK\x01\x02", 4)}) {
    // The method is at offset 8 of a local header and at offset 10 of a central directory entry,
    // which has one more two-byte field before it. Both copies are changed so that they agree
    // whichever one a reader uses.
    const std::size_t methodAt = mark[2] == '\x03' ? 8 : 10;
    for (std::size_t at = bytes.find(mark); at != std::string::npos; at = bytes.find(mark, at + 4))
      bytes[at + methodAt] = 19;
  }
  const std::string zip = File("LZ77.ZIP", bytes);
  const ArchiveDescription description = ReadArchiveDescription(zip);
  EXPECT_EQ(description.Outcome, DescriptionOutcome::Unsupported) << description.Report;
  // Compares the fixed wording and the first two letters of the reason; the rest of the reason is
  // left open.
  EXPECT_EQ(description.Report.substr(0, 36), "LZ77.ZIP cannot be unpacked here: Un") << description.Report;
  const ExtractedMember member = MemberNamed(zip, "READ.ME");
  EXPECT_EQ(member.Fault.Status, ArchiveStatus::Unsupported) << member.Fault.Text;
}

}  // namespace
