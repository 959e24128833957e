/*
 * Builds pick lists in a small window, sends them keys, and checks both the list's fields and the
 * cells in video memory. Fill makes the list, adds numbered items and draws it; after that each
 * HandleKey call takes at most one key, acts on it if it is a navigation key, and hands it back.
 * Current and Top count items from 0 while list rows count from 1, so the highlight belongs on row
 * Current - Top + 1. Tests that expect no drawing compare the whole video memory before and after
 * the call.
 */
#include <cstdio>
#include <vector>

#include "ScreenFixture.h"
#include "platform/console/Keyboard.h"
#include "screen/PickList.h"

namespace {

constexpr std::uint8_t Highlight = 0x70;
constexpr std::uint8_t Normal = 0x1B;
constexpr int Left = 5, FirstRow = 6, Width = 20, Rows = 15;

std::string ItemText(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "Item %02d", n);
  return text;
}

class PickLists : public ScreenFixture {
 protected:
  void Fill(int items, int height = Rows) {
    ScreenRect rect;
    // Both corners belong to the rectangle: columns 5 to 24 make 20 cells, rows 6 to 20 make 15.
    SetRect(rect, Left, FirstRow, Left + Width - 1, FirstRow + height - 1);
    // Assigning a new list drops the items, Current and Top of the old one, so a test may call
    // Fill at any time.
    list = PickList(rect, Highlight, Normal);
    for (int n = 1; n <= items; ++n) list.Add(ItemText(n));
    list.Draw();
  }
  // The text of list row r (1-based), trailing blanks dropped.
  static std::string RowText(int r) {
    std::string s = Text(Left, FirstRow + r - 1, Width);
    // On an all-blank row the search returns npos, and npos + 1 wraps to 0, which gives the empty
    // string that the tests expect.
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The list row holding the highlight, or 0.
  static int HighlightRow(int height = Rows) {
    // A row counts only if its full width has the highlight colour. A second such row turns the
    // result into -1, and it stays -1, so two highlights never pass for one.
    int found = 0;
    for (int r = 1; r <= height; ++r)
      if (AllAttr(Left, FirstRow + r - 1, Width, Highlight)) found = found == 0 ? r : -1;
    return found;
  }
  PickList list{ScreenRect{}, Highlight, Normal};
};

// A key sequence on a list of 20 (or fewer) items in 15 rows, and where the
// highlight and the view end up. Rows are counted 1-15, items 1-20.
struct NavigationCase {
  const char* why;
  int items;
  std::vector<std::uint8_t> scans;
  int current;  // expected Current (0-based)
  int top;
  int highlightRow;
  std::string firstRow, lastRow;
  friend void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.why; }
};

class Navigation : public PickLists, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(Navigation, MovesTheHighlightAndKeepsItInView) {
  const NavigationCase& c = GetParam();
  Fill(c.items);
  KeyCode key;
  for (std::uint8_t scan : c.scans) {
    console.PushExtended(scan);
    list.HandleKey(key);
    ASSERT_EQ(key.Char, 0) << c.why;
    ASSERT_EQ(key.Scan, scan) << c.why << ": the key goes back to the caller";
    // Moved is 1 for a navigation key even when the highlight cannot go further, as with Up on the
    // first item.
    ASSERT_EQ(list.Moved, 1) << c.why;
  }
  EXPECT_EQ(list.Current, c.current) << c.why;
  // The view scrolls just far enough to show the highlight. PgDn from item 0 goes to 15, and row
  // 15 can show it once Top is 15 - 14 = 1. PgUp from 19 goes to 4, just above the old Top of 5,
  // so Top becomes 4.
  EXPECT_EQ(list.Top, c.top) << c.why;
  EXPECT_EQ(HighlightRow(), c.highlightRow) << c.why;
  EXPECT_EQ(RowText(1), c.firstRow) << c.why;
  EXPECT_EQ(RowText(Rows), c.lastRow) << c.why;
  EXPECT_EQ(Video().CursorX, Left) << c.why;
  EXPECT_EQ(Video().CursorY, FirstRow + c.highlightRow - 1) << c.why;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, Navigation,
    ::testing::Values(
        NavigationCase{"End shows items 6-20 with the highlight on the last row", 20, {Scan::End}, 19, 5, 15,
                       "Item 06", "Item 20"},
        NavigationCase{"Home after End shows items 1-15 again", 20, {Scan::End, Scan::Home}, 0, 0, 1, "Item 01",
                       "Item 15"},
        NavigationCase{"PgDn from item 1 puts item 16 on the last row", 20, {Scan::PgDn}, 15, 1, 15, "Item 02",
                       "Item 16"},
        NavigationCase{"PgDn twice stops at the last item", 20, {Scan::PgDn, Scan::PgDn}, 19, 5, 15, "Item 06",
                       "Item 20"},
        NavigationCase{"PgUp from the end keeps the view and moves the highlight up", 20, {Scan::End, Scan::PgUp},
                       4, 4, 1, "Item 05", "Item 19"},
        NavigationCase{"Up on the first item stays there", 20, {Scan::Up}, 0, 0, 1, "Item 01", "Item 15"},
        NavigationCase{"Down past the last item stays there", 3, {Scan::Down, Scan::Down, Scan::Down}, 2, 0, 3,
                       "Item 01", ""},
        NavigationCase{"Down below the last row scrolls by one", 20,
                       {Scan::Down, Scan::Down, Scan::Down, Scan::Down, Scan::Down, Scan::Down, Scan::Down,
                        Scan::Down, Scan::Down, Scan::Down, Scan::Down, Scan::Down, Scan::Down, Scan::Down,
                        Scan::Down},
                       15, 1, 15, "Item 02", "Item 16"},
        NavigationCase{"Up above the first row scrolls back", 20, {Scan::End, Scan::PgUp, Scan::Up}, 3, 3, 1,
                       "Item 04", "Item 18"}));
