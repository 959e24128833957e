// The real binary on the demo installation, as a sysop would use it.
#include <gtest/gtest.h>

#include <filesystem>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    startDir = RunCommand(std::string(ZIRK_DEMO) + " " + ShellQuote(dir.Path()) + " " + ZIRK_BINARY, &status);
    ASSERT_EQ(status, 0) << "the demo maker failed";
    while (!startDir.empty() && startDir.back() == '\n') startDir.pop_back();
    program = dir.Path() + "/ZIRK/zirk";
  }
  // Starts zirk in a host directory of the demo and waits for its key bar.
  void StartZirk(TmuxSession& pane, const std::string& hostDir) {
    ASSERT_TRUE(pane.Started());
    pane.Type("cd " + ShellQuote(hostDir) + " && " + ShellQuote(program) + "; echo EXIT:$?");
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("ChConf"));
  }
  static bool Contains(const std::string& row, const std::string& text) { return row.find(text) != std::string::npos; }
  int RowOf(TmuxSession& pane, const std::string& text) {
    auto rows = pane.Screen();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (Contains(rows[i], text)) return static_cast<int>(i) + 1;
    return 0;
  }

  TempDir dir;
  std::string startDir;
  std::string program;
};

TEST_F(DemoTest, ANewUserSeesTheDemoAreaInTheHeader) {
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  StartZirk(pane, startDir);
  EXPECT_TRUE(Contains(pane.Screen()[0], "Main Board | New Uploads"));
  pane.Keys({"F10"});
  EXPECT_TRUE(pane.WaitForText("EXIT:0"));
}

TEST_F(DemoTest, BrowsingTaggingAndQuittingLeavesTheDatabaseUntouched) {
  const std::string database = dir.Path() + "/BBS/AREAS/NEW.DAT";
  const std::string before = ReadHostFile(database);
  ASSERT_FALSE(before.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  StartZirk(pane, startDir);

  // Status colours: a file only on disk in red, a record whose file is
  // missing here in cyan, one recorded for another directory in cyan too.
  int row = RowOf(pane, "newgame.zip");
  ASSERT_GT(row, 0);
  EXPECT_TRUE(Contains(pane.ColouredRow(row), "31m") || Contains(pane.ColouredRow(row), "41m"));
  row = RowOf(pane, "lost.zip");
  ASSERT_GT(row, 0);
  EXPECT_TRUE(Contains(pane.ColouredRow(row), "<DELETED>"));
  EXPECT_TRUE(Contains(pane.ColouredRow(row), "36m") || Contains(pane.ColouredRow(row), "47m"));

  // A load leaves the highlight on the last entry; the keys move it.
  const int last = pane.CursorRow();
  EXPECT_GT(last, 11);
  pane.Keys({"Home"});
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == 11; }));
  pane.Keys({"Down", "Down"});
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == 13; }));
  pane.Keys({"Up"});
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == 12; }));
  pane.Keys({"PgDn"});
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == last; }));
  pane.Keys({"PgUp"});
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == 11; }));
  pane.Keys({"End"});
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == last; }));

  // Space tags and the counter on row 1 counts.
  pane.Keys({"Home", "Space", "Space"});
  EXPECT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[0], "[2/"); }));

  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
  EXPECT_EQ(ReadHostFile(database), before) << "nothing changed the database, so it is not rewritten";
  bool descriptions = false;
  for (const auto& e : std::filesystem::directory_iterator(startDir))
    descriptions = descriptions || e.path().filename() == "DESCRIPT.ION" || e.path().filename() == "descript.ion";
  EXPECT_TRUE(descriptions) << "DESCRIPT.ION is written on leaving";
}

TEST_F(DemoTest, PickerSortingAndChangeOfDirectory) {
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  ASSERT_TRUE(pane.Started());
  // C:\FILES is no file area: the picker opens at once.
  pane.Type("cd " + ShellQuote(dir.Path() + "/FILES") + " && " + ShellQuote(program) + "; echo EXIT:$?");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Main Board"));
  pane.Keys({"Right", "Down", "Enter"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[0], "Main Board | Old Files"); }));

  // F2 to another conference, and back: it comes back on the area left.
  pane.Keys({"F2", "Down", "Enter"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[0], "Programming | C and C++"); }));
  pane.Keys({"F2", "Up", "Enter"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[0], "Main Board | Old Files"); }));

  // Ctrl-F3 sorts by name: "." and ".." first; Ctrl-F7 restores the load
  // order, in which the records come first.
  pane.Keys({"C-F3"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[10], "<CURRENT>"); }));
  pane.Keys({"C-F7"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[10], "moved.arj"); }));

  // Alt-F1 to another directory: a plain directory shows its path.
  pane.Keys({"M-F1"});
  ASSERT_TRUE(pane.WaitForText("Enter new drive and/or path"));
  pane.Keys({"End"});
  for (int i = 0; i < 20; ++i) pane.Keys({"BSpace"});
  pane.Type("C:\\FILES\\NEW\\INCOMING");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return Contains(rows[0], "C:\\FILES\\NEW\\INCOMING\\"); }));
  pane.Keys({"F10"});
  EXPECT_TRUE(pane.WaitForText("EXIT:0"));
}

}  // namespace

namespace {

// The README's demo command, as a new user types it.
TEST(DemoCommand, StartsZirkInTheDemoAreaWithItsNamesInTheHeader) {
  TempDir dir;
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  ASSERT_TRUE(pane.Started());
  pane.Type("ZIRK_DEMO_DIR=" + ShellQuote(dir.Path() + "/demo") + " " + ShellQuote(ZIRK_SOURCE_DIR) +
            "/scripts/demo.sh; echo EXIT:$?");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads", 120000)) << "the demo command did not show the area";
  pane.Keys({"F10"});
  EXPECT_TRUE(pane.WaitForText("EXIT:0"));
}

}  // namespace
