// The start-up reports the program ends with (exit code 2): control bytes of
// a bad line shown visibly, and a program directory too long for HomeDir.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "config/ConfigFixture.h"
#include "fixtures/ChildRun.h"

namespace {

class StartupErrorTest : public ConfigFixture {};

TEST_F(StartupErrorTest, ABadLineOfControlBytesIsShownVisibly) {
  WriteIni(std::string("[SYSTEM]\r\n") + "\x01\x1b[2J" + std::string(3, '\0') + "\r\n");
  const std::optional<StartupFailure> failure = ReadSettings();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report, "Err: " + IniDosPath() + "\nLine#2: <01><1B>[2J<00><00><00>\n");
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
  const std::optional<StartupFailure> failure = ReadSettings();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report,
            "Err: the program's directory is longer than 80 characters:\n" + dos.substr(0, dos.size() - 4) + "\n");
}

// A settings file that is there but cannot be read is not taken for a missing
// one: the sysop's drives and delete settings would be silently ignored.
TEST_F(StartupErrorTest, ASettingsFileThatCannotBeReadStopsTheStart) {
  WriteIni("[DELETE]\r\nDELETEFILE=yes\r\n");
  ASSERT_EQ(::chmod((dir / "zirk.ini").c_str(), 0200), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  ChildRun run = RunInChild([] {
    // Root reads any file: the child reads as an ordinary user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
    const std::optional<StartupFailure> failure = ReadSettings();
    if (!failure) _exit(1);
    std::fputs(failure->Report.c_str(), stdout);
  });
  EXPECT_EQ(run.ExitCode, 0) << "1: the start went on; 9: the child could not give up root";
  EXPECT_EQ(run.Output, "Err: " + IniDosPath() + "\nCannot read the settings file: permission denied\n");
}

// A directory in the settings file's place is no missing file either.
TEST_F(StartupErrorTest, ADirectoryInPlaceOfTheSettingsFileStopsTheStart) {
  std::filesystem::create_directories(dir / "zirk.ini");
  const std::optional<StartupFailure> failure = ReadSettings();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report, "Err: " + IniDosPath() + "\nCannot read the settings file: is a directory\n")
      << "the cause, not a bare access denied";
}

}  // namespace
