// Find first / find next: attribute masks, wildcards, order, dot entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"

namespace {

// Checks find first and find next over directories built on the host. Search and SearchAll run a
// search to its end through one DosFindData, which carries both the current entry and the state of
// the search, so the same object has to be passed to each DosFindNext. Small directories pin down
// masks, order and error codes. Larger ones check that entries read later keep their place and
// data, that a search does not wait for the whole directory, and that the working directory is
// undisturbed for the caller or for other threads.
class DosFindTest : public DriveFixture {
 protected:
  // The names a whole search returns, in order; the code of find first.
  std::vector<std::string> Search(const std::string& pattern, std::uint8_t mask, DosResult* code = nullptr) {
    std::vector<std::string> names;
    DosFindData found;
    DosResult r = DosFindFirst(pattern, mask, found);
    if (code) *code = r;
    while (r == DosOk) {
      names.push_back(found.Name);
      r = DosFindNext(found);
    }
    // When find first fails there is no search to continue, and its code goes to the caller
    // through code instead of being checked here.
    if (!names.empty()) {
      EXPECT_EQ(r, DosNoMoreFiles);
      EXPECT_EQ(DosFindNext(found), DosNoMoreFiles) << "the end stays the end";
    }
    return names;
  }
};

using NameList = std::vector<std::string>;
// It lacks the hidden and system bits, so entries with those attributes stay out of a search with
// this mask. The directory bit lets in subdirectories and the dot entries.
constexpr std::uint8_t ListingMask = AttrReadOnly | AttrDirectory | AttrArchive;

TEST_F(DosFindTest, MasksOrderAndDotEntries) {
  WriteHostFile(Host("area/b.zip"), "bb");
  WriteHostFile(Host("area/A.TXT"), "a");
  WriteHostFile(Host("area/c"), "");
  WriteHostFile(Host("area/.hidden"), "h");
  WriteHostFile(Host("area/SUB/inner"), "i");
  WriteHostFile(Host("area/long file name.text"), "l");
  // Byte order puts upper case before lower case, so SUB (0x53) comes before b.zip (0x62). The
  // pattern *.* also matches a name without a dot, such as c. Plain files come back even with mask
  // 0.
  struct Case {
    std::string Pattern;
    std::uint8_t Mask;
    NameList Expected;
    const char* Why;
  } cases[] = {
      {"D:\\AREA\\*.*",
       ListingMask,
       {".", "..", "A.TXT", "SUB", "b.zip", "c", "long file name.text"},
       "dot entries first, then byte order; hidden files left out"},
      {"D:\\AREA\\*.*", 0, {"A.TXT", "b.zip", "c", "long file name.text"}, "no directories without the bit"},
      {"D:\\AREA\\*.*",
       AttrHidden | AttrDirectory,
       {".", "..", ".hidden", "A.TXT", "SUB", "b.zip", "c", "long file name.text"},
       "hidden with its bit"},
      {"D:\\AREA\\*.ZIP", ListingMask, {"b.zip"}, "dot entries only where they match"},
      {"D:\\AREA\\SUB", ListingMask, {"SUB"}, "a directory named without wildcards is its own entry"},
      {"D:\\area\\sub\\*.*", ListingMask, {".", "..", "inner"}, "any spelling of the directory"},
      {"D:\\*.*", ListingMask, {"area"}, "no dot entries at a drive's root"},
      {"D:\\AREA\\a.txt", 0, {"A.TXT"}, "a single file by name, in its host spelling"},
  };
  for (const auto& c : cases) EXPECT_EQ(Search(c.Pattern, c.Mask), c.Expected) << c.Why;
}

TEST_F(DosFindTest, ErrorCodes) {
  WriteHostFile(Host("area/x.txt"), "x");
  struct Case {
    std::string Pattern;
    std::uint8_t Mask;
    DosResult Code;
    const char* Why;
  } cases[] = {
      {"D:\\AREA\\*.XYZ", ListingMask, DosFileNotFound, "nothing matches"},
      {"D:\\NOPE\\*.*", ListingMask, DosPathNotFound, "missing directory"},
      {"D:\\AREA\\X.TXT\\*.*", ListingMask, DosPathNotFound, "a file is no directory"},
      {"Q:\\*.*", ListingMask, DosInvalidDrive, "unmapped drive"},
      {"D:\\AREA\\", ListingMask, DosFileNotFound, "a directory with a trailing backslash names nothing"},
      {"D:\\AREA", 0, DosFileNotFound, "a directory without the directory bit"},
  };
  for (const auto& c : cases) {
    // Starts as a success code, which no case expects, so a search that failed to report its code
    // would be noticed.
    DosResult code = 0;
    EXPECT_TRUE(Search(c.Pattern, c.Mask, &code).empty()) << c.Why;
    EXPECT_EQ(code, c.Code) << c.Why;
  }
  DosFindData never;
  EXPECT_EQ(DosFindNext(never), DosNoMoreFiles) << "find next without a search";
}

TEST_F(DosFindTest, SizeTimeAndAttributesOfEntries) {
  WriteHostFile(Host("d/small.dat"), "12345");
  WriteHostFile(Host("d/ro.dat"), "r");
  ASSERT_EQ(::chmod(Host("d/ro.dat").c_str(), 0444), 0);
  int fd = ::open(Host("d/huge.dat").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Only the length is set, so the file takes no real space. Where the host refuses such a length,
  // the size check at the end is left out.
  bool sparse = ::ftruncate(fd, off_t{5} << 30) == 0;  // 5 GiB, no blocks used
  ::close(fd);
  std::int64_t when = 1700000000;  // 2023-11-14
  // The first entry is the access time and the second the modification time. Both are the same, so
  // the test does not tell which of them the search reports.
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Host("d/small.dat").c_str(), times, 0), 0);

