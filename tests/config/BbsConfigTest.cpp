// Finding CONFIG.BBS, the values taken from it, the work directory and the
// MSG-2 default built from the sysop's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ConfigFixture.h"
#include "config/BbsConfig.h"
#include "fixtures/BbsInstallation.h"
#include "fixtures/HeldFile.h"
#include "platform/console/ScriptedConsole.h"

namespace {

// Checks how ReadSettings finds CONFIG.BBS and turns its bytes into the global Settings. A test
// describes an installation with the bbs builder; Start writes it below root, makes it the running
// program and reads it, and the test then compares Settings and the host directories. Tests that
// need a second installation or a change on disk make these calls themselves, in the same order.
// root is declared before bbs because the builder is given its path.
class BbsConfigTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    SetConsole(&console);
  }
  // Unhooks the scripted console, a member that dies with the test object; a later test must not
  // find the address passed in SetUp.
  void TearDown() override {
    SetConsole(nullptr);
    ConfigFixture::TearDown();
  }
  // Writes the installation and reads the settings as the program would.
  void Start() {
    bbs.Write();
    bbs.InstallAsProgram();
    ASSERT_FALSE(ReadSettings());
  }

  TempDir root;
  BbsInstallation bbs{root.Path()};
  ScriptedConsole console;
};

TEST_F(BbsConfigTest, ValuesComeFromTheirOffsets) {
  bbs.Sysop("ANNA SYSOP").KilobytesPerPoint(25).WorkBase("C:\\BBS\\NODE", 3);
  Start();
  EXPECT_EQ(Settings.ConfigBbsMissing, 0);
  EXPECT_EQ(Settings.BbsHome.Str(), "C:\\BBS\\");
  EXPECT_EQ(Settings.AreaDataDir.Str(), "C:\\BBS\\AREAS\\");
  EXPECT_EQ(Settings.MainDataDir.Str(), "C:\\BBS\\DATA\\");
  EXPECT_EQ(Settings.SysopName.Str(), "ANNA SYSOP");
  EXPECT_EQ(Settings.KilobytesPerPoint, 25);
  EXPECT_EQ(Settings.WorkDir.Str(), "C:\\BBS\\NODE3\\");
  EXPECT_TRUE(std::filesystem::is_directory(root / "BBS/NODE3"));
}

TEST_F(BbsConfigTest, TheSettingsDirectoryIsUsedWithOrWithoutItsBackslash) {
  // The sysop's name tells the two files apart: FROM SYS can only come from the directory
  // CONFIGBBS names, whichever way it is spelled.
  for (const char* configBbs : {"C:\\SYS", "C:\\SYS\\"}) {
    SCOPED_TRACE(configBbs);
    setenv("BBSDIR", "C:\\BBS\\", 1);  // not consulted while CONFIGBBS is set
    BbsInstallation other(root.Path());
    other.BbsHome("C:\\SYS\\").Sysop("FROM SYS").Ini("[SYSTEM]").Ini(std::string("CONFIGBBS=") + configBbs);
    bbs.Sysop("FROM BBS").Write();
    other.Write();
    other.InstallAsProgram();
    ASSERT_FALSE(ReadSettings());
    EXPECT_EQ(Settings.ConfigBbsMissing, 0);
    EXPECT_EQ(Settings.SysopName.Str(), "FROM SYS");
    EXPECT_EQ(Settings.BbsHome.Str(), "C:\\SYS\\") << "replaced by what CONFIG.BBS stores";
  }
}

TEST_F(BbsConfigTest, BbsDirIsTheNextPlaceAndTheProgramsDirectoryTheLast) {
  bbs.BbsHome("C:\\ELSE\\").Sysop("IN ELSE").IniWithoutConfigBbs();
  bbs.Write();
  bbs.InstallAsProgram();
  // Given without a closing backslash and pointing away from the program's directory, so IN ELSE
  // shows that the variable was followed.
  setenv("BBSDIR", "C:\\ELSE", 1);
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.SysopName.Str(), "IN ELSE");

  BbsInstallation home(root.Path());
  home.BbsHome("C:\\ZIRK\\").Sysop("IN ZIRK").IniWithoutConfigBbs().Write();
  home.InstallAsProgram();
  // With BBSDIR gone and no CONFIGBBS line, the program's own directory is the one place left to
  // look.
  unsetenv("BBSDIR");
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.SysopName.Str(), "IN ZIRK");
  EXPECT_EQ(Settings.BbsHome.Str(), "C:\\ZIRK\\");
}

