/*
 * Checks that PreparePlatform and ReleasePlatform leave a console installed by the caller in
 * place, and that DosExit flushes standard output before the process ends with its code.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "fixtures/TempDir.h"
#include "platform/console/ScriptedConsole.h"

namespace {

TEST(Platform, KeepsTheConsoleATestInstalled) {
  ScriptedConsole console;
  SetConsole(&console);
  EXPECT_TRUE(PreparePlatform());
  EXPECT_EQ(&ActiveConsole(), &console);
  ReleasePlatform(true);
  EXPECT_EQ(&ActiveConsole(), &console) << "a test's console is the test's to remove";
  SetConsole(nullptr);
}

TEST(PlatformDeathTest, DosExitFlushesStandardOutputAndEndsWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must see this test's directory
  TempDir dir;
  const std::string path = dir / "out.txt";
  // The block runs in a child process, so DosExit cannot end the test run. Nothing in it flushes
  // the text.
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
        std::printf("Err: line 3");
        DosExit(2);
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(ReadHostFile(path), "Err: line 3");
}

}  // namespace
