// zirk --report in a terminal: the report lands on the normal screen below
// the command, the exit status tells what it found, and a start-up that
// cannot run gives its report and 2.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

void RunReport(TmuxSession& pane, const std::string& directory, const std::string& start) {
  // One line, cleared with the screen: the whole report fits below BEFORE.
  pane.Type("clear; echo BEFORE; " + DemoZirkCommand(directory, start, "--report"));
  pane.Keys({"Enter"});
}

std::string ScreenText(TmuxSession& pane) {
  std::string text;
  for (const std::string& row : pane.Screen()) text += row + "\n";
  return text;
}

TEST(Report, TheDemoBoardsFindingsAndExitStatusOne) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  ASSERT_TRUE(pane.Started());
  RunReport(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("EXIT:"));
  const std::string text = ScreenText(pane);
  EXPECT_TRUE(Contains(text, "EXIT:1")) << text;
  EXPECT_TRUE(Contains(text, "record without its file: lost.zip")) << text;
  EXPECT_TRUE(Contains(text, "findings in 7 areas.")) << text;
  // Never the program's screen: what the shell printed before stays.
  EXPECT_TRUE(Contains(text, "BEFORE")) << text;
  EXPECT_FALSE(Contains(text, "Quit")) << text;
}

TEST(Report, ABadSettingsLineIsReportedWithExitStatusTwo) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  const std::string ini = dir.Path() + "/ZIRK/zirk.ini";
  WriteHostFile(ini, ReadHostFile(ini) + "[NOSUCH]\r\n");
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  ASSERT_TRUE(pane.Started());
  RunReport(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("EXIT:"));
  const std::string text = ScreenText(pane);
  EXPECT_TRUE(Contains(text, "EXIT:2")) << text;
  EXPECT_TRUE(Contains(text, "Err: ")) << text;
  EXPECT_TRUE(Contains(text, ": [NOSUCH]")) << text;
}

TEST(Report, AnUnknownArgumentGivesTheUsageAndTwo) {
  TempDir dir;
  TmuxSession pane(dir.Path(), "-u BBSDIR");
  ASSERT_TRUE(pane.Started());
  pane.Type(std::string(ZIRK_BINARY) + " --frobnicate 2>&1 >/dev/null; echo EXIT:$?; " + ZIRK_BINARY +
            " --version; echo VERSION:$?");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("VERSION:"));
  const std::string text = ScreenText(pane);
  EXPECT_TRUE(Contains(text, "Usage: zirk")) << text;
  EXPECT_TRUE(Contains(text, "EXIT:2")) << text;
  EXPECT_TRUE(Contains(text, "VERSION:0")) << text;
  bool versionLine = false;
  for (const std::string& row : pane.Screen())
    versionLine = versionLine ||
                  (row.rfind("zirk ", 0) == 0 && row.size() > 5 && std::isdigit(static_cast<unsigned char>(row[5])));
  EXPECT_TRUE(versionLine) << text;
}

// A report, usage or version that could not be written (a full disk, a
// closed pipe) is no success: a script reading the status would take the
// lost report for a clean board.
TEST(Report, OutputThatCannotBeWrittenEndsWithTwo) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  for (const char* option : {"--report", "--help", "--version"}) {
    int status = -1;
    const std::string said = RunCommand("cd " + ShellQuote(start) + " && " + ShellQuote(dir.Path() + "/ZIRK/zirk") +
                                            " " + option + " 2>&1 >/dev/full; echo EXIT:$?",
                                        &status);
    EXPECT_TRUE(Contains(said, "EXIT:2")) << option << ": " << said;
    EXPECT_TRUE(Contains(said, "zirk: cannot write")) << option << ": " << said;
  }
}

}  // namespace

namespace {

// F9 in the real program: a name pattern over the whole demo board, and
// Enter on a result in another conference lists that area there.
TEST(Find, F9FindsAFileInAnotherConferenceAndGoesThere) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  ASSERT_TRUE(pane.WaitForText("Find"));
  pane.Keys({"F9"});
  ASSERT_TRUE(pane.WaitForText("Find in every area"));
  pane.Type("UNITS.*");
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Found: 1"));
  EXPECT_TRUE(pane.WaitForText("units.zip"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitForText("Programming | Pascal"));
  const int row = RowOf(pane, "units.zip");
  EXPECT_GE(row, 11);
  EXPECT_TRUE(pane.WaitFor([&](const auto&) { return pane.CursorRow() == row; })) << "the found file is highlighted";
  pane.Keys({"F10"});
  EXPECT_TRUE(pane.WaitForText("EXIT:0"));
}

// Alt-R on a terminal: the same report in a window over the listing, gone
// again with Escape.
TEST(Find, AltRShowsTheAreaReportInAWindow) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  pane.Keys({"M-r"});
  ASSERT_TRUE(pane.WaitForText("Area report"));
  EXPECT_TRUE(pane.WaitForText("record without its file: lost.zip"));
  pane.Keys({"Escape"});
  EXPECT_TRUE(pane.WaitFor([](const auto& rows) {
    for (const std::string& row : rows)
      if (Contains(row, "Area report")) return false;
    return true;
  }));
  pane.Keys({"F10"});
  EXPECT_TRUE(pane.WaitForText("EXIT:0"));
}

}  // namespace
