/*
 * Checks the drawing routines by writing cells through them and reading characters, attributes and
 * the cursor straight back from video memory. Columns and rows count from 1, and a cell is two
 * bytes, the character and then its attribute. The fixture zeroes the memory before a test, so a
 * zero byte means untouched; tests that need to notice a stray write on any background call
 * Scribble first and compare with a copy. The parameterized suite covers writes crossing the
 * buffer's ends, and the last tests run the word primitives on plain arrays.
 */
#include <array>
#include <functional>
#include <vector>

#include "ScreenFixture.h"
#include "screen/Cells.h"

namespace {

using ScreenOutput = ScreenFixture;

TEST_F(ScreenOutput, WriteAtContinuesOnTheNextRowPastColumn80) {
  WriteAt(79, 1, "abc", 0x1E);
  EXPECT_EQ(Video().CharAt(79, 1), 'a');
  EXPECT_EQ(Video().CharAt(80, 1), 'b');
  EXPECT_EQ(Video().CharAt(1, 2), 'c');
  // The run goes past column 80: x = 81 on row 1 has to address the same cell as column 1 of row
  // 2.
  EXPECT_TRUE(AllAttr(79, 1, 3, 0x1E));
  EXPECT_EQ(Video().CharAt(2, 2), 0);
  EXPECT_EQ(Video().AttrAt(2, 2), 0);
}

TEST_F(ScreenOutput, WriteAtLeavesTheCursorAndEmptyTextWritesNothing) {
  SetCursor(7, 9);
  Scribble();
  std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  WriteAt(10, 10, "", 0x70);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Video().Bytes));
  WriteAt(10, 10, "x", 0x70);
  EXPECT_EQ(Video().CursorX, 7);
  EXPECT_EQ(Video().CursorY, 9);
}

TEST_F(ScreenOutput, WriteAtTakesAtMost255Characters) {
  WriteAt(1, 1, std::string(300, 'w'), 0x07);
  // 255 characters are three full rows of 80 plus 15 on row 4, so column 16 of row 4 is the first
  // cell that must stay zero.
  EXPECT_EQ(Text(1, 1, 80) + Text(1, 2, 80) + Text(1, 3, 80) + Text(1, 4, 15), std::string(255, 'w'));
  EXPECT_EQ(Video().CharAt(16, 4), 0);
}

TEST_F(ScreenOutput, WriteAtTakesCountedStrings) {
  CountedString<12> name("FILES.BBS");
  WriteAt(3, 4, name, 0x0A);
  // The name has nine characters; reading a tenth cell shows that nothing is written after them,
  // neither padding nor attribute-only cells with a character.
  EXPECT_EQ(Text(3, 4, 10), std::string("FILES.BBS") + '\0');
}

TEST_F(ScreenOutput, FillCellsWithCountZeroWritesNothing) {
  Scribble();
  std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  FillCells(10, 5, 0, 'X', 0x70);
  SetAttributes(10, 5, 0, 0x70);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Video().Bytes));
}

TEST_F(ScreenOutput, FillCellsAndSetAttributes) {
  WriteAt(1, 3, "keep these", 0x07);
  // Five cells fit in columns 76-80 and the other two land on row 3, replacing the "ke" of "keep
  // these".
  FillCells(76, 2, 7, '-', 0x4F);  // wraps onto row 3
  // Recolours columns 5-10 and must keep their characters, which the text check on row 3 confirms.
  SetAttributes(5, 3, 6, 0x1E);
  EXPECT_EQ(Text(76, 2, 5), "-----");
  EXPECT_EQ(Text(1, 3, 10), "--ep these");
  EXPECT_TRUE(AllAttr(76, 2, 5, 0x4F));
  EXPECT_TRUE(AllAttr(1, 3, 2, 0x4F));
  EXPECT_TRUE(AllAttr(3, 3, 2, 0x07));
  EXPECT_TRUE(AllAttr(5, 3, 6, 0x1E));
}

TEST_F(ScreenOutput, ClearScreenBlanksAllOfVideoMemory) {
  Scribble();
  ClearScreen();
  for (int y = 1; y <= VideoRows; ++y) {
    ASSERT_EQ(Text(1, y, 80), std::string(80, ' ')) << "row " << y;
    ASSERT_TRUE(AllAttr(1, y, 80, 0x0F)) << "row " << y;
  }
}