TEST_F(BbsConfigTest, MissingConfigBbsLeavesTheValuesEmptyAndCreatesNothing) {
  // The three blanks behind SCRATCH survive because trimming, closing with a backslash and making
  // the directory belong to a step that needs a CONFIG.BBS.
  bbs.NoConfigBbs().Ini("[SYSTEM]").Ini("WORKDIR=C:\\SCRATCH   ");
  Start();
  EXPECT_EQ(Settings.ConfigBbsMissing, 1);
  EXPECT_TRUE(Settings.SysopName.Empty());
  EXPECT_TRUE(Settings.MainDataDir.Empty());
  EXPECT_EQ(Settings.KilobytesPerPoint, 0);
  EXPECT_EQ(Settings.BbsHome.Str(), "C:\\BBS\\") << "where it was looked for";
  EXPECT_EQ(Settings.WorkDir.Str(), "C:\\SCRATCH   ") << "exactly as the settings gave it";
  EXPECT_FALSE(std::filesystem::exists(root / "SCRATCH"));
  EXPECT_EQ(Settings.CreditMessages[2].Str(), DefaultMessageMinus2(""));
}

TEST_F(BbsConfigTest, TheMessageMinus2DefaultCarriesTheSysopsName) {
  bbs.Sysop("ANNA SYSOP");
  Start();
  // 17 pairs of caret and blank make 34 characters, then come one blank and the 10 of the name: 34
  // + 1 + 10 = 45. Slot 2 is MSG-2.
  ASSERT_EQ(Settings.CreditMessages[2].Size(), 45u);
  EXPECT_EQ(Settings.CreditMessages[2].Str(), std::string("^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ^ ") + " ANNA SYSOP");

  BbsInstallation given(root.Path());
  given.Sysop("ANNA SYSOP").Ini("[CREDIT]").Ini("MSG-2=my own").Write();
  given.InstallAsProgram();
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.CreditMessages[2].Str(), "my own");
}

TEST_F(BbsConfigTest, AShortFileReadsItsMissingFieldsAsEmptyOrZero) {
  // The cut at 893 leaves the data directory and the work base whole but takes the sysop's name,
  // the kilobytes and the work number.
  bbs.Sysop("CUT AWAY").KilobytesPerPoint(10).ConfigBbsLength(893);
  Start();
  EXPECT_EQ(Settings.ConfigBbsMissing, 0);
  EXPECT_EQ(Settings.MainDataDir.Str(), "C:\\BBS\\DATA\\");
  EXPECT_TRUE(Settings.SysopName.Empty());
  EXPECT_EQ(Settings.KilobytesPerPoint, 0);
  EXPECT_EQ(Settings.WorkDir.Str(), "C:\\BBS\\WORK0\\") << "the number behind the end reads as 0";
}

TEST_F(BbsConfigTest, AnEmptyFileGivesTheRelativeWorkDirectoryZero) {
  bbs.ConfigBbsLength(0);
  Start();
  EXPECT_EQ(Settings.ConfigBbsMissing, 0);
  EXPECT_TRUE(Settings.BbsHome.Empty());
  // An empty base, the number 0 and the closing backslash make a path without drive or root, so it
  // lands in dir, the current directory, and not below root.
  EXPECT_EQ(Settings.WorkDir.Str(), "0\\");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "0")) << "made in the current directory";
}

TEST_F(BbsConfigTest, WorkDirectoryDerivations) {
  struct Case {
    const char* why;
    const char* setting;  // null: no WORKDIR line
    const char* base;
    std::uint16_t number;
    std::string expected;
    const char* made;  // host directory below the root that must exist, or null
  };
  const Case cases[] = {
      {"the setting with blanks behind its backslash", "C:\\W1\\   ", "C:\\IGNORED", 1, "C:\\W1\\", "W1"},
      {"the setting without a backslash", "C:\\W2", "C:\\IGNORED", 1, "C:\\W2\\", "W2"},
      {"the setting ending in two backslashes keeps two", "C:\\W3\\\\", "C:\\IGNORED", 1, "C:\\W3\\\\", nullptr},
      {"blanks only: the program's own WORK", "   ", "C:\\IGNORED", 1, "C:\\ZIRK\\WORK\\", "ZIRK/WORK"},
      {"the base and the number", nullptr, "C:\\BBS\\WORK", 3, "C:\\BBS\\WORK3\\", "BBS/WORK3"},
      {"a base ending in a backslash", nullptr, "C:\\BBS\\NODE\\", 12, "C:\\BBS\\NODE\\12\\", nullptr},
      {"a number without leading zeros", nullptr, "C:\\W", 65535, "C:\\W65535\\", "W65535"},
  };
  for (const Case& c : cases) {
    // A root per case keeps a directory made for an earlier row from satisfying the check of this
    // one.
    TempDir caseRoot;
    BbsInstallation install(caseRoot.Path());
    install.WorkBase(c.base, c.number);
    if (c.setting) install.Ini("[SYSTEM]").Ini(std::string("WORKDIR=") + c.setting);
    install.Write();
    // The builder makes the work directory CONFIG.BBS names; take it away
    // again to see who makes it.
    std::filesystem::remove_all(install.HostPath(install.WorkDirDos()));
    install.InstallAsProgram();
    ASSERT_FALSE(ReadSettings());
    EXPECT_EQ(Settings.WorkDir.Str(), c.expected) << c.why;
    if (c.made) {
      EXPECT_TRUE(std::filesystem::is_directory(caseRoot / c.made)) << c.why;
    }
  }
}