// clang-format on

TEST_F(PickLists, DrawBringsAPreselectedItemIntoView) {
  Fill(20);
  list.Current = 17;
  list.Draw();
  // Item index 17 fits on the last of 15 rows when Top is 17 - 14 = 3.
  EXPECT_EQ(list.Top, 3);
  EXPECT_EQ(HighlightRow(), 15);
  EXPECT_EQ(RowText(15), "Item 18");
  list.Current = 40;  // out of range: clamped to the last item
  list.Draw();
  EXPECT_EQ(list.Current, 19);
  // Below the range the first item is taken, and the view has to scroll back up with it.
  list.Current = -3;
  list.Draw();
  EXPECT_EQ(list.Current, 0);
  EXPECT_EQ(list.Top, 0);
}

TEST_F(PickLists, ThreeItemsInFifteenRowsLeaveBlankRowsInTheNormalColour) {
  Scribble();
  Fill(3);
  EXPECT_EQ(RowText(1), "Item 01");
  EXPECT_EQ(RowText(3), "Item 03");
  EXPECT_EQ(HighlightRow(), 1);
  // Row 2 holds an item but not the highlight, so its full width, padding included, has the normal
  // colour.
  EXPECT_TRUE(AllAttr(Left, FirstRow + 1, Width, Normal));
  for (int r = 4; r <= 15; ++r) {
    EXPECT_EQ(Text(Left, FirstRow + r - 1, Width), std::string(Width, ' ')) << r;
    EXPECT_TRUE(AllAttr(Left, FirstRow + r - 1, Width, Normal)) << r;
  }
}

TEST_F(PickLists, AnEmptyListDrawsBlankRowsAndKeepsCurrentAtZero) {
  Scribble();
  Fill(0);
  // With no items a clamp to "the last one" would give -1; Current has to end at 0 instead.
  list.Current = 5;
  list.Draw();
  EXPECT_EQ(list.Current, 0);
  EXPECT_EQ(list.Top, 0);
  for (int r = 1; r <= Rows; ++r) {
    EXPECT_EQ(Text(Left, FirstRow + r - 1, Width), std::string(Width, ' '));
    EXPECT_TRUE(AllAttr(Left, FirstRow + r - 1, Width, Normal));
  }
  KeyCode key;
  // These keys still count as handled, so Moved is 1 although there is nothing to move to.
  for (std::uint8_t scan : {Scan::Down, Scan::End, Scan::PgDn, Scan::Up}) {
    console.PushExtended(scan);
    list.HandleKey(key);
    EXPECT_EQ(list.Moved, 1);
    EXPECT_EQ(list.Current, 0);
  }
}

