/*
 * Drives the scripted console the way a program would: tests queue keys, shift changes, a resize
 * or idle moments, or draw into video memory, then call keyboard services such as KeyPressed,
 * ReadKey and ShiftFlags and check the results and the recorded frames. The installed console and
 * the video memory are global, so the fixture resets both around a test. A queued event takes
 * effect only when a keyboard call reaches it, so the number and order of polls matter in these
 * tests: an added or dropped KeyPressed can shift every later expectation.
 */
#include "platform/console/ScriptedConsole.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/console/Keyboard.h"
#include "platform/console/Video.h"

namespace {

class ScriptedConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A cell no test has drawn reads back as character 0, which is why rows are compared with '\0'
    // and not with spaces.
    std::memset(Video().Bytes, 0, sizeof Video().Bytes);
    SetConsole(&console);
  }
  // The console is a member of the fixture and dies with it, so it is uninstalled before the
  // global pointer could outlive it.
  void TearDown() override { SetConsole(nullptr); }
  // Coordinates are 1-based and a cell is two bytes, character then attribute: with 80 columns, x
  // 1 and y 25 give (24 * 80 + 0) * 2 = 3840. Nothing is clipped, so row 26 can be written too.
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
  // Reading a key does not run ahead in the script: the flags stay 0x04 until the next poll takes
  // the 0x00 event.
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
  // Each character is a key of its own, so 'k' is still queued after the first ReadKey has applied
  // 0x08 and returned 'o'.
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
  // The key is queued before the read, yet the changed screen must still be recorded before
  // ReadKey returns it.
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
  // Row 26 starts at byte 25 * 80 * 2 = 4000, just past the 25 rows a frame holds.
  Put(1, 26, "hidden", 0x07);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(console.Last().Row(25), std::string(80, '\0'));
}

TEST_F(ScriptedConsoleTest, AResizeMakesTheNextPresentAFullRepaintOfTheNewSize) {
  EXPECT_FALSE(KeyPressed());
  console.PushResize(100, 30);
  EXPECT_FALSE(KeyPressed());  // the resize is applied in this poll
  EXPECT_FALSE(KeyPressed());  // and this present shows it
  // The screen's content never changed, so the second frame exists only because of the resize.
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
  // Nothing was drawn in between: without the forced repaint, the unchanged screen would give no
  // second frame.
  EXPECT_EQ(console.Frames().size(), 2u);
  EXPECT_TRUE(console.Last().FullRepaint);
}

TEST_F(ScriptedConsoleTest, ANewConsoleDropsAScanCodeOwedByTheOldOne) {
  console.PushExtended(Scan::F1);
  // The 0 announces an extended key; its scan code is now owed to the next ReadKey, and installing
  // another console has to cancel that debt.
  EXPECT_EQ(ReadKey(), 0);
  ScriptedConsole other;
  other.PushChar('z');
  SetConsole(&other);
  EXPECT_EQ(ReadKey(), 'z');
  // The local console is destroyed before TearDown runs, so the fixture's one is put back while
  // both still exist.
  SetConsole(&console);
}

using ScriptedConsoleDeathTest = ScriptedConsoleTest;

TEST_F(ScriptedConsoleDeathTest, WaitingForAKeyNeverQueuedAbortsWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(ReadKey(), "ReadKey with no key left in the script");
  // The threadsafe style runs the test again in a child process up to the death statement, so this
  // limit holds there too; it is what ends the endless polling below.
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
  // 27 is Escape: a read with no console returns at once instead of waiting for a key that cannot
  // come.
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_EQ(ShiftFlags(), 0);
  ActiveConsole().Present(Video());
}

// A check for a key that would sleep on a terminal is counted: no key, and
// nothing new presented since the check before. A check that never waits
// is never counted.
TEST_F(ScriptedConsoleTest, ChecksThatWouldSleepAreCounted) {
  const struct {
    const char* Why;
    bool Change, Now;
    // A running total, not the sleeps of one step: it stays at 2 through the change and the check
    // that never waits.
    int Sleeps;
  } steps[] = {
      {"the first frame is new", true, false, 0},
      {"the same frame again: the program is idle", false, false, 1},
      {"idle again", false, false, 2},
      {"a change is drawn", true, false, 2},
      {"a check that never waits, the screen unchanged", false, true, 2},
      {"after it, still nothing new", false, false, 3},
  };
  int n = 0;
  for (const auto& step : steps) {
    // The counter makes each drawn text differ, \"0\" and then \"1\", so a step marked as a change
    // really alters the screen.
    if (step.Change) Put(1, 1, std::to_string(n++).c_str(), 0x07);
    EXPECT_FALSE(step.Now ? KeyPressedNow() : KeyPressed()) << step.Why;
    EXPECT_EQ(console.IdleWaits(), step.Sleeps) << step.Why;
  }
}

// An idle moment in the script is taken only by a check that would sleep,
// so a test can insist that the program goes idle between two keys.
TEST_F(ScriptedConsoleTest, AnIdleMomentWaitsForTheProgramToGoIdle) {
  console.PushIdle();
  console.PushChar('k');
  Put(1, 1, "drawing", 0x07);
  EXPECT_FALSE(KeyPressed()) << "something new was presented: not idle yet";
  // Both the idle moment and the key behind it are still queued: the key cannot overtake it.
  EXPECT_EQ(console.PendingEvents(), 2u);
  EXPECT_FALSE(KeyPressedNow()) << "a check that never waits is never idle";
  EXPECT_EQ(console.PendingEvents(), 2u);
  EXPECT_FALSE(KeyPressed()) << "nothing new: the idle moment passes";
  EXPECT_EQ(console.PendingEvents(), 1u);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'k');
  console.PushIdle();
  console.PushChar('m');
  EXPECT_EQ(ReadKey(), 'm') << "reading a key waits through an idle moment";
}

}  // namespace
