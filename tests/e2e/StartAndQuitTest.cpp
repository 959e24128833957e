// The real binary in a tmux pane: it starts, shows its screen, and each quit
// key ends it with exit code 0, the exit image left standing and the
// terminal usable again.
#include <gtest/gtest.h>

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

}  // namespace
