// The archive reader: members of every kind, the zip comment, files that are
// no archive, damaged and hostile archives, and the limits of a pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archives/ArchiveReader.h"

namespace {

// Feeds archives, built in memory or read from seeds, to the reader and checks the members,
// comment, fault and bytes it hands back. Both helpers write the bytes under one fixed name,
// UPLOAD.ZIP, and go through a DOS handle, so the format has to come from the content, and a later
// call in the same test works on a replaced file. Listing and taking a member are separate passes,
// each with its own fault, and both accept the same limits on time, member count and cancelling.
class ArchiveReaderTest : public ArchiveFixture {
 protected:
  ArchiveListing ListingOf(const std::string& bytes, const ArchiveLimits& limits = {}) {
    return ListingAt(File("UPLOAD.ZIP", bytes), limits);
  }
  // Which in the result is an index into names, not the member's place in the archive, and -1 when
  // nothing was taken. The handle starts at -1 because EXPECT records a failed open without
  // returning, and the calls below would otherwise be given an uninitialised value.
  ExtractedMember MemberOf(const std::string& bytes, const std::vector<std::string>& names, std::size_t cap,
                           const ArchiveLimits& limits = {}) {
    const std::string path = File("UPLOAD.ZIP", bytes);
    int handle = -1;
    EXPECT_EQ(DosOpen(path, AccessRead | ShareDenyNone, handle), DosOk);
    ExtractedMember member;
    ExtractMember(handle, names, cap, member, limits);
    DosClose(handle);
    return member;
  }
};

// Keeps the order of the listing, so comparing the result with a list of names also checks the
// order in which the members are stored.
std::vector<std::string> NamesOf(const ArchiveListing& listing) {
  std::vector<std::string> names;
  for (const ArchiveMember& member : listing.Members) names.push_back(member.Name);
  return names;
}

// DOS times count seconds in steps of two, so the even seconds used here and for README.TXT (0 and
// 6) can come back unchanged.
const PackedTime May2024 = PackDosTime(2024, 5, 17, 12, 30, 0);

TEST_F(ArchiveReaderTest, EveryKindListsItsMembersWithSizeAndDate) {
  const std::vector<TestMember> members = {
      {.Name = "FILE_ID.DIZ", .Bytes = SeedDiz, .Time = May2024},
      {.Name = "README.TXT", .Bytes = std::string(3000, 'r'), .Time = PackDosTime(2023, 1, 2, 3, 4, 6)},
  };
  const struct {
    ArchiveKind kind;
    const char* format;
  } cases[] = {
      {ArchiveKind::Zip, "ZIP"}, {ArchiveKind::ZipStored, "ZIP"},  {ArchiveKind::SevenZip, "7-ZIP"},
      {ArchiveKind::Tar, "TAR"}, {ArchiveKind::TarGz, "TAR+GZIP"}, {ArchiveKind::Lzh, "LHA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ArchiveListing listing = ListingOf(MakeArchive(c.kind, members));
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Read) << listing.Fault.Text;
    EXPECT_EQ(listing.Format, c.format);
    // ASSERT rather than EXPECT: the lines below index the first two members, and a shorter list
    // would be read out of bounds.
    ASSERT_EQ(listing.Members.size(), 2u);
    EXPECT_EQ(listing.Members[0].Name, "FILE_ID.DIZ");
    EXPECT_EQ(listing.Members[0].Size, static_cast<std::int64_t>(SeedDiz.size()));
    EXPECT_EQ(listing.Members[0].Time, May2024);
    EXPECT_EQ(listing.Members[1].Name, "README.TXT");
    // The size is the one before packing. 3000 equal bytes take far less room in the kinds that
    // compress, so the packed size would not pass here.
    EXPECT_EQ(listing.Members[1].Size, 3000);
    EXPECT_EQ(listing.Members[1].Time, PackDosTime(2023, 1, 2, 3, 4, 6));
    EXPECT_FALSE(listing.Members[1].Directory);
  }
}

TEST_F(ArchiveReaderTest, ArchivesMadeByTheToolsAreRead) {
  const struct {
    const char* seed;
    const char* format;
    std::vector<std::string> names;
  } cases[] = {
      {"diz.zip", "ZIP", {"FILE_ID.DIZ", "README.TXT"}},
      {"diz.lzh", "LHA", {"README.TXT", "FILE_ID.DIZ"}},
      {"diz.7z", "7-ZIP", {"FILE_ID.DIZ", "README.TXT"}},
      {"diz.tar", "TAR", {"FILE_ID.DIZ", "README.TXT"}},
      {"diz.tgz", "TAR+GZIP", {"README.TXT", "FILE_ID.DIZ"}},
      {"diz.cab", "CAB", {"README.TXT", "FILE_ID.DIZ"}},
      {"diz.rar", "RAR", {"FILE_ID.DIZ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    const ArchiveListing listing = ListingOf(Seed(c.seed));
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Read) << listing.Fault.Text;
    EXPECT_EQ(listing.Format, c.format);
    // Stored order differs between the seeds: diz.zip begins with FILE_ID.DIZ, diz.lzh with
    // README.TXT.
    EXPECT_EQ(NamesOf(listing), c.names);
    const ExtractedMember member = MemberOf(Seed(c.seed), {"FILE_ID.DIZ"}, 4096);
    // 0 even for diz.lzh, where FILE_ID.DIZ is the second member, because it is the first name
    // asked for.
    EXPECT_EQ(member.Which, 0);
    EXPECT_EQ(member.Bytes, SeedDiz);
    EXPECT_FALSE(member.Cut);
  }
}

TEST_F(ArchiveReaderTest, DirectoriesAreMarkedAndNamesKeepTheirPath) {
  const std::string zip = MakeArchive(
      ArchiveKind::Zip, {{.Name = "DOCS/", .Directory = true}, {.Name = "DOCS/GUIDE.TXT", .Bytes = "guide"}});
  const ArchiveListing listing = ListingOf(zip);
  ASSERT_EQ(listing.Members.size(), 2u);
  EXPECT_TRUE(listing.Members[0].Directory);
  EXPECT_EQ(listing.Members[1].Name, "DOCS/GUIDE.TXT");
  EXPECT_FALSE(listing.Members[1].Directory);
}

TEST_F(ArchiveReaderTest, TheZipCommentIsReadAsStored) {
  const std::string zip = MakeArchive(ArchiveKind::Zip, {{.Name = "A.TXT", .Bytes = "a"}});
  EXPECT_EQ(ListingOf(WithZipComment(zip, "Uploaded to\r\nthe zirk BBS")).Comment, "Uploaded to\r\nthe zirk BBS");
  EXPECT_EQ(ListingOf(zip).Comment, "");
  EXPECT_EQ(ListingOf(Seed("diz.zip")).Comment, "A BBS comment line");
  // A comment that ends in "PK\5\6" does not hide the real end record.
  const std::string tricky = std::string("see PK\x05\x06") + std::string(20, 'x');
  // The false signature stands at offset 4 of this 28-byte comment with 24 bytes from there to the
  // end, enough for a 22-byte end record. Its comment length would be "xx", 30840, while just 2
  // bytes follow, so a backward search has to check more than the signature.
  EXPECT_EQ(ListingOf(WithZipComment(zip, tricky)).Comment, tricky);
  // Only a zip has a comment read from its end.
  EXPECT_EQ(ListingOf(MakeArchive(ArchiveKind::Tar, {{.Name = "A.TXT", .Bytes = "PK\x05\x06"}})).Comment, "");
}

TEST_F(ArchiveReaderTest, FilesThatAreNoArchiveAreToldApart) {
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"an empty file", ""},
      {"plain text", "Welcome to the demo BBS.\r\nRead this first.\r\n"},
      {"ANSI art", "\x1b[2J\x1b[1;33;44mHELLO\x1b[0m\r\n\x1a"},
      {"the signature of a zip alone", "PK"},
      {"filler bytes with a zip's name", std::string(48213, '\xB1')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ArchiveListing listing = ListingOf(c.bytes);
    // "PK" alone is half of a four-byte zip signature, too little to call the file a broken zip.
    // Listing and extraction have to agree on this, hence the second check below.
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::NotAnArchive);
    EXPECT_TRUE(listing.Members.empty());
    EXPECT_EQ(MemberOf(c.bytes, {"FILE_ID.DIZ"}, 4096).Fault.Status, ArchiveStatus::NotAnArchive);
  }
}