  DosFindData f;
  // The same object serves several searches in this test; a new find first replaces whatever the
  // one before left in it.
  ASSERT_EQ(DosFindFirst("D:\\D\\SMALL.DAT", 0, f), DosOk);
  EXPECT_EQ(f.Size, 5);
  EXPECT_EQ(f.Time, PackHostTime(when));
  // Only these three bits are checked, which leaves open whether a plain file reports archive.
  EXPECT_EQ(f.Attr & (AttrDirectory | AttrReadOnly | AttrHidden), 0);
  ASSERT_EQ(DosFindFirst("D:\\D\\RO.DAT", 0, f), DosOk);
  EXPECT_EQ(f.Attr & AttrReadOnly, AttrReadOnly);
  ASSERT_EQ(DosFindFirst("D:\\D\\*.*", AttrDirectory, f), DosOk);
  EXPECT_EQ(f.Name, ".");
  EXPECT_EQ(f.Attr & AttrDirectory, AttrDirectory);
  EXPECT_EQ(f.Size, 0);
  if (sparse) {
    ASSERT_EQ(DosFindFirst("D:\\D\\HUGE.DAT", 0, f), DosOk);
    // The length is 5368709120 bytes, and the limit is 2147483647. Merely cutting it to 32 bits
    // would give 1073741824, a believable but wrong size.
    EXPECT_EQ(f.Size, INT32_MAX) << "sizes past 2 GiB are clamped, never negative";
  }
}

TEST_F(DosFindTest, DotEntryAboveAHiddenDirectoryIsNotHidden) {
  WriteHostFile(Host(".config/app/file"), "x");
  // The mask has no hidden bit, so if '..' took the hidden attribute of .config, it would be
  // missing from the list.
  EXPECT_EQ(Search("D:\\.CONFIG\\APP\\*.*", ListingMask), (NameList{".", "..", "file"}))
      << "'..' is listed under its own name, not the dot-file name of its directory";
}

TEST_F(DosFindTest, SystemFilesNeedTheirBit) {
  WriteHostFile(Host("s/sys.dat"), "s");
  WriteHostFile(Host("s/plain.dat"), "p");
  // 0x24 is archive (0x20) plus system (0x04).
  if (::setxattr(Host("s/sys.dat").c_str(), "user.DOSATTRIB", "0x24", 4, 0) != 0)
    GTEST_SKIP() << "the temporary file system keeps no user extended attributes";
  EXPECT_EQ(Search("D:\\S\\*.*", ListingMask), (NameList{".", "..", "plain.dat"}));
  // The system bit adds such files to the plain ones instead of selecting them alone. Without the
  // directory bit the dot entries are gone as well.
  EXPECT_EQ(Search("D:\\S\\*.*", AttrSystem), (NameList{"plain.dat", "sys.dat"}));
}