TEST_F(ScreenOutput, SetRectFillsEveryField) {
  ScreenRect rect;
  SetRect(rect, 1, 11, 80, 25);
  EXPECT_EQ(rect.X1, 1);
  EXPECT_EQ(rect.Y1, 11);
  EXPECT_EQ(rect.X2, 80);
  EXPECT_EQ(rect.Y2, 25);
  EXPECT_EQ(rect.Width, 80);
  EXPECT_EQ(rect.Height, 15);
  // CellBytes is width times height times two bytes a cell: 80 * 15 * 2 = 2400.
  EXPECT_EQ(rect.CellBytes, 2400);
}

TEST_F(ScreenOutput, FillRectWritesTheCellValueInsideOnly) {
  ScreenRect rect;
  SetRect(rect, 3, 2, 6, 4);
  // The low byte of the word is the character and the high byte the attribute.
  FillRect(rect, 0x3041);  // 'A' on 30h
  for (int y = 1; y <= 5; ++y)
    for (int x = 1; x <= 8; ++x) {
      bool inside = x >= 3 && x <= 6 && y >= 2 && y <= 4;
      EXPECT_EQ(Video().CharAt(x, y), inside ? 'A' : 0) << x << "," << y;
      EXPECT_EQ(Video().AttrAt(x, y), inside ? 0x30 : 0) << x << "," << y;
    }
}

TEST_F(ScreenOutput, DrawFrameWithSingleBox) {
  Scribble();
  std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  ScreenRect rect;
  SetRect(rect, 10, 13, 70, 16);
  DrawFrame(SingleBox, 0x1F, rect);
  // Looks up the old character in the copy; for example (10, 13) is cell 12 * 80 + 9 = 969, byte
  // 1938.
  auto beforeChar = [&](int x, int y) { return before[static_cast<std::size_t>(((y - 1) * 80 + x - 1) * 2)]; };
  EXPECT_EQ(Video().CharAt(10, 13), 0xDA);
  EXPECT_EQ(Video().CharAt(70, 13), 0xBF);
  EXPECT_EQ(Video().CharAt(10, 16), 0xC0);
  EXPECT_EQ(Video().CharAt(70, 16), 0xD9);
  for (int x = 11; x <= 69; ++x) {
    EXPECT_EQ(Video().CharAt(x, 13), 0xC4) << x;
    EXPECT_EQ(Video().CharAt(x, 16), 0xC4) << x;
  }
  for (int y = 14; y <= 15; ++y) {
    EXPECT_EQ(Video().CharAt(10, y), 0xB3);
    EXPECT_EQ(Video().CharAt(70, y), 0xB3);
    for (int x = 11; x <= 69; ++x) EXPECT_EQ(Video().CharAt(x, y), beforeChar(x, y)) << "inside " << x;
  }
  for (int x = 10; x <= 70; ++x) {
    EXPECT_EQ(Video().AttrAt(x, 13), 0x1F);
    EXPECT_EQ(Video().AttrAt(x, 16), 0x1F);
  }
  EXPECT_EQ(Video().CharAt(9, 13), beforeChar(9, 13));
  EXPECT_EQ(Video().CharAt(71, 16), beforeChar(71, 16));
  EXPECT_EQ(Video().CharAt(10, 12), beforeChar(10, 12));
  EXPECT_EQ(Video().CharAt(10, 17), beforeChar(10, 17));
}

TEST_F(ScreenOutput, DrawFrameCornersWinOnOneRowAndOneColumnRects) {
  ScreenRect row;
  // Top and bottom edges share row 3 here, so the result depends on drawing order.
  SetRect(row, 5, 3, 9, 3);
  DrawFrame(DoubleTopBox, 0x07, row);
  EXPECT_EQ(Text(5, 3, 5), "\xD4\xCD\xCD\xCD\xBE");  // bottom corners are drawn last

  ScreenRect column;
  SetRect(column, 20, 5, 20, 8);
  DrawFrame(DoubleTopBox, 0x07, column);
  EXPECT_EQ(Video().CharAt(20, 5), 0xB8);  // top-right after top-left
  EXPECT_EQ(Video().CharAt(20, 6), 0xB3);
  EXPECT_EQ(Video().CharAt(20, 7), 0xB3);
  EXPECT_EQ(Video().CharAt(20, 8), 0xBE);
}

TEST_F(ScreenOutput, SetCursorMovesTheHardwareCursorShownInTheNextFrame) {
  SetCursor(12, 7);
  // A waiting key makes KeyPressed return true, and that call also hands the console the frame
  // read back below.
  console.PushChar('a');
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(console.Last().CursorX, 12);
  EXPECT_EQ(console.Last().CursorY, 7);
}

