#include "platform/console/ScriptedConsole.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/console/Keyboard.h"
#include "platform/console/Video.h"

namespace {

class ScriptedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Video().Bytes, 0, sizeof Video().Bytes);
    SetConsole(&console);
  }
  void TearDown() override { SetConsole(nullptr); }
  static void Put(int x, int y, const char* text, std::uint8_t attr) {
    for (int i = 0; text[i] != 0; ++i) {
      const int offset = ((y - 1) * VideoColumns + (x - 1 + i)) * 2;
      Video().Bytes[offset] = static_cast<std::uint8_t>(text[i]);
      Video().Bytes[offset + 1] = attr;
    }
  }
  ScriptedConsole console;
};

TEST_F(ScriptedConsoleTest, KeysAndShiftEventsArriveInOrderThroughTheBiosServices) {
  console.PushShift(0x04);
  console.PushExtended(Scan::CtrlF3);
  console.PushShift(0x00);
  console.PushChar('a');
  console.PushKey(CharKey(13, 0x1C));

  EXPECT_EQ(ShiftFlags(), 0);
  EXPECT_FALSE(KeyPressed()) << "a shift change takes a poll of its own";
  EXPECT_EQ(ShiftFlags(), 0x04);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0) << "extended key: 0 first";
  EXPECT_TRUE(KeyPressed()) << "its scan code is waiting";
  EXPECT_EQ(ReadKey(), Scan::CtrlF3);
  EXPECT_EQ(ShiftFlags(), 0x04);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ShiftFlags(), 0x00);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 13);
  EXPECT_EQ(console.PendingEvents(), 0u);
}

TEST_F(ScriptedConsoleTest, ReadKeyPassesOverShiftEventsToTheNextKey) {
  console.PushShift(0x08);
  console.PushText("ok");
  EXPECT_EQ(ReadKey(), 'o');
  EXPECT_EQ(ShiftFlags(), 0x08);
  EXPECT_EQ(ReadKey(), 'k');
}

TEST_F(ScriptedConsoleTest, FramesAreRecordedWhenTheProgramTurnsToTheKeyboard) {
  Put(1, 1, "Hello", 0x1F);
  BiosSetCursor(6, 1);
  EXPECT_TRUE(console.Frames().empty()) << "nothing is shown before the keyboard is asked";
  EXPECT_FALSE(KeyPressed());
  ASSERT_EQ(console.Frames().size(), 1u);
  EXPECT_EQ(console.Last().Row(1).substr(0, 6), std::string("Hello") + '\0');
  EXPECT_EQ(console.Last().AttrAt(1, 1), 0x1F);
  EXPECT_EQ(console.Last().CursorX, 6);
  EXPECT_TRUE(console.Last().FullRepaint);

  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(console.Frames().size(), 1u) << "an unchanged screen is not recorded twice";

  Put(1, 25, "bottom", 0x07);
  console.PushChar('x');
  EXPECT_EQ(ReadKey(), 'x');
  ASSERT_EQ(console.Frames().size(), 2u);
  EXPECT_EQ(console.Last().Row(25).substr(0, 6), "bottom");
  EXPECT_FALSE(console.Last().FullRepaint);
  EXPECT_EQ(console.Frames()[0].Row(25).substr(0, 6), std::string(6, '\0')) << "old frames stay as they were";

  BiosSetCursor(2, 3);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(console.Frames().size(), 3u) << "a cursor move alone is a new frame";
}

TEST_F(ScriptedConsoleTest, RowsBelowTheScreenAreNotPartOfAFrame) {
  Put(1, 26, "hidden", 0x07);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(console.Last().Row(25), std::string(80, '\0'));
}

TEST_F(ScriptedConsoleTest, AResizeMakesTheNextPresentAFullRepaintOfTheNewSize) {
  EXPECT_FALSE(KeyPressed());
  console.PushResize(100, 30);
  EXPECT_FALSE(KeyPressed());  // the resize is applied in this poll
  EXPECT_FALSE(KeyPressed());  // and this present shows it
  ASSERT_EQ(console.Frames().size(), 2u);
  EXPECT_TRUE(console.Last().FullRepaint);
  EXPECT_EQ(console.Last().Columns, 100);
  EXPECT_EQ(console.Last().Rows, 30);
  EXPECT_EQ(console.Columns(), 100);
}

TEST_F(ScriptedConsoleTest, SuspendAndResumeAreCountedAndResumeRepaints) {
  EXPECT_FALSE(KeyPressed());
  console.Suspend();
  console.Resume();
  EXPECT_EQ(console.Suspends(), 1);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(console.Frames().size(), 2u);
  EXPECT_TRUE(console.Last().FullRepaint);
}

TEST_F(ScriptedConsoleTest, ANewConsoleDropsAScanCodeOwedByTheOldOne) {
  console.PushExtended(Scan::F1);
  EXPECT_EQ(ReadKey(), 0);
  ScriptedConsole other;
  other.PushChar('z');
  SetConsole(&other);
  EXPECT_EQ(ReadKey(), 'z');
  SetConsole(&console);
}

using ScriptedConsoleDeathTest = ScriptedConsoleTest;

TEST_F(ScriptedConsoleDeathTest, WaitingForAKeyNeverQueuedAbortsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ReadKey(), "ReadKey with no key left in the script");
  console.IdleLimit = 50;
  EXPECT_DEATH(
      {
        for (;;) KeyPressed();
      },
      "the script ran dry");
}

TEST(NullConsole, BeforeAnyConsoleNothingWaitsAndReadsEndLoops) {
  SetConsole(nullptr);
  EXPECT_FALSE(ConsoleInstalled());
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ShiftFlags(), 0);
  ActiveConsole().Present(Video());
}

}  // namespace
