// A BBS node reads an area database whole while zirk rewrites it over and
// over: no read may ever see a torn or mixed file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/SharedFile.h"
#include "filelist/Listing.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/CoreFixture.h"
#include "fixtures/StartedCore.h"
#include "fixtures/WholeDosFile.h"

namespace {

class ConcurrentReadTest : public CoreFixture {};

constexpr int Records = 40;
constexpr int Rewrites = 200;

TEST_F(ConcurrentReadTest, ReadersSeeOnlyWholeGenerations) {
  TempDir root;
  BbsInstallation bbs(root.Path());
  TestArea& area = bbs.Conference("Main", 1).Area("Busy", "C:\\FILES\\BUSY\\", "BUSY.DAT");
  for (int i = 0; i < Records; ++i) area.Online({.Name = "file" + std::to_string(i) + ".zip", .Size = 100 + i});
  bbs.Ini("[SYSTEM]").Ini("CONFIGBBS=" + bbs.BbsHomeDos());
  bbs.Write();
  bbs.InstallAsProgram();
  ASSERT_EQ(chdir(bbs.HostPath("C:\\FILES\\BUSY\\").c_str()), 0);
  const std::string database = bbs.AreaDbHostPath(area);

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The writer: a real listing, every record changed, written back whole.
    StartedCore core;
    if (!SetPath(core, "")) _exit(3);
    FindCurrentArea(core);
    LoadListing(core);
    if (!core.CurrentArea || core.Entries.Count() < Records) _exit(4);
    for (int generation = 1; generation <= Rewrites; ++generation) {
      core.Entries.ForEach([&](ListEntry& e) {
        if (e.Flags & InDatabase) e.Record.Downloads = static_cast<std::uint8_t>(generation);
      });
      core.AreaDirty = 1;
      if (!WriteDatabase(core)) _exit(5);
    }
    _exit(0);
  }

  // The reader, as a node reads: shared read, the whole file at once.
  int reads = 0, status = 0;
  bool writerDone = false;
  while (!writerDone) {
    writerDone = waitpid(writer, &status, WNOHANG) == writer;
    std::string bytes;
    std::string dosPath;
    ASSERT_TRUE(DosPathOf(database, dosPath));
    // A node holds the file only while it reads; between reads it lets go
    // (a writer meeting an open file waits and tries again, as on DOS).
    usleep(2000);
    if (ReadWholeDosFile(dosPath, AccessRead | ShareDenyNone, bytes) != DosOk) continue;
    ++reads;
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(Records * AreaFileRecordSize)) << "a torn file";
    AreaFileRecord first;
    RecordFromBytes(first, bytes.data());
    const std::uint8_t generation = first.Downloads;
    for (int i = 1; i < Records; ++i) {
      AreaFileRecord record;
      RecordFromBytes(record, bytes.data() + i * AreaFileRecordSize);
      ASSERT_EQ(record.Downloads, generation) << "records of two generations in one read, record " << i;
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer failed";
  EXPECT_GT(reads, 0);
  // The last generation stands.
  auto records = bbs.ReadAreaDatabase(area);
  ASSERT_EQ(records.size(), static_cast<std::size_t>(Records));
  EXPECT_EQ(records[0].Downloads, Rewrites % 256);
}

}  // namespace