TEST_F(DosFindTest, SearchIsASnapshot) {
  WriteHostFile(Host("snap/a"), "a");
  WriteHostFile(Host("snap/b"), "b");
  DosFindData f;
  ASSERT_EQ(DosFindFirst("D:\\SNAP\\*", 0, f), DosOk);
  EXPECT_EQ(f.Name, "a");
  // This directory is small, and its entries are fixed by the time find first returns: b is still
  // listed after its removal, and the new c is not. The test with 600 files shows that a removed
  // entry can drop out of a larger search.
  std::filesystem::remove(Host("snap/b"));
  WriteHostFile(Host("snap/c"), "c");
  ASSERT_EQ(DosFindNext(f), DosOk);
  EXPECT_EQ(f.Name, "b") << "entries are those of find first";
  EXPECT_EQ(DosFindNext(f), DosNoMoreFiles);
}

// Files F100000.ZIP .. of n % 97 bytes each, written out of order so that
// the directory's own order is not the answer; every tenth from the fourth
// on hidden and archive in its stored attributes. False when the file
// system keeps no extended attributes.
bool MakeLargeDirectory(const std::string& dir, int files) {
  bool attributesKept = true;
  for (int i = 0; i < files; ++i) {
    // 7919 is prime and does not divide 1500, so the remainders visit each number once in a
    // scattered order: 0, 419, 838 and so on. A count divisible by 7919 would write the same name
    // again and again.
    const int n = (i * 7919) % files;
    // Adding 100000 keeps the numbers at six digits, so byte order of the names is also number
    // order and entry n can be found by its position.
    const std::string path = dir + "/F" + std::to_string(100000 + n) + ".ZIP";
    WriteHostFile(path, std::string(static_cast<std::size_t>(n % 97), 'x'));
    // The call stands before the && so that it is made for every tenth file even after a failure,
    // and one failure keeps the result false.
    if (n % 10 == 3) attributesKept = ::setxattr(path.c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0 && attributesKept;
  }
  return attributesKept;
}

// "" when entry n of the large directory came back with its own data.
std::string LargeEntryMismatch(const DosFindData& e, int n, bool attributesKept) {
  // The name is compared first, so that the messages about size and attributes speak of the right
  // entry. Sizes repeat only every 97 files, which exposes data taken from a neighbour.
  if (e.Name != "F" + std::to_string(100000 + n) + ".ZIP") return "name " + e.Name + " at " + std::to_string(n);
  if (e.Size != n % 97) return e.Name + ": size " + std::to_string(e.Size);
  const int stored = e.Attr & (AttrHidden | AttrArchive);
  // Files outside the chosen tenth must show neither bit, so attributes that slipped to another
  // entry are caught too. Without a store there is nothing to compare.
  if (attributesKept && stored != (n % 10 == 3 ? 0x22 : 0)) return e.Name + ": attributes " + std::to_string(stored);
  return "";
}

constexpr int LargeFiles = 1500;

// The whole search of the large directory with the hidden bit: ".", "..",
// every file, the broken link, the subdirectory; "" when each came back in
// its place with its own data.
std::string LargeSearchProblems(const std::vector<DosFindData>& found, bool attributesKept) {
  // The four extra entries are the two dot entries, the link and the subdirectory, 1504 in all.
  // Checking the count first makes the fixed positions below valid.
  if (found.size() != static_cast<std::size_t>(LargeFiles + 4)) return std::to_string(found.size()) + " entries";
  if (found[0].Name != "." || found[1].Name != "..") return "no dot entries first";
  for (int n = 0; n < LargeFiles; ++n) {
    const std::string mismatch = LargeEntryMismatch(found[static_cast<std::size_t>(n + 2)], n, attributesKept);
    if (!mismatch.empty()) return mismatch;
  }
  // F999999.LNK sorts after the last file, F101499.ZIP, and before SUBDIR. Being broken, it has no
  // target to take data from, yet it must not be dropped.
  if (found[LargeFiles + 2].Name != "F999999.LNK") return "no broken link listed with its own data";
  const DosFindData& sub = found[LargeFiles + 3];
  if (sub.Name != "SUBDIR" || !(sub.Attr & AttrDirectory)) return "no directory last";
  return "";
}

class LargeDirectoryTest : public DosFindTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because Host and the drive must be ready before the directory
    // is filled.
    DosFindTest::SetUp();
    std::filesystem::create_directories(Host("big"));
    attributesKept_ = MakeLargeDirectory(Host("big"), LargeFiles);
    ASSERT_EQ(::symlink("nowhere", Host("big/F999999.LNK").c_str()), 0);
    std::filesystem::create_directories(Host("big/SUBDIR"));
  }
  std::vector<DosFindData> SearchAll(std::uint8_t mask) {
    std::vector<DosFindData> found;
    DosFindData f;
    for (DosResult r = DosFindFirst("D:\\BIG\\*.*", mask, f); r == DosOk; r = DosFindNext(f)) found.push_back(f);
    return found;
  }
  bool attributesKept_ = true;
};

