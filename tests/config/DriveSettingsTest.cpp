// The [DRIVES] section: drive letters mapped to host directories, the host
// root kept reachable, and HomeDir renamed under the new table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ConfigFixture.h"

namespace {

// Checks that a [DRIVES] section changes the drive table and that directories already known are
// then spelled under the new one. SetUp builds on the base fixture: DosPathOf needs the table it
// has just reset, and the program path set here replaces the one set there. Most tests write
// zirk.ini beside the program, run ReadSettings and ask DriveHostRoot and HomeDir; the bad lines
// go through ReadIni, which returns the error instead.
class DriveSettingsTest : public ConfigFixture {
 protected:
  // The program lives in <dir>/bbs/ZIRK, zirk.ini beside it.
  void SetUp() override {
    ConfigFixture::SetUp();
    std::filesystem::create_directories(dir / "bbs/ZIRK");
    // Resolved, because DriveHostRoot answers with links resolved and a plain comparison would
    // fail where the temporary directory is reached through one.
    bbsRoot = std::filesystem::canonical(dir / "bbs").string();
    std::string dos;
    ASSERT_TRUE(DosPathOf(dir / "bbs/ZIRK/zirk", dos));
    SetProgramPath(dos);
  }
  void WriteProgramIni(const std::string& text) const { WriteHostFile(dir / "bbs/ZIRK/zirk.ini", text); }

  std::string bbsRoot;
};

TEST_F(DriveSettingsTest, MappingCMakesTheHighestFreeLetterTheHostRoot) {
  WriteProgramIni("[DRIVES]\r\nC=" + bbsRoot + "\r\n");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(DriveHostRoot('C'), bbsRoot);
  EXPECT_EQ(DriveHostRoot('Z'), "/");
  EXPECT_EQ(Settings.HomeDir.Str(), "C:\\ZIRK\\") << "HomeDir under its new name";
  EXPECT_EQ(Settings.WorkDir.Str(), "") << "no CONFIG.BBS: WORKDIR stays as the settings gave it";
}

TEST_F(DriveSettingsTest, TheLetterMayCarryAColonAndBeLowerCase) {
  WriteProgramIni("[drives]\r\nc:=" + bbsRoot + "\r\nY=" + (dir / "bbs/ZIRK") + "\r\n");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(DriveHostRoot('C'), bbsRoot);
  EXPECT_EQ(DriveHostRoot('Y'), std::filesystem::canonical(dir / "bbs/ZIRK").string());
  EXPECT_EQ(DriveHostRoot('Z'), "/");
  EXPECT_EQ(Settings.HomeDir.Str(), "Y:\\") << "the drive that holds the directory most closely";
}

TEST_F(DriveSettingsTest, DrivesNotMappedKeepTheirZeroConfigurationMeaning) {
  WriteProgramIni("[DRIVES]\r\nD=" + bbsRoot + "\r\n");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(DriveHostRoot('C'), "/");
  EXPECT_EQ(DriveHostRoot('D'), bbsRoot);
  EXPECT_EQ(DriveHostRoot('Z'), "") << "C: still reaches every host path";
  EXPECT_EQ(Settings.HomeDir.Str(), "D:\\ZIRK\\");
}

TEST_F(DriveSettingsTest, HomeAndStartDirectoryOutsideTheMappedDrivesStayReachable) {
  std::filesystem::create_directories(dir / "elsewhere");
  WriteHostFile(dir / "elsewhere/zirk.ini", "[DRIVES]\r\nC=" + bbsRoot + "\r\n");
  std::string dos;
  ASSERT_TRUE(DosPathOf(dir / "elsewhere/zirk", dos));
  SetProgramPath(dos);
  ASSERT_FALSE(ReadSettings());
  std::string canonicalDir = std::filesystem::canonical(dir.Path()).string();
  // ZeroConfigDos puts C: in front; substr(1) drops the letter, so C:\TMP\X turns into Z:\TMP\X.
  EXPECT_EQ(Settings.HomeDir.Str(), "Z" + ZeroConfigDos(canonicalDir + "/elsewhere").substr(1) + "\\");
  // dir lies above bbsRoot, outside the new C:, so the current directory moves to the drive that
  // now holds the host root.
  EXPECT_EQ(DosCurrentDrive(), 'Z') << "the current directory " << canonicalDir;
  EXPECT_EQ(DosCurrentDirectory('Z'), "Z" + ZeroConfigDos(canonicalDir).substr(1) + "\\");
}

TEST_F(DriveSettingsTest, WithoutTheSectionTheTableStaysAsItWas) {
  WriteProgramIni("[SYSTEM]\r\nAUTOSNAP=yes\r\n");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(DriveHostRoot('C'), "/");
  EXPECT_EQ(DriveHostRoot('Z'), "");
}

TEST_F(DriveSettingsTest, BadDriveLinesAreSettingsErrors) {
  // Has to exist, so that its row is refused for being a file and not for being absent.
  WriteHostFile(dir / "plain.txt", "x");
  struct Case {
    std::string line;
    const char* why;
  };
  const Case cases[] = {
      {"1=" + bbsRoot, "not a letter"},
      {"CD=" + bbsRoot, "two letters"},
      {"C;=" + bbsRoot, "a letter followed by something other than a colon"},
      {"=" + bbsRoot, "no letter"},
      {"C=" + dir / "missing", "a directory that does not exist"},
      {"C=" + dir / "plain.txt", "a file, not a directory"},
      {"C=", "no directory"},
      {"C", "no equals sign"},
  };
  for (const Case& c : cases) {
    SettingsFileResult result = ReadIni("[DRIVES]\r\n" + c.line + "\r\n");
    EXPECT_EQ(result.ErrorLine, 2) << c.why;
    EXPECT_EQ(result.ErrorText, c.line) << c.why;
  }
}

}  // namespace
