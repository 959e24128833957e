// Process services: the program's path, version, environment, clock, memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/dos/Dos.h"
#include "platform/dos/DriveFixture.h"
#include "platform/dos/Process.h"

namespace {

// Checks the process services against what the host reports or the test has set: the program path
// against /proc/self/exe, environment reads against variables set here, the clock against a frozen
// date. The path test needs the drive fixture because a DOS path depends on the drive table. Path,
// version and clock are shared state, so the tests put them back at the end.
class ProcessTest : public DriveFixture {};

// Set at all, empty or not. DOS keeps no empty variable (SET NAME= removes
// it), so the program never asks; the test shows that an empty one reads "".
bool HostHasEnv(const char* name) { return std::getenv(name) != nullptr; }

// readlink writes no terminating NUL, so the length comes from its result; a failed call gives an
// empty string.
std::string ExeDir() {
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  std::string exe(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/'));
}

TEST_F(ProcessTest, ProgramPathFollowsTheDriveTable) {
  CaptureProgramPath();
  std::string expected;
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  ASSERT_GT(n, 0);
  ASSERT_TRUE(DosPathOf(std::string(buffer, static_cast<std::size_t>(n)), expected));
  EXPECT_EQ(DosProgramPath(), expected);
  EXPECT_EQ(DosProgramPath().rfind("C:\\", 0), 0u) << "C: is the host root here";

  ResetDriveTable();
  // The executable's own directory becomes E:, which shortens its DOS path to the root plus the
  // file name in capitals.
  ASSERT_TRUE(MapDrive('E', ExeDir()));
  FinishDriveTable();
  EXPECT_EQ(DosProgramPath(), "E:\\TEST_PLATFORM_DOS")
      << "the settings may map drives after start-up; the program's DOS path follows";

  SetProgramPath("C:\\ZIRK\\ZIRK.EXE");
  EXPECT_EQ(DosProgramPath(), "C:\\ZIRK\\ZIRK.EXE");
  // Takes the path from the running program again, so the override does not reach later tests.
  CaptureProgramPath();
}

TEST(Process, VersionEnvironmentClockMemory) {
  EXPECT_EQ(DosMajorVersion(), 5);
  SetDosMajorVersion(2);
  EXPECT_EQ(DosMajorVersion(), 2);
  SetDosMajorVersion(5);

  ::setenv("ZIRK_TEST_VALUE", "c:\\x", 1);
  ::setenv("ZIRK_TEST_EMPTY", "", 1);
  ::unsetenv("ZIRK_TEST_UNSET");
  EXPECT_EQ(DosGetEnv("ZIRK_TEST_VALUE"), "c:\\x");
  EXPECT_TRUE(HostHasEnv("ZIRK_TEST_EMPTY"));
  EXPECT_EQ(DosGetEnv("ZIRK_TEST_EMPTY"), "");
  EXPECT_FALSE(HostHasEnv("ZIRK_TEST_UNSET"));
  EXPECT_EQ(DosGetEnv("ZIRK_TEST_UNSET"), "");

  DosDateTime frozen;
  frozen.Year = 1994;
  frozen.Month = 3;
  frozen.Day = 7;
  frozen.Hour = 23;
  frozen.Minute = 59;
  frozen.Second = 58;
  SetDosClock(&frozen);
  DosDelay(20);
  DosDateTime now = DosNow();
  EXPECT_EQ(now.Year, 1994);
  EXPECT_EQ(now.Second, 58) << "a frozen clock does not move";
  SetDosClock(nullptr);
  now = DosNow();
  EXPECT_GE(now.Year, 2024);
  EXPECT_GE(now.Month, 1);
  EXPECT_LE(now.Month, 12);
  EXPECT_LT(now.Hundredths, 100);

  // The bound is 655359, so exactly 640K passes.
  EXPECT_GT(DosFreeMemory(), 640u * 1024u - 1);
}

}  // namespace
