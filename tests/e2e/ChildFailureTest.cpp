// A maintenance command that fails, and a COMSPEC that names nothing, as a
// sysop meets them on the demo: the record is entered all the same, row 1
// names what failed once the screen is back, and an IMPORT.DES left by an
// earlier run never becomes the new file's description.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "TmuxSession.h"
#include "core/AreaFileRecord.h"
#include "fixtures/TempDir.h"

namespace {

std::string DescriptionOf(const std::string& database, const std::string& name) {
  const std::string bytes = ReadHostFile(database);
  for (std::size_t at = 0; at + AreaFileRecordSize <= bytes.size(); at += AreaFileRecordSize) {
    AreaFileRecord r;
    RecordFromBytes(r, bytes.data() + at);
    if (r.FileName.Str() == name) return r.DescLines[0].Str();
  }
  return "(no record)";
}

struct FailureCase {
  const char* why;
  bool failingScript;   // MAINTAIN.BAT ends with status 2
  bool missingComspec;  // COMSPEC names a wrapper without its extension
  const char* row1;
};

class ChildFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ChildFailure, IsNamedOnRow1AndNoStaleDescriptionIsImported) {
  const FailureCase& c = GetParam();
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  if (c.failingScript) {
    WriteHostFile(dir.Path() + "/BBS/MAINTAIN.BAT", "#!/bin/sh\necho failing on purpose\nexit 2\n");
    ASSERT_EQ(::chmod((dir.Path() + "/BBS/MAINTAIN.BAT").c_str(), 0755), 0);
  }
  WriteHostFile(dir.Path() + "/BBS/WORK1/IMPORT.DES", "Stale line of an earlier run\r\n");
  std::string environment = "-u BBSDIR -u COMSPEC";
  if (c.missingComspec) {
    // The wrapper exists as DOSBOX.SH; COMSPEC names it without extension.
    // The demo maps C: to its own directory.
    WriteHostFile(dir.Path() + "/ZIRK/DOSBOX.SH", "#!/bin/sh\nexit 0\n");
    environment = "-u BBSDIR COMSPEC=" + ShellQuote("C:\\ZIRK\\DOSBOX");
  }
  TmuxSession pane(dir.Path(), environment);
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  auto rows = pane.Screen();
  int row = 0;
  for (std::size_t i = 10; i < rows.size(); ++i)
    if (Contains(rows[i], "newgame.zip")) row = static_cast<int>(i) + 1;
  ASSERT_GE(row, 11);
  pane.Keys({"Home"});
  for (int i = 11; i < row; ++i) pane.Keys({"Down"});
  ASSERT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == row; }));
  pane.Keys({"F5"});
  EXPECT_TRUE(pane.WaitForText(c.row1)) << "row 1 names what failed after the repaint";
  EXPECT_TRUE(pane.WaitForText("Uploader: Anna Sysop")) << "the record is entered all the same";
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  EXPECT_EQ(DescriptionOf(dir.Path() + "/BBS/AREAS/NEW.DAT", "newgame.zip"), "");
}

INSTANTIATE_TEST_SUITE_P(OnTheDemo, ChildFailure,
                         ::testing::Values(FailureCase{"a failing maintenance command", true, false,
                                                       "MAINTAIN.BAT ended with status 2"},
                                           FailureCase{"a COMSPEC that resolves to nothing", false, true,
                                                       "DOSBOX could not be started (not found)"}),
                         [](const auto& test) {
                           return test.param.failingScript ? std::string("FailingCommand")
                                                           : std::string("MissingComspec");
                         });

}  // namespace
