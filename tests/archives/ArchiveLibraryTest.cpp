// The archive reader when libarchive cannot be loaded: unar still reads its
// formats, an archive only libarchive reads says why it is not read, and a
// file that is no archive stays a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixture.h"
#include "archives/ArchiveDescription.h"
#include "archives/ArchiveReader.h"

namespace {

const std::string Diz = "LOADED LATE v1\r\n";

// The reader loads the named library for one test, its own afterwards.
class ScopedArchiveLibrary {
 public:
  explicit ScopedArchiveLibrary(const std::string& name) { UseArchiveLibrary(name); }
  ~ScopedArchiveLibrary() { UseArchiveLibrary(""); }
  ScopedArchiveLibrary(const ScopedArchiveLibrary&) = delete;
  ScopedArchiveLibrary& operator=(const ScopedArchiveLibrary&) = delete;
};

class ArchiveLibraryTest : public ArchiveFixture {
 protected:
  ExtractedMember DizOf(const std::string& dosPath) {
    int handle = -1;
    EXPECT_EQ(DosOpen(dosPath, AccessRead | ShareDenyNone, handle), DosOk);
    ExtractedMember member;
    ExtractMember(handle, {"FILE_ID.DIZ"}, 4096, member);
    DosClose(handle);
    return member;
  }
  std::string Packed(const std::string& name, ArchiveKind kind) {
    return File(name, MakeArchive(kind, {{.Name = "FILE_ID.DIZ", .Bytes = Diz}}));
  }
};

struct MissingCase {
  const char* library;
  const char* reason;
};
// A library that is not there, and one that is but has none of the functions.
const MissingCase MissingCases[] = {
    {"libzirk-none.so.0", "Cannot read archives: libzirk-none.so.0 not found"},
    {"libz.so.1", "Cannot read archives: libz.so.1 has no archive_entry_filetype"},
};

TEST_F(ArchiveLibraryTest, AnArchiveOnlyLibarchiveReadsSaysWhyItIsNotRead) {
  const std::string tgz = Packed("UPLOAD.TGZ", ArchiveKind::TarGz);
  const std::string text = File("README.TXT", "Just some text, no archive at all.\r\n");
  for (const MissingCase& c : MissingCases) {
    SCOPED_TRACE(c.library);
    const ScopedArchiveLibrary library(c.library);
    const ArchiveListing listing = ListingAt(tgz);
    EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Damaged);
    EXPECT_EQ(listing.Fault.Text, c.reason);
    EXPECT_EQ(listing.Format, "GZIP");
    EXPECT_TRUE(listing.Members.empty());
    const ExtractedMember member = DizOf(tgz);
    EXPECT_EQ(member.Which, -1);
    EXPECT_EQ(member.Fault.Text, c.reason);
    EXPECT_EQ(ReadArchiveDescription(tgz).Report, "UPLOAD.TGZ damaged: " + std::string(c.reason));
    // Text is still text: the viewer shows its bytes.
    EXPECT_EQ(ListingAt(text).Fault.Status, ArchiveStatus::NotAnArchive);
    EXPECT_EQ(DizOf(text).Fault.Status, ArchiveStatus::NotAnArchive);
  }
  // With its own library the reader reads the same file again.
  const ArchiveListing listing = ListingAt(tgz);
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Read) << listing.Fault.Text;
  EXPECT_EQ(listing.Format, "TAR+GZIP");
  EXPECT_EQ(DizOf(tgz).Bytes, Diz);
}

TEST_F(ArchiveLibraryTest, UnarStillReadsTheFormatsItCovers) {
  const std::string zip = Packed("UPLOAD.ZIP", ArchiveKind::Zip);
  const ScopedArchiveLibrary library(MissingCases[0].library);
  const ArchiveListing listing = ListingAt(zip);
  if (listing.Fault.Status == ArchiveStatus::Damaged && listing.Members.empty())
    GTEST_SKIP() << "unar is not installed (Debian: unar)";
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Read) << listing.Fault.Text;
  EXPECT_TRUE(listing.ThroughUnar);
  ASSERT_EQ(listing.Members.size(), 1u);
  EXPECT_EQ(listing.Members[0].Name, "FILE_ID.DIZ");
  const ExtractedMember member = DizOf(zip);
  EXPECT_EQ(member.Which, 0) << member.Fault.Text;
  EXPECT_EQ(member.Bytes, Diz);
}

TEST_F(ArchiveLibraryTest, WithoutUnarEitherAZipNamesTheMissingLibrary) {
  const std::string zip = Packed("UPLOAD.ZIP", ArchiveKind::Zip);
  const TempDir emptyPath;
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath != nullptr ? oldPath : "";
  ::setenv("PATH", emptyPath.Path().c_str(), 1);
  const ScopedArchiveLibrary library(MissingCases[0].library);
  const ArchiveListing listing = ListingAt(zip);
  const ExtractedMember member = DizOf(zip);
  ::setenv("PATH", saved.c_str(), 1);
  // libarchive reads a zip, so it is the one missing, not unar.
  EXPECT_EQ(listing.Fault.Status, ArchiveStatus::Damaged);
  EXPECT_EQ(listing.Fault.Text, MissingCases[0].reason);
  EXPECT_EQ(listing.Format, "ZIP");
  EXPECT_EQ(member.Fault.Status, ArchiveStatus::Damaged);
  EXPECT_EQ(member.Fault.Text, MissingCases[0].reason);
}

// The index and the load read archives in threads of their own: the first
// of them loads the library, and all of them list through the one table.
TEST_F(ArchiveLibraryTest, ThreadsThatOpenTheFirstArchiveAtOnceLoadTheLibraryOnce) {
  const std::string tgz = Packed("UPLOAD.TGZ", ArchiveKind::TarGz);
  // Names not loaded yet, so the threads race to load them: one missing, and
  // Debian's libarchive by its path where it is there.
  std::vector<std::string> names = {"libzirk-race.so.0"};
  const std::string debian = "/usr/lib/x86_64-linux-gnu/libarchive.so.13";
  if (std::filesystem::exists(debian)) names.push_back(debian);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ScopedArchiveLibrary library(name);
    constexpr int Threads = 6;
    std::vector<ArchiveListing> listings(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i) threads.emplace_back([&, i] { listings[i] = ListingAt(tgz); });
    for (std::thread& thread : threads) thread.join();
    const bool missing = name == names[0];
    for (const ArchiveListing& listing : listings) {
      EXPECT_EQ(listing.Fault.Status, missing ? ArchiveStatus::Damaged : ArchiveStatus::Read) << listing.Fault.Text;
      EXPECT_EQ(listing.Members.size(), missing ? 0u : 1u);
    }
  }
}

}  // namespace