// Writes that reach the end of video memory: the part inside is written, the
// rest dropped, and nothing beside the cells changes.
struct EdgeCase {
  const char* why;
  // Kept as a callable so that it runs in the test body, after SetUp has zeroed the memory.
  std::function<void()> write;
  int firstIndex;  // first cell expected written (0-based over the buffer)
  int cells;       // how many cells are expected written from there
  friend void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.why; }
};

// WithParamInterface adds just GetParam; ScreenFixture already brings in the gtest base class.
class EndOfVideoMemory : public ScreenFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EndOfVideoMemory, KeepsInsideTheBuffer) {
  const EdgeCase& c = GetParam();
  // A position unlike the fixture's 1, 1, so a write that moves or overwrites the cursor fields
  // shows up.
  SetCursor(33, 22);
  c.write();
  for (int i = 0; i < VideoColumns * VideoRows; ++i) {
    bool written = i >= c.firstIndex && i < c.firstIndex + c.cells;
    // A nonzero character byte counts as written, so the cases must write nonzero characters.
    ASSERT_EQ(Video().Bytes[i * 2] != 0, written) << c.why << ": cell " << i;
  }
  EXPECT_EQ(Video().CursorX, 33);
  EXPECT_EQ(Video().CursorY, 22);
  EXPECT_TRUE(Video().CursorShown);
}

// Returns the filled rectangle by value, so a case can build it inside a single call expression.
ScreenRect Rect(int x1, int y1, int x2, int y2) {
  ScreenRect r;
  SetRect(r, x1, y1, x2, y2);
  return r;
}

// The expected index is (y - 1) * 80 + x - 1: column 78 of row 50 gives 49 * 80 + 77 = 3997,
// leaving three of the 4000 cells. Column 0 of row 1 gives -1, so 'a' is dropped while 'b' and 'c'
// land in cells 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Toolkit, EndOfVideoMemory,
    ::testing::Values(
        EdgeCase{"text running past the last cell", [] { WriteAt(78, 50, "abcdef", 7); }, 3997, 3},
        EdgeCase{"text starting past the end", [] { WriteAt(1, 51, "abc", 7); }, 0, 0},
        EdgeCase{"text at column 0 loses the cell before the buffer", [] { WriteAt(0, 1, "abc", 7); }, 0, 2},
        EdgeCase{"fill over the last row", [] { FillCells(1, 50, 255, 'x', 7); }, 3920, 80},
        EdgeCase{"attributes over the last row",
                 [] {
                   // SetAttributes writes no characters, so the last six cells are filled first to
                   // give the loop something to find.
                   FillCells(75, 50, 6, 'x', 7);
                   SetAttributes(75, 50, 255, 0x70);
                 },
                 3994, 6},
        EdgeCase{"rectangle reaching below row 50", [] { FillRect(Rect(1, 50, 3, 52), 0x0758); }, 3920, 3},
        EdgeCase{"frame reaching below row 50", [] { DrawFrame(SingleBox, 7, Rect(78, 50, 80, 53)); }, 3997, 3},
        EdgeCase{"row copy reaching past the end",
                 [] {
                   // Ten cells of two bytes each; just five fit from column 76.
                   std::array<std::uint8_t, 20> cells;
                   cells.fill('c');
                   WriteCells(76, 50, 10, cells.data());
                 },
                 3995, 5}));

TEST(CellPrimitives, FillWordsStoresCharacterThenAttribute) {
  std::array<std::uint8_t, 8> cells{};
  // Starts two bytes in, so the zero bytes on both sides reveal a write outside the run. The count
  // is in words, not bytes.
  FillWords(cells.data() + 2, 2, 0x1F41);
  EXPECT_EQ(cells, (std::array<std::uint8_t, 8>{0, 0, 0x41, 0x1F, 0x41, 0x1F, 0, 0}));
  FillWords(cells.data(), 0, 0xFFFF);
  EXPECT_EQ(cells[0], 0);
}

TEST(CellPrimitives, CopyWordsCopiesOverlappingRuns) {
  std::array<std::uint8_t, 10> cells{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The destination overlaps the source two bytes higher up, so a plain front-to-back copy would
  // repeat 1, 2 throughout.
  CopyWords(cells.data(), cells.data() + 2, 4);
  EXPECT_EQ(cells, (std::array<std::uint8_t, 10>{1, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Now the destination lies below the source, the direction where copying back to front would
  // spoil bytes not yet read.
  CopyWords(cells.data() + 4, cells.data(), 3);
  EXPECT_EQ(cells, (std::array<std::uint8_t, 10>{3, 4, 5, 6, 7, 8, 5, 6, 7, 8}));
}

}  // namespace