TEST_F(BbsConfigTest, TheWorkDirectoryIsMadeOneLevelOnly) {
  bbs.WorkBase("C:\\NO\\SUCH\\WORK", 1);
  bbs.Write();
  // With the parents gone too, making WORK1 fails; that is no startup failure, and the parents are
  // not made for it.
  std::filesystem::remove_all(root / "NO");
  bbs.InstallAsProgram();
  ASSERT_FALSE(ReadSettings());
  EXPECT_EQ(Settings.WorkDir.Str(), "C:\\NO\\SUCH\\WORK1\\") << "kept although it could not be made";
  EXPECT_FALSE(std::filesystem::exists(root / "NO"));
}

TEST_F(BbsConfigTest, NoOtherBytesOfTheFileAreRead) {
  // The builder fills every byte not read with a pattern; an empty sysop
  // name and directories of every length must still come out exact.
  bbs.Sysop("").BbsHome("C:\\B\\").MainDataDir(std::string("C:\\") + std::string(76, 'M') + "\\");
  Start();
  EXPECT_TRUE(Settings.SysopName.Empty());
  EXPECT_EQ(Settings.BbsHome.Str(), "C:\\B\\");
  EXPECT_EQ(Settings.MainDataDir.Size(), 80u);
}

TEST_F(BbsConfigTest, AFileHeldByANodeIsWaitedFor) {
  bbs.Sysop("PATIENT").Write();
  bbs.InstallAsProgram();
  ASSERT_FALSE(ReadSettings());  // maps C: to the installation
  HeldFile node("C:\\BBS\\CONFIG.BBS", AccessReadWrite | ShareDenyAll, 700);
  ASSERT_EQ(node.OpenResult(), 0);
  // Read takes BbsHome as the place to look. The file is held with ShareDenyAll at this point, so
  // Read has to go on trying; taking the refusal for a missing file would set ConfigBbsMissing.
  Settings.BbsHome = "C:\\BBS\\";
  ASSERT_FALSE(BbsConfigReader().Read(Settings));
  EXPECT_EQ(Settings.ConfigBbsMissing, 0);
  EXPECT_EQ(Settings.SysopName.Str(), "PATIENT");
}

TEST_F(BbsConfigTest, TakingFieldsFromBytesNeverReadsPastThem) {
  SettingsRecord record;
  SetSettingsDefaults(record);
  std::string bytes(BbsConfigBufferSize + 100, '\xFF');  // every length byte says 255
  // Called on bytes directly, with no file or drive involved. Lengths of 255 are cut to the size
  // of the field, and WorkDir, which gets a number and a backslash added, still stops at 80.
  BbsConfigReader().TakeFields(record, bytes);
  EXPECT_EQ(record.BbsHome.Size(), 80u);
  EXPECT_EQ(record.SysopName.Size(), 35u);
  EXPECT_EQ(record.KilobytesPerPoint, 0xFFFF);
  EXPECT_EQ(record.WorkDir.Size(), 80u);
}

}  // namespace

namespace {

// A CONFIG.BBS that opens but cannot be read: a link to a file of the host
// whose reads fail (the process's own memory at address 0).
TEST_F(BbsConfigTest, AnUnreadableFileStopsTheStartWithDiskErr) {
  bbs.Write();
  std::filesystem::remove(bbs.ConfigBbsHostPath());
  std::filesystem::create_symlink("/proc/self/mem", bbs.ConfigBbsHostPath());
  bbs.InstallAsProgram();
  const std::optional<StartupFailure> failure = ReadSettings();
  // The file is there and opens, so this is not the missing case, which goes on with empty values;
  // a failed read stops the start instead.
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Report, "DiskErr: C:\\BBS\\CONFIG.BBS\n");
}

}  // namespace