TEST_F(ArchiveReaderTest, ADamagedArchiveEndsWithItsReason) {
  const std::string zip = Seed("diz.zip");
  std::string badCrcLzh = MakeArchive(ArchiveKind::Lzh, {{.Name = "FILE_ID.DIZ", .Bytes = SeedDiz}});
  badCrcLzh[1] = static_cast<char>(badCrcLzh[1] + 1);  // the header's checksum
  std::string badDeflate = MakeArchive(ArchiveKind::Zip, {{.Name = "README.TXT", .Bytes = std::string(5000, 'z')}});
  // A local header takes 30 bytes and the name README.TXT another 10, so the bytes overwritten lie
  // past both and the member can still be listed.
  for (std::size_t i = 60; i < 80; ++i) badDeflate[i] = '\xFF';
  const struct {
    const char* why;
    std::string bytes;
    // The fault does not discard what was read before it. Cut at 200 bytes, diz.zip still lists
    // both members; cut at 20, not even the 30 fixed bytes of the first header are there, so the
    // count is 0.
    std::size_t membersBefore;  // listed before the fault
  } cases[] = {
      {"a zip cut inside its second member", zip.substr(0, 200), 2},
      {"a zip cut inside its first header", zip.substr(0, 20), 0},
      {"a 7-Zip cut short", Seed("diz.7z").substr(0, 300), 0},
      {"a tar.gz cut short", Seed("diz.tgz").substr(0, 300), 0},
      {"an LZH header with a wrong checksum", badCrcLzh, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const ArchiveListing listing = ListingOf(c.bytes);
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Damaged);
    EXPECT_FALSE(listing.Fault.Text.empty());
    EXPECT_EQ(listing.Members.size(), c.membersBefore);
  }
  // Packed data that does not unpack: the listing is whole, the member's bytes are refused.
  EXPECT_EQ(ListingOf(badDeflate).Fault.Status, ArchiveStatus::Read);
  // The fault shows up here and not in the listing because listing this zip does not unpack its
  // data. Which stays -1 although the name was found, so a caller cannot take partial bytes for
  // the member.
  const ExtractedMember member = MemberOf(badDeflate, {"README.TXT"}, 4096);
  EXPECT_EQ(member.Which, -1);
  EXPECT_EQ(member.Fault.Status, ArchiveStatus::Damaged);
  EXPECT_FALSE(member.Fault.Text.empty());
}

