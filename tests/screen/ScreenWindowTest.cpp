#include <vector>

#include "ScreenFixture.h"
#include "screen/ScreenWindow.h"

namespace {

class Windows : public ScreenFixture {
 protected:
  // A list panel like the main screen's: rows 11-25, every row different,
  // with the highlight bar on row 14 and the cursor on it.
  void PaintListPanel() {
    ClearScreen();
    for (int y = 11; y <= 25; ++y) {
      std::string line = "entry" + std::to_string(y) + std::string(80, '.');
      WriteAt(1, y, line.substr(0, 80), y == 14 ? 0x70 : static_cast<std::uint8_t>(0x10 + y % 7));
    }
    SetCursor(1, 14);
  }
  // Two overlapping windows over the panel, each with a line of text: the
  // outer one with the cursor moved into it, the inner one over it and the
  // panel.
  static void OpenOuter(ScreenWindow& outer) {
    OpenWithText(outer, 5, 8, 60, 20, DoubleBox, 0x4F, "outer content");
    SetCursor(8, 11);
  }
  static void OpenInner(ScreenWindow& inner) { OpenWithText(inner, 30, 15, 75, 23, SingleBox, 0x2F, "inner content"); }
  static void OpenWithText(ScreenWindow& window, int x1, int y1, int x2, int y2, const BoxChars& box, std::uint8_t attr,
                           const char* text) {
    ScreenRect rect;
    SetRect(rect, x1, y1, x2, y2);
    window.Open(rect, box, attr);
    WriteAt(x1 + 2, y1 + 2, text, static_cast<std::uint8_t>(attr - 1));
  }
  static std::vector<std::uint8_t> Snapshot() { return {Video().Bytes, Video().Bytes + VideoBytes}; }
  static bool Same(const std::vector<std::uint8_t>& a) { return std::equal(a.begin(), a.end(), Video().Bytes); }
  // The screen is the snapshot again, the cursor where it was then.
  static void ExpectRestored(const std::vector<std::uint8_t>& snapshot, int cursorX, int cursorY) {
    EXPECT_TRUE(Same(snapshot));
    EXPECT_EQ(Video().CursorX, cursorX);
    EXPECT_EQ(Video().CursorY, cursorY);
  }
};

TEST_F(Windows, OpenBlanksFramesAndParksTheCursor) {
  PaintListPanel();
  ScreenRect rect;
  SetRect(rect, 10, 13, 70, 16);
  ScreenWindow window;
  window.Open(rect, SingleBox, 0x1F);

  EXPECT_EQ(window.Color, 0x1F);
  EXPECT_EQ(window.Rect.CellBytes, 61 * 4 * 2);
  EXPECT_EQ(Video().CharAt(10, 13), 0xDA);
  EXPECT_EQ(Video().CharAt(70, 16), 0xD9);
  for (int y = 14; y <= 15; ++y) {
    EXPECT_EQ(Text(11, y, 59), std::string(59, ' '));
    EXPECT_TRUE(AllAttr(10, y, 61, 0x1F));
  }
  EXPECT_EQ(Text(1, 14, 9), "entry14..");  // outside the window nothing moves
  EXPECT_EQ(Text(71, 14, 10), "..........");
  EXPECT_EQ(window.SavedCursorX, 1);
  EXPECT_EQ(window.SavedCursorY, 14);
  EXPECT_EQ(Video().CursorX, 70);
  EXPECT_EQ(Video().CursorY, 16);
  window.Close();
}

TEST_F(Windows, CloseRestoresTheListPanelAndTheCursorExactly) {
  PaintListPanel();
  const auto before = Snapshot();
  ScreenRect rect;
  SetRect(rect, 10, 13, 70, 16);
  ScreenWindow window;
  window.Open(rect, SingleBox, 0x1F);
  WriteAt(12, 14, "Delete this file?", 0x1E);
  SetCursor(30, 15);

  window.Close();
  EXPECT_TRUE(Same(before));
  EXPECT_EQ(Video().CursorX, 1);
  EXPECT_EQ(Video().CursorY, 14);
  EXPECT_FALSE(window.IsOpen());

  console.PushChar(13);
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(console.Last().Row(14).substr(0, 9), "entry14..");
  EXPECT_EQ(console.Last().CursorX, 1);
  EXPECT_EQ(console.Last().CursorY, 14);
}

TEST_F(Windows, NestedWindowsClosedInReverseOrderRestoreEachLayer) {
  PaintListPanel();
  const auto original = Snapshot();
  ScreenWindow outer;
  OpenOuter(outer);
  const auto withOuter = Snapshot();

  ScreenWindow inner;
  OpenInner(inner);  // overlaps the outer window and the panel

  inner.Close();
  ExpectRestored(withOuter, 8, 11);

  outer.Close();
  ExpectRestored(original, 1, 14);
}

// Dialogs that return without closing their windows: as the scopes end,
// the inner window is put back first, then the outer one.
TEST_F(Windows, WindowsLeftOpenAreRestoredWhenTheirScopesEnd) {
  PaintListPanel();
  const auto original = Snapshot();
  auto question = [] {
    ScreenWindow inner;
    OpenInner(inner);
  };
  auto dialog = [&] {
    ScreenWindow outer;
    OpenOuter(outer);
    const auto withOuter = Snapshot();
    question();
    ExpectRestored(withOuter, 8, 11);
  };
  dialog();
  ExpectRestored(original, 1, 14);

  {
    ScreenWindow closedEarly;
    OpenOuter(closedEarly);
    closedEarly.Close();
    WriteAt(7, 10, "drawn after the close", 0x1E);
  }
  EXPECT_EQ(Text(7, 10, 21), "drawn after the close") << "the scope's end paints nothing again";
}

TEST_F(Windows, CloseOfAWindowThatIsNotOpenChangesNothing) {
  PaintListPanel();
  const auto before = Snapshot();
  ScreenWindow never;
  never.Close();
  EXPECT_TRUE(Same(before));
  EXPECT_EQ(Video().CursorX, 1);
  EXPECT_EQ(Video().CursorY, 14);

  ScreenRect rect;
  SetRect(rect, 2, 2, 6, 4);
  ScreenWindow twice;
  twice.Open(rect, SingleBox, 0x07);
  twice.Close();
  SetCursor(9, 9);
  twice.Close();  // a second close must not paint the old cells again
  EXPECT_TRUE(Same(before));
  EXPECT_EQ(Video().CursorX, 9);
}

TEST_F(Windows, AWindowOnTheLastRowsOfVideoMemoryStaysInside) {
  ClearScreen();
  ScreenRect rect;
  SetRect(rect, 70, 48, 80, 52);
  const auto before = Snapshot();
  ScreenWindow window;
  window.Open(rect, SingleBox, 0x1F);
  EXPECT_EQ(Video().CharAt(70, 48), 0xDA);
  window.Close();
  EXPECT_TRUE(Same(before));
}

}  // namespace
