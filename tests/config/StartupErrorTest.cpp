// The start-up reports that end the program with exit code 2: control bytes
// of a bad line shown visibly, and a program directory too long for HomeDir.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/ConfigFixture.h"
#include "fixtures/ChildRun.h"

namespace {

class StartupErrorTest : public ConfigFixture {};

TEST_F(StartupErrorTest, ABadLineOfControlBytesIsShownVisibly) {
  WriteIni(std::string("[SYSTEM]\r\n") + "\x01\x1b[2J" + std::string(3, '\0') + "\r\n");
  ChildRun run = RunInChild([] { ReadSettings(); });
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Output, "Err: " + IniDosPath() + "\nLine#2: <01><1B>[2J<00><00><00>\n");
}

TEST(VisibleText, ControlBytesBecomeTheirCodes) {
  EXPECT_EQ(VisibleText("plain text"), "plain text");
  EXPECT_EQ(VisibleText(std::string("a\0b\tc\x7f\xe9", 7)), "a<00>b<09>c<7F>\xe9") << "CP437 letters stay";
}

// HomeDir holds 80 characters. A deeper program directory left it empty, and
// the work directory and BBS home then fell back to the drive's root.
TEST_F(StartupErrorTest, AProgramDirectoryLongerThanHomeDirHoldsStopsTheStart) {
  std::string deep = dir.Path();
  while (deep.size() < 100) deep += "/deeper";
  std::filesystem::create_directories(deep);
  std::string dos;
  ASSERT_TRUE(DosPathOf(deep + "/zirk", dos));
  SetProgramPath(dos);
  ChildRun run = RunInChild([] { ReadSettings(); });
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Output, "Err: the program's directory is longer than 80 characters:\n" +
                            dos.substr(0, dos.size() - 4) + "\n");
}

}  // namespace