TEST_F(ArchiveReaderTest, TheMemberAskedForFirstIsTakenWhateverItsPlace) {
  const std::string zip = MakeArchive(ArchiveKind::Zip, {{.Name = "DESC.SDI", .Bytes = "sdi"},
                                                         {.Name = "SUB/FILE_ID.DIZ", .Bytes = "in a folder"},
                                                         {.Name = "../FILE_ID.DIZ", .Bytes = "above"},
                                                         {.Name = "./file_id.diz", .Bytes = "the one"},
                                                         {.Name = "FILE_ID.DIZ", .Bytes = "a second"}});
  // The order of the names asked for beats the order in the archive: DESC.SDI is stored first but
  // asked for second. SUB/ and ../ rule out the next two, and a leading ./ and the case of the
  // letters are ignored, so ./file_id.diz wins over the exact name after it.
  const ExtractedMember member = MemberOf(zip, {"FILE_ID.DIZ", "DESC.SDI"}, 4096);
  EXPECT_EQ(member.Which, 0);
  EXPECT_EQ(member.Bytes, "the one") << "at the root, in any case, the first of its name";
  EXPECT_EQ(MemberOf(zip, {"NOTHERE.TXT", "DESC.SDI"}, 4096).Bytes, "sdi");
  // A search that runs to the end without a match is no fault: Which is -1 but the status is Read.
  // Callers need both fields to tell an absent member from an unreadable archive.
  const ExtractedMember none = MemberOf(zip, {"NOTHERE.TXT"}, 4096);
  EXPECT_EQ(none.Which, -1);
  EXPECT_EQ(none.Fault.Status, ArchiveStatus::Read);
  // A directory of the name is no member to read.
  EXPECT_EQ(
      MemberOf(MakeArchive(ArchiveKind::Zip, {{.Name = "FILE_ID.DIZ/", .Directory = true}}), {"FILE_ID.DIZ"}, 9).Which,
      -1);
}

