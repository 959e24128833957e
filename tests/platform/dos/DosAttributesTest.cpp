// DOS attributes kept in user.DOSATTRIB and the permission bits, and packed
// DOS dates and times.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"
#include "platform/dos/PrivateMount.h"

namespace {

using namespace std::string_literals;

// Checks the DOS attribute calls against real host files on drive D:, then the conversion between
// host time and packed DOS time. The attribute tests plant a stored value or permission bits
// directly on the host and ask through DosGetAttributes, or call DosSetAttributes and look back at
// the raw value and the mode. The case of a file system without extended attributes runs in a
// forked child, whose mount and drive mapping stay out of the parent. The time tests set TZ before
// they convert, because packed times are local times, and their fixture puts the zone back.
class DosAttributesTest : public DriveFixture {
 protected:
  // Probes with a name other than user.DOSATTRIB, so that a host that cannot keep user attributes
  // leads to a skip rather than a failure. It leaves an empty file "probe" in the drive's root.
  bool HasXattrs() {
    WriteHostFile(Host("probe"), "");
    return ::setxattr(Host("probe").c_str(), "user.zirkprobe", "1", 1, 0) == 0;
  }
  std::string StoredValue(const std::string& rel) {
    char value[256];
    ssize_t n = ::getxattr(Host(rel).c_str(), "user.DOSATTRIB", value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
  }
};

// The forms other programs leave in user.DOSATTRIB.
std::string BinaryForm(const std::string& hex, std::uint16_t version, std::uint32_t flags, std::uint32_t attrib) {
  // Offsets count from the start of the value. With empty text the NUL and one pad byte make 2,
  // the two version words bring it to 6, padding to 8; flags, attributes and a zero word end at
  // 20, and 24 more zero bytes give 44. With "0x20" the text takes 6 bytes and the flags start at
  // 12.
  std::string v = hex + '\0';
  if (v.size() % 2) v += '\0';
  // Shifting writes the low byte first whatever the byte order of the host that runs the test.
  auto put16 = [&](std::uint16_t x) { v += static_cast<char>(x & 0xFF), v += static_cast<char>(x >> 8); };
  auto put32 = [&](std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v += static_cast<char>((x >> (8 * i)) & 0xFF);
  };
  put16(version);
  put16(version);
  while (v.size() % 4) v += '\0';
  // In the cases below the attribute word counts with flags 1 and 0x11, which both have bit 0 set;
  // with flags 0 the text in front decides.
  put32(flags);
  put32(attrib);
  put32(0);
  return v + std::string(24, '\0');
}

TEST_F(DosAttributesTest, ReadsEveryStoredForm) {
  if (!HasXattrs()) GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  // Value is a std::string because stored values may hold NUL bytes. The s suffix on "0x22\0"
  // matters: as a plain literal it would end at the NUL and repeat the case before it.
  struct Case {
    std::string Value;
    std::uint8_t Attr;
    const char* Why;
  } cases[] = {
      {"0x22", AttrHidden | AttrArchive, "hex text without NUL"},
      {"0x22\0"s, AttrHidden | AttrArchive, "hex text with NUL"},
      {"0X4", AttrSystem, "upper-case prefix"},
      {"0x1", AttrReadOnly, "a stored read-only bit counts"},
      {"0x80", 0, "attributes DOS does not know are dropped"},
      {"0x10", 0, "the directory bit comes from the host, not the store"},
      {BinaryForm("", 4, 1, 0x26), AttrHidden | AttrSystem | AttrArchive, "binary version 4, empty text"},
      {BinaryForm("0x20", 3, 0x11, 0x22), AttrHidden | AttrArchive, "binary version 3: the word wins"},
      {BinaryForm("0x2", 3, 0, 0x04), AttrHidden, "attribute word not valid: the text"},
      {BinaryForm("", 9, 1, 0x02), 0, "a version we do not know, no text"},
      {"garbage", 0, "unknown form"},
      {"", 0, "empty"},
  };
  for (const auto& c : cases) {
    WriteHostFile(Host("f.dat"), "x");
    // Flags 0 create or replace, so a case overwrites the value that the one before it left on the
    // same file.
    ASSERT_EQ(::setxattr(Host("f.dat").c_str(), "user.DOSATTRIB", c.Value.data(), c.Value.size(), 0), 0);
    // No case expects 0xFF, so a call that answers DosOk without setting attr is caught.
    std::uint8_t attr = 0xFF;
    ASSERT_EQ(DosGetAttributes("D:\\F.DAT", attr), DosOk) << c.Why;
    EXPECT_EQ(attr, c.Attr) << c.Why;
  }
}

TEST_F(DosAttributesTest, SetWritesTheHexTextAndPermissions) {
  if (!HasXattrs()) GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  WriteHostFile(Host("f.dat"), "x");
  ASSERT_EQ(DosSetAttributes("D:\\F.DAT", AttrHidden | AttrArchive), DosOk);
  EXPECT_EQ(StoredValue("f.dat"), "0x22") << "no trailing NUL";
  std::uint8_t attr = 0;
  ASSERT_EQ(DosGetAttributes("D:\\F.DAT", attr), DosOk);
  EXPECT_EQ(attr, AttrHidden | AttrArchive);

  // A set replaces the old attributes instead of adding to them: hidden and archive (0x22) go,
  // system is stored as 0x4, and read-only turns into cleared write bits.
  ASSERT_EQ(DosSetAttributes("D:\\F.DAT", AttrReadOnly | AttrSystem), DosOk);
  struct stat st {};
  ASSERT_EQ(::stat(Host("f.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only takes every write permission";
  EXPECT_EQ(StoredValue("f.dat"), "0x4") << "read-only lives in the permissions only";
  ASSERT_EQ(DosGetAttributes("D:\\F.DAT", attr), DosOk);
  EXPECT_EQ(attr, AttrReadOnly | AttrSystem);

  // With no attribute left the stored value is removed, not written as zero. Of the permissions
  // only the owner's write bit is required back; the test leaves group and others open.
  ASSERT_EQ(DosSetAttributes("D:\\F.DAT", 0), DosOk) << "clearing works on a read-only file";
  ASSERT_EQ(::stat(Host("f.dat").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(StoredValue("f.dat"), "<none>");
  ASSERT_EQ(DosGetAttributes("D:\\F.DAT", attr), DosOk);
  EXPECT_EQ(attr, 0);
}

TEST_F(DosAttributesTest, WithoutStoreHostFactsCount) {
  WriteHostFile(Host(".profile"), "x");
  WriteHostFile(Host("plain"), "x");
  WriteHostFile(Host("locked"), "x");
  // The answer has to come from the mode bits. Root may write a 0444 file, so asking the host
  // whether writing is allowed would give another result there.
  ASSERT_EQ(::chmod(Host("locked").c_str(), 0444), 0);
  std::filesystem::create_directories(Host("dir"));
  struct Case {
    const char* Path;
    std::uint8_t Attr;
    const char* Why;
  } cases[] = {
      {"D:\\.PROFILE", AttrHidden, "a dot-file counts as hidden"},
      {"D:\\PLAIN", 0, "nothing stored, nothing set"},
      {"D:\\LOCKED", AttrReadOnly, "no owner write permission is read-only"},
      {"D:\\DIR", AttrDirectory, "directories"},
      {"D:\\", AttrDirectory, "the drive root"},
  };
  for (const auto& c : cases) {
    std::uint8_t attr = 0xFF;
    ASSERT_EQ(DosGetAttributes(c.Path, attr), DosOk) << c.Why;
    EXPECT_EQ(attr, c.Attr) << c.Why;
  }
  // Left without a value, since the failing calls below are judged by their code alone. A missing
  // last name is DosFileNotFound, a missing directory before it DosPathNotFound.
  std::uint8_t attr;
  EXPECT_EQ(DosGetAttributes("D:\\NONE", attr), DosFileNotFound);
  EXPECT_EQ(DosGetAttributes("D:\\NONE\\X", attr), DosPathNotFound);
  EXPECT_EQ(DosGetAttributes("Q:\\X", attr), DosInvalidDrive);
  EXPECT_EQ(DosSetAttributes("D:\\NONE", 0), DosFileNotFound);
  EXPECT_EQ(DosSetAttributes("D:\\PLAIN", AttrVolume), DosAccessDenied) << "no volume label";
}

// A file system without extended attributes (ramfs): hidden is what the name
// shows, and what cannot be kept is refused rather than lost silently.
TEST_F(DosAttributesTest, WithoutExtendedAttributes) {
  std::string mnt = Host("mnt");
  std::filesystem::create_directories(mnt);
  // The mount and the new drive mapping belong to the child alone. A failed assertion there would
  // not reach the parent's report, so the child answers with an exit code, and it uses _exit so
  // that it neither runs the parent's exit handlers nor flushes its copied output buffers.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!EnterPrivateMount(mnt, "ramfs", "")) ::_exit(MountRefused);
    // If the new mount does keep user attributes, the premise of the test is gone, and the parent
    // skips as it does when the mount is refused. MountRefused must therefore differ from the
    // codes of the checks below.
    if (::setxattr(mnt.c_str(), "user.zirkprobe", "1", 1, 0) == 0) ::_exit(MountRefused);
    ResetDriveTable();
    if (!MapDrive('E', mnt)) ::_exit(10);
    WriteHostFile(mnt + "/plain.dat", "x");
    WriteHostFile(mnt + "/.dot", "x");
    std::uint8_t attr = 0xFF;
    if (DosSetAttributes("E:\\PLAIN.DAT", AttrHidden) != DosAccessDenied) ::_exit(1);
    if (DosSetAttributes("E:\\PLAIN.DAT", AttrSystem) != DosAccessDenied) ::_exit(2);
    // Archive may be dropped without an error, while hidden and system are refused in the two
    // checks above. Read-only needs no store, as it lives in the mode, so check 4 expects exactly
    // that bit.
    if (DosSetAttributes("E:\\PLAIN.DAT", AttrArchive | AttrReadOnly) != DosOk) ::_exit(3);
    if (DosGetAttributes("E:\\PLAIN.DAT", attr) != DosOk || attr != AttrReadOnly) ::_exit(4);
    // Hidden is accepted here because the leading dot already shows it, so there is nothing to
    // store.
    if (DosSetAttributes("E:\\.DOT", AttrHidden) != DosOk) ::_exit(5);
    if (DosGetAttributes("E:\\.DOT", attr) != DosOk || attr != AttrHidden) ::_exit(6);
    int h = -1;
    // Creating with the hidden bit succeeds, although setting the same bit on an existing file was
    // refused in check 1.
    if (DosCreate("E:\\NEW.DAT", AttrHidden | AttrArchive, h) != DosOk) ::_exit(7);
    DosClose(h);
    if (DosRewriteFile("E:\\.DOT", "y", AttrHidden).Outcome != RewriteOutcome::Replaced) ::_exit(8);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status, so this must hold before the status is read.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == MountRefused) GTEST_SKIP() << "no private file system without extended attributes here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1-2 hidden and system refused, 3-4 archive dropped, 5-6 dot-file, "
                                       "7 create, 8 rewrite";
}

// Packed times in a fixed zone; the zone is put back afterwards.
class PackedTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer from getenv. hadTz_
    // keeps an unset TZ apart from an empty one, which TearDown has to restore differently.
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) savedTz_ = tz;
  }
  void TearDown() override {
    if (hadTz_) ::setenv("TZ", savedTz_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  // tzset must follow setenv, because the reentrant local time functions need not look at TZ
  // themselves.
  void Zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  bool hadTz_ = false;
  std::string savedTz_;
};

// Computes the expected value independently of the code under test, for years 1980 to 2107, which
// fill the 7 year bits with 0 to 127. 2023-11-14 22:13:20 has year 43, month 11, day 14, hour 22,
// minute 13 and second field 10, giving 0x576EB1AA. From 2044 on the top bit is set, so the shifts
// are unsigned and the tests compare unsigned values.
constexpr std::uint32_t Pack(int y, int mo, int d, int h, int mi, int s) {
  return (std::uint32_t(y - 1980) << 25) | (std::uint32_t(mo) << 21) | (std::uint32_t(d) << 16) |
         (std::uint32_t(h) << 11) | (std::uint32_t(mi) << 5) | std::uint32_t(s / 2);
}

TEST_F(PackedTimeTest, PacksLocalTimeInTwoSecondStepsWithinRange) {
  Zone("UTC0");
  // The limits are in Unix seconds: 315532800 is the start of 1980 and 4354819199 the last second
  // of 2107, which packs as :58. 1700000001 is 22:13:21 and loses its odd second.
  struct Case {
    std::int64_t Unix;
    std::uint32_t Packed;
    const char* Why;
  } cases[] = {
      {315532800, Pack(1980, 1, 1, 0, 0, 0), "the first DOS second"},
      {315532801, Pack(1980, 1, 1, 0, 0, 0), "odd seconds round down"},
      {315532799, Pack(1980, 1, 1, 0, 0, 0), "before 1980 clamps to its start"},
      {0, Pack(1980, 1, 1, 0, 0, 0), "the Unix epoch clamps"},
      {-100000, Pack(1980, 1, 1, 0, 0, 0), "negative times clamp"},
      {1700000001, Pack(2023, 11, 14, 22, 13, 20), "an ordinary date"},
      {4354819199, Pack(2107, 12, 31, 23, 59, 58), "the last DOS second"},
      {4354819200, Pack(2107, 12, 31, 23, 59, 58), "after 2107 clamps to its end"},
      {INT64_MAX, Pack(2107, 12, 31, 23, 59, 58), "far future clamps"},
  };
  for (const auto& c : cases) EXPECT_EQ(static_cast<std::uint32_t>(PackHostTime(c.Unix)), c.Packed) << c.Why;
}

TEST_F(PackedTimeTest, RoundTripsInAZoneWithSummerTime) {
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  std::uint32_t summer = Pack(2020, 7, 1, 12, 30, 44);
  EXPECT_EQ(UnpackToHostTime(static_cast<PackedTime>(summer)), 1593599444) << "10:30:44 UTC";
  // Starting from packed values loses nothing, as their seconds are even. None lies in the hour
  // that comes twice in October, where two host times share one packed value. The start of 1980 in
  // this zone is 23:00 UTC on the day before, so clamping must go by local time.
  for (std::uint32_t packed : {Pack(1980, 1, 1, 0, 0, 0), summer, Pack(1999, 12, 31, 23, 59, 58),
                               Pack(2024, 2, 29, 6, 0, 2), Pack(2107, 12, 31, 23, 59, 58)})
    EXPECT_EQ(static_cast<std::uint32_t>(PackHostTime(UnpackToHostTime(static_cast<PackedTime>(packed)))), packed);
  EXPECT_EQ(static_cast<std::uint32_t>(PackHostTime(1593599444)), summer) << "local time, not UTC";
}

// The packer of a directory's entries asks the host once per day: it must
// pack every time as PackHostTime does, across a switch to summer time and
// back (whole hours, half an hour), with leap seconds counted, in the
// clamped ranges, and in whatever order the times come.
TEST_F(PackedTimeTest, ThePackerOfManyTimesPacksEachAsTheHostDoes) {
  struct Zoned {
    const char* Tz;
    std::int64_t Switch;  // a switch of the offset, or any time
  };
  const Zoned zones[] = {
      {"UTC0", 1700000001},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1603587600},  // 2020-10-25 01:00 UTC, back to winter time
      {"EST5EDT,M3.2.0,M11.1.0", 1583650800},      // 2020-03-08 07:00 UTC, on to summer time
      {":Australia/Lord_Howe", 1601740800},        // 2020-10-04, half an hour on
      {":right/UTC", 1483228826},                  // 2017-01-01, just after a leap second
  };
  for (const Zoned& z : zones) {
    SCOPED_TRACE(z.Tz);
    Zone(z.Tz);
    std::vector<std::int64_t> times;
    // Every 7 minutes and 3 seconds over the two days around the switch,
    // then a time in each day far apart, then the clamps.
    for (std::int64_t t = z.Switch - 86400; t < z.Switch + 86400; t += 423) times.push_back(t);
    // The step of 397 days and 3607 seconds moves the time of day along with the date, so later
    // samples do not all fall at midnight.
    for (std::int64_t t = 0; t < std::int64_t{4354819200}; t += 86400 * 397 + 3607) times.push_back(t);
    // These jump between both ends of the range, and the switch itself comes last: after a clamped
    // time the packer must find its way back to a day it has already packed.
    for (const std::int64_t t : {std::int64_t{-1}, std::int64_t{315532799}, std::int64_t{4354819199},
                                 std::int64_t{4354819200}, INT64_MAX, z.Switch})
      times.push_back(t);
    // Made after the zone is set and used for that zone only, since what it learns about a day
    // depends on TZ.
    HostTimePacker packer;
    for (const std::int64_t t : times)
      ASSERT_EQ(static_cast<std::uint32_t>(packer.Pack(t)), static_cast<std::uint32_t>(PackHostTime(t))) << t;
  }
}

}  // namespace
