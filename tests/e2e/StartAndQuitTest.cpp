// The real binary in a tmux pane: it starts, shows its screen, and each quit
// key ends it with exit code 0, the exit image left standing and the
// terminal usable again; a start that fails ends with its report and exit
// code 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

bool RowContains(const std::vector<std::string>& rows, int row, const std::string& text) {
  return rows[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos;
}

TEST(StartAndQuit, EachQuitKeyEndsWithExitCodeZeroAndTheExitImage) {
  for (const char* quit : {"F10", "M-x", "Escape"}) {
    TempDir dir;
    WriteHostFile(dir / "readme.txt", "hello");
    TmuxSession pane(dir.Path(), "-u BBSDIR");
    ASSERT_TRUE(pane.Started()) << "tmux did not start";
    pane.Type(std::string(ZIRK_BINARY) + "; echo EXIT:$?");
    pane.Keys({"Enter"});
    // Without a BBS installation the picker says so; any key closes it.
    ASSERT_TRUE(pane.WaitForText("No selections avaiable ...")) << quit;
    pane.Keys({"Space"});
    ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return RowContains(rows, 10, "Quit"); })) << quit;
    auto rows = pane.Screen();
    EXPECT_TRUE(RowContains(rows, 10, "Desc")) << quit;
    EXPECT_TRUE(RowContains(rows, 10, "ChConf")) << quit;
    EXPECT_TRUE(RowContains(rows, 2, "Path    :")) << quit;
    EXPECT_TRUE(RowContains(rows, 11, "<CURRENT>") || RowContains(rows, 12, "<PARENT>")) << quit;

    pane.Keys({quit});
    ASSERT_TRUE(pane.WaitForText("EXIT:")) << quit;
    rows = pane.Screen();
    EXPECT_TRUE(pane.WaitForText("EXIT:0")) << quit;
    bool image = false;
    for (const auto& r : rows) image = image || r.find("file-area manager for the sysop") != std::string::npos;
    EXPECT_TRUE(image) << "the exit image stays on the screen after " << quit;

    // The shell reads lines and echoes again: the terminal was restored.
    pane.Type("echo us''able");
    pane.Keys({"Enter"});
    EXPECT_TRUE(pane.WaitForText("usable")) << quit;
  }
}

// A bad line in the settings: the report stands on the normal screen, below
// the command that started the program, once the terminal is given back.
TEST(StartAndQuit, ABadSettingsLineEndsWithTheReportAndExitCodeTwo) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  const std::string ini = dir.Path() + "/ZIRK/zirk.ini";
  const std::string settings = ReadHostFile(ini);
  ASSERT_TRUE(settings.empty() || settings.back() == '\n');
  WriteHostFile(ini, settings + "[NOSUCH]\r\n");
  const long line = std::count(settings.begin(), settings.end(), '\n') + 1;
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("EXIT:"));
  EXPECT_TRUE(pane.WaitForText("EXIT:2"));
  const std::vector<std::string> rows = pane.Screen();
  int errRow = 0;
  for (std::size_t i = 0; i < rows.size() && errRow == 0; ++i)
    if (rows[i].rfind("Err: ", 0) == 0 && Contains(rows[i], "ZIRK.INI")) errRow = static_cast<int>(i) + 1;
  ASSERT_GT(errRow, 0) << "the first line of the report";
  ASSERT_LT(errRow, static_cast<int>(rows.size()));
  EXPECT_EQ(rows[static_cast<std::size_t>(errRow)].rfind("Line#" + std::to_string(line) + ": [NOSUCH]", 0), 0u)
      << rows[static_cast<std::size_t>(errRow)];

  pane.Type("echo us''able");
  pane.Keys({"Enter"});
  EXPECT_TRUE(pane.WaitForText("usable")) << "the terminal was restored";
}

}  // namespace