TEST_F(ArchiveReaderTest, NoMoreThanTheCapIsUnpacked) {
  // 64 MiB of text packed into a zip of some 100 kilobytes, and the same
  // claimed by a tar: the cap ends the reading.
  const TestMember huge{.Name = "FILE_ID.DIZ", .Bytes = "line of a description\r\n", .Size = 64 << 20};
  // Size is larger than Bytes here, so the member claims 67108864 bytes. Reaching the cap counts
  // as success: Which is 0, and Cut says that more was there.
  for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::TarGz, ArchiveKind::SevenZip}) {
    const ExtractedMember member = MemberOf(MakeArchive(kind, {huge}), {"FILE_ID.DIZ"}, 4096);
    EXPECT_EQ(member.Which, 0);
    EXPECT_EQ(member.Bytes.size(), 4096u);
    EXPECT_TRUE(member.Cut);
    EXPECT_EQ(member.Bytes.substr(0, 23), "line of a description\r\n");
  }
  // The description is 56 bytes. A cap of 56 must not report a cut and a cap of 55 must, so the
  // reader has to learn whether data follows once the cap is full.
  EXPECT_FALSE(MemberOf(Seed("diz.zip"), {"FILE_ID.DIZ"}, SeedDiz.size()).Cut) << "exactly the cap is not cut";
  EXPECT_TRUE(MemberOf(Seed("diz.zip"), {"FILE_ID.DIZ"}, SeedDiz.size() - 1).Cut);
}

TEST_F(ArchiveReaderTest, APassThatTakesTooLongStopsWithItsReason) {
  // To reach the description, every byte of the big member before it must
  // be unpacked.
  const std::string bomb =
      MakeArchive(ArchiveKind::TarGz, {{.Name = "ZEROS.BIN", .Bytes = std::string(1, '\0'), .Size = 256 << 20},
                                       {.Name = "FILE_ID.DIZ", .Bytes = "late"}});
  // Unpacking it takes tens of milliseconds; the limit is far below that.
  ArchiveLimits limits;
  // A tar.gz has no index and unpacks from the front, so 268435456 zero bytes stand before
  // FILE_ID.DIZ. The limit also appears in the fault text below, so the two numbers change
  // together.
  limits.MaxMilliseconds = 2;
  const ExtractedMember member = MemberOf(bomb, {"FILE_ID.DIZ"}, 4096, limits);
  EXPECT_EQ(member.Which, -1);
  EXPECT_EQ(member.Fault.Status, ArchiveStatus::Stopped);
  EXPECT_EQ(member.Fault.Text, "took longer than 2 ms");
  const ArchiveListing listing = ListingOf(bomb, limits);
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Stopped);
  // The time may run out before or after the big member's header is recorded, so 0 and 1 are both
  // right; the second member must not be reached.
  EXPECT_LE(listing.Members.size(), 1u);
}