// Large enough to be read by several threads after find first: every entry
// in byte order with its own size and attributes, whatever thread read it,
// and the working directory as it was.
TEST_F(LargeDirectoryTest, EveryEntryKeepsItsPlaceAndItsOwnData) {
  EnterHost("elsewhere");
  // Taken after EnterHost, so the comparison is with a directory that is not the searched one.
  const std::string before = std::filesystem::current_path().string();
  const std::vector<DosFindData> found = SearchAll(ListingMask | AttrHidden);
  EXPECT_EQ(std::filesystem::current_path().string(), before) << "the working directory comes back";
  EXPECT_EQ(LargeSearchProblems(found, attributesKept_), "");
}

TEST_F(LargeDirectoryTest, ASearchThatCannotStartWithTheDotAnswersWithItsFirstMatch) {
  const std::vector<DosFindData> found = SearchAll(0);
  // Of 1500 files the 150 with the stored hidden bit drop out, and the broken link adds one: 1351.
  // The count relies on those stored attributes. Mask 0 also leaves out the dot entries, so the
  // first answer has to be a real file.
  ASSERT_EQ(found.size(), static_cast<std::size_t>(LargeFiles - LargeFiles / 10 + 1))
      << "hidden files and directories left out";
  EXPECT_EQ(found.front().Name, "F100000.ZIP");
}

// Find first answers without reading every entry of a large directory, and
// an entry that goes before find next reaches it is not listed.
TEST_F(DosFindTest, ALargeDirectoryIsReadWhenFindNextNeedsIt) {
  for (int i = 0; i < 600; ++i) WriteHostFile(Host("lazy/N" + std::to_string(1000 + i)), "n");
  DosFindData f;
  ASSERT_EQ(DosFindFirst("D:\\LAZY\\*.*", ListingMask, f), DosOk);
  EXPECT_EQ(f.Name, ".");
  // Find first has answered with "." and no file has been asked for yet, so the removal comes
  // before the search reaches N1000. The rest of the search gives '..' and 599 files, 600 names.
  std::filesystem::remove(Host("lazy/N1000"));
  std::vector<std::string> names;
  while (DosFindNext(f) == DosOk) names.push_back(f.Name);
  ASSERT_EQ(names.size(), 600u);
  EXPECT_EQ(names[0], "..");
  EXPECT_EQ(names[1], "N1001");
}

// A search on a thread that took a working directory of its own enters the
// searched directory without moving the working directory of the others.
TEST_F(DosFindTest, ASearchOnItsOwnThreadLeavesTheOthersWorkingDirectory) {
  for (int i = 0; i < 3000; ++i) WriteHostFile(Host("own/N" + std::to_string(10000 + i)), "n");
  const std::string before = std::filesystem::current_path().string();
  std::atomic<bool> done{false};
  // A plain counter is enough: only the search thread changes it, and this thread reads it after
  // the join.
  std::size_t names = 0;
  std::thread search([&] {
    ASSERT_TRUE(DosOwnWorkingDirectory());
    for (int round = 0; round < 5; ++round) {
      DosFindData f;
      for (DosResult r = DosFindFirst("D:\\OWN\\*.*", ListingMask, f); r == DosOk; r = DosFindNext(f)) ++names;
    }
    done = true;
  });
  int moved = 0;
  while (!done) {
    char cwd[PATH_MAX];
    // A failing getcwd counts as a move as well. The loop keeps asking while the search runs,
    // since a working directory changed and put back in between would not show afterwards.
    if (::getcwd(cwd, sizeof cwd) == nullptr || before != cwd) ++moved;
  }
  search.join();
  EXPECT_EQ(moved, 0) << "this thread's working directory changed during the search";
  // Each of the 5 rounds gives 3000 files and the two dot entries, 15010 names in all. This shows
  // that the searches really ran to their end while the other thread watched.
  EXPECT_EQ(names, 5u * 3002u);
  EXPECT_EQ(std::filesystem::current_path().string(), before);
}

}  // namespace