TEST_F(PickLists, NoKeyWaitingGivesCharOneAndDrawsNothing) {
  Fill(20);
  // Text over the first item makes a redraw visible: drawing the list again would restore "Item
  // 01" and change the bytes compared below.
  WriteAt(Left, FirstRow, "scribbled over", 0x4F);
  const std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  KeyCode key;
  key.Scan = 0x77;
  list.HandleKey(key);
  // Char 1 is the answer for an empty queue, and Scan keeps its seed because no key was read.
  EXPECT_EQ(key.Char, 1);
  EXPECT_EQ(key.Scan, 0x77);
  EXPECT_EQ(list.Moved, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Video().Bytes));
}

// Keys the list does not use come back untouched, with nothing moved or drawn.
struct OtherKey {
  const char* why;
  BiosKey key;
  std::uint8_t ch, scan;
  friend void PrintTo(const OtherKey& c, std::ostream* os) { *os << c.why; }
};

class OtherKeys : public PickLists, public ::testing::WithParamInterface<OtherKey> {};

TEST_P(OtherKeys, GoBackToTheCaller) {
  const OtherKey& c = GetParam();
  Fill(20);
  // A starting item other than 0 also catches a key that wrongly resets the highlight.
  list.Current = 4;
  list.Draw();
  WriteAt(Left, FirstRow, "scribbled over", 0x4F);
  const std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  console.PushKey(c.key);
  KeyCode key;
  key.Scan = 0x77;
  list.HandleKey(key);
  EXPECT_EQ(key.Char, c.ch) << c.why;
  EXPECT_EQ(key.Scan, c.scan) << c.why;
  EXPECT_EQ(list.Moved, 0) << c.why;
  EXPECT_EQ(list.Current, 4) << c.why;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Video().Bytes)) << c.why;
}

// Character keys leave Scan at the seeded 0x77 even when the key carries a scan code, such as 0x1C
// with Enter. Extended keys return Char 0 and their own code.
INSTANTIATE_TEST_SUITE_P(Keys, OtherKeys,
                         ::testing::Values(OtherKey{"Enter", CharKey(13, 0x1C), 13, 0x77},
                                           OtherKey{"Escape", CharKey(27, 0x01), 27, 0x77},
                                           OtherKey{"Tab", CharKey(9, 0x0F), 9, 0x77},
                                           OtherKey{"a letter", CharKey('x'), 'x', 0x77},
                                           OtherKey{"F1", ExtendedKey(Scan::F1), 0, Scan::F1},
                                           OtherKey{"Left", ExtendedKey(Scan::Left), 0, Scan::Left},
                                           OtherKey{"Del", ExtendedKey(Scan::Del), 0, Scan::Del}));

TEST_F(PickLists, AddPadsAndCutsToTheWidth) {
  ScreenRect rect;
  SetRect(rect, 1, 1, 10, 3);
  list = PickList(rect, Highlight, Normal);
  list.Add("abc");
  list.Add("twelve chars");
  list.Add("");
  ASSERT_EQ(list.Count(), 3);
  // Items are stored already fitted to the ten columns: "abc" gets seven blanks, and the
  // twelve-character text loses its last two.
  EXPECT_EQ(list.Items[0], "abc       ");
  EXPECT_EQ(list.Items[1], "twelve cha");
  EXPECT_EQ(list.Items[2], std::string(10, ' '));
  list.Draw();
  EXPECT_EQ(Video().CharAt(11, 2), 0);  // a cut item never spills out of its row
}

TEST_F(PickLists, ClearAllowsRefillingAndANewListStartsEmpty) {
  Fill(20);
  console.PushExtended(Scan::End);
  KeyCode key;
  list.HandleKey(key);
  // Makes sure the view has really scrolled, so that the zeros after Clear mean something.
  ASSERT_EQ(list.Top, 5);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Current, 0);
  EXPECT_EQ(list.Top, 0);
  list.Add("Conference two");
  list.Draw();
  EXPECT_EQ(RowText(1), "Conference two");
  // "Item 07" stood on this row before Clear; Draw has to blank the rows that no longer have an
  // item.
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(HighlightRow(), 1);
  // Built on the same rectangle while the other list still holds an item, which shows that lists
  // share no state.
  const PickList fresh(list.Rect, Highlight, Normal);
  EXPECT_EQ(fresh.Count(), 0);
  EXPECT_EQ(fresh.Current, 0);
  EXPECT_EQ(fresh.Top, 0);
}

}  // namespace