TEST_F(ArchiveReaderTest, TheCallerIsAskedOnlyOnceAPassTookAWhileAndItsNoStopsIt) {
  int asked = 0;
  ArchiveLimits limits;
  // The first question makes asked 1 and is answered yes; the second makes it 2 and is answered
  // no.
  limits.KeepGoing = [&] { return ++asked < 2; };
  EXPECT_EQ(ListingOf(Seed("diz.zip"), limits).Fault.Status, ArchiveStatus::Read);
  EXPECT_EQ(asked, 0) << "a small archive never asks";
  // Asked at every block: the second no ends the pass.
  limits.PollMilliseconds = 0;
  // One MiB in a plain tar gives the pass enough blocks to ask at least twice before it reaches
  // the end.
  const std::string big = MakeArchive(
      ArchiveKind::Tar, {{.Name = "BIG.BIN", .Bytes = "b", .Size = 1 << 20}, {.Name = "FILE_ID.DIZ", .Bytes = "late"}});
  const ArchiveListing cancelled = ListingOf(big, limits);
  EXPECT_EQ(cancelled.Fault.Status, ArchiveStatus::Stopped);
  EXPECT_EQ(cancelled.Fault.Text, "cancelled");
  // Exactly 2 also shows that the reader does not ask again after a no. The count began at 0
  // because the first listing asked nothing.
  EXPECT_EQ(asked, 2);
}

TEST_F(ArchiveReaderTest, TheMemberLimitStopsTheListingAndTheSearch) {
  std::vector<TestMember> many;
  for (int i = 0; i < 30; ++i) many.push_back({.Name = "FILE" + std::to_string(i) + ".TXT", .Bytes = "x"});
  many.push_back({.Name = "FILE_ID.DIZ", .Bytes = "last"});
  ArchiveLimits limits;
  // 31 members against a limit of 10: the listing keeps the first ten and reports the stop, and
  // the search ends long before FILE_ID.DIZ in the last place.
  limits.MaxMembers = 10;
  const ArchiveListing listing = ListingOf(MakeArchive(ArchiveKind::Zip, many), limits);
  EXPECT_EQ(listing.Members.size(), 10u);
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Stopped);
  EXPECT_EQ(listing.Fault.Text, "more than 10 members");
  const ExtractedMember member = MemberOf(MakeArchive(ArchiveKind::Zip, many), {"FILE_ID.DIZ"}, 99, limits);
  EXPECT_EQ(member.Which, -1);
  // Stopped, not Read, tells the caller that the name may still be further on.
  EXPECT_EQ(member.Fault.Status, ArchiveStatus::Stopped);
}

TEST_F(ArchiveReaderTest, HostileNamesAreShownAsStoredAndNothingIsWritten) {
  const ArchiveListing listing = ListingOf(Seed("dotdot.zip"));
  EXPECT_EQ(NamesOf(listing),
            (std::vector<std::string>{"../../EVIL.TXT", "/ABS.TXT", "DIR/../FILE_ID.DIZ", "SUB/FILE_ID.DIZ"}));
  // DIR/../FILE_ID.DIZ would resolve to the root, but names are matched as stored and not
  // resolved, so it does not count as FILE_ID.DIZ.
  EXPECT_EQ(MemberOf(Seed("dotdot.zip"), {"FILE_ID.DIZ", "EVIL.TXT", "ABS.TXT"}, 4096).Which, -1)
      << "no name with a directory in it is the member asked for";
  // The walk counts directories as well as files, so a SUB or DIR created by unpacking would raise
  // the count. Each call above wrote the same UPLOAD.ZIP, which leaves 1.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) files += entry.exists() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "only the archive itself";
  // Two levels up is where ../../EVIL.TXT would land if it were unpacked in the fixture's
  // directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()).parent_path().parent_path() / "EVIL.TXT"));

  // A name longer than any DOS path is cut.
  const ArchiveListing longName =
      ListingOf(MakeArchive(ArchiveKind::Zip, {{.Name = std::string(400, 'n'), .Bytes = "x"}}));
  // An overlong name does not drop the member or end the listing; it is cut to its first
  // MaxMemberNameBytes bytes.
  ASSERT_EQ(longName.Members.size(), 1u);
  EXPECT_EQ(longName.Members[0].Name, std::string(MaxMemberNameBytes, 'n'));
}

TEST_F(ArchiveReaderTest, AHandleThatCannotBeReadIsAReadFault) {
  ArchiveListing listing;
  // CannotRead keeps a failing handle apart from damaged content, and Code carries the DOS error
  // so that the caller can report the cause.
  ListArchive(-1, listing);
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::CannotRead);
  EXPECT_EQ(listing.Fault.Code, DosInvalidHandle);
}

}  // namespace
