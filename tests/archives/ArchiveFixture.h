#pragma once
// Archive files in a fresh directory, named by DOS paths, for the reader and
// the description tests.
#include <gtest/gtest.h>

#include <string>

#include "archives/ArchiveReader.h"
#include "fixtures/ArchiveMaker.h"
#include "fixtures/TempDir.h"
#include "platform/dos/Dos.h"

class ArchiveFixture : public ::testing::Test {
 protected:
  void SetUp() override { ResetDriveTable(); }
  void TearDown() override { ResetDriveTable(); }
  // Writes the bytes as a file of that name; its DOS path.
  std::string File(const std::string& name, const std::string& bytes) {
    WriteHostFile(dir / name, bytes);
    std::string dos;
    EXPECT_TRUE(DosPathOf(dir / name, dos));
    return dos;
  }
  // The listing of the archive at that DOS path, as the viewer reads it.
  static ArchiveListing ListingAt(const std::string& dosPath, const ArchiveLimits& limits = {}) {
    int handle = -1;
    EXPECT_EQ(DosOpen(dosPath, AccessRead | ShareDenyNone, handle), DosOk);
    ArchiveListing listing;
    ListArchive(handle, listing, limits);
    DosClose(handle);
    return listing;
  }
  // A seed archive that a Debian tool made (or, for RAR, made by hand).
  static std::string Seed(const std::string& name) {
    return ReadHostFile(std::string(ZIRK_SOURCE_DIR) + "/fuzz/corpus/fuzz_archive_reader/" + name);
  }

  TempDir dir;
};

// The description of the seeds, with CP437 box characters.
inline const std::string SeedDiz = "ZIRK TEST PACK v1.0\r\n\xDA\xC4 a test archive \xC4\xBF\r\nsecond line\r\n";
