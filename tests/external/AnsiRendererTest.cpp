// The ANSI renderer: control characters, the escape sequences it knows,
// colours, cursor moves, clears, line insertion and deletion, wrapping and
// scrolling, sequences split over blocks, and sequences it does not know.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "external/AnsiRenderer.h"
#include "platform/console/Console.h"
#include "platform/console/ScriptedConsole.h"
#include "platform/console/Video.h"
#include "screen/Screen.h"

namespace {

// Feeds byte strings to an AnsiRenderer and compares its cell buffer, cursor and attribute, and
// the emulated video memory, with expected values. Most behaviour sits in a table run by one
// parameterised test, which writes the blocks of a row one after another to the same renderer, so
// parser state has to survive between Write calls. The tests after the table cover what a row
// cannot express: a canvas taller than the screen, drawing without showing, and the renderer's
// flags. They share a fixture that prepares the global video memory and console before a renderer
// is created.
const std::string E = "\x1b";

// Marks row r (1-25) with the letter 'A' + r - 1 in column 1, without
// scrolling.
std::string RowMarks() {
  std::string s;
  // Each letter gets its own cursor move, for example ESC[10;1H and then 'J' for row 10. The last
  // one, 'Y' on row 25, leaves the cursor in column 2 of that row, so nothing wraps and the
  // picture stays in place.
  for (int r = 1; r <= 25; ++r) s += E + "[" + std::to_string(r) + ";1H" + static_cast<char>('A' + r - 1);
  return s;
}

// Every row filled with its own letter, 2000 characters in a row.
std::string FullRows() {
  std::string s;
  // There are no line ends between the rows: they land correctly only if the character after
  // column 80 wraps. 25 x 80 characters reach the last cell of the screen, so one more must
  // scroll.
  for (int r = 1; r <= 25; ++r) s += std::string(80, static_cast<char>('A' + r - 1));
  return s;
}

// One cell to look at after all blocks of a case are written. Coordinates count from 1, as in the
// cursor sequences, not from 0 as in the renderer's own cursor fields.
struct CellCheck {
  int x, y;
  char ch;
  int attr;  // -1: not checked
};

// One row of the table: what is written and the state expected after the last block. Cells that
// are not listed are not compared with an expected value.
struct RenderCase {
  const char* why;
  // Each string is one Write call. A sequence cut between two strings tests that the renderer
  // keeps its unfinished part.
  std::vector<std::string> blocks;
  // May be empty, when a case is only about the cursor and the attribute.
  std::vector<CellCheck> cells;
  // The position where the next character would go, counted from 1. After a character in column 80
  // it is column 1 of the next row.
  int cursorX, cursorY;
  // The attribute in force at the end, which need not be that of a listed cell. Bits 0-2 are the
  // foreground, bit 3 bright, bits 4-6 the background and bit 7 blink. Yellow on blue is 0x1E;
  // reverse drops the bright bit, leaving 6 on 1, and swaps them to 0x61.
  std::uint8_t attribute;
  // GoogleTest finds this by argument-dependent lookup and prints the case's description. Without
  // it the parameter would be shown as a dump of the object's bytes.
  friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.why; }
};

// Used by TEST_P and TEST_F alike. The TEST_F tests have no parameter, so they must not call
// GetParam().
class AnsiRendering : public ::testing::TestWithParam<RenderCase> {
 protected:
  // The pattern steps by 7 per byte and repeats only after 256 bytes, so data moved by a 160-byte
  // row does not match it. Byte 4000, the first one after 25 rows, holds 28003 mod 256 = 0x63.
  void SetUp() override {
    // Rows 26-50 of video memory hold a pattern the renderer must not touch.
    for (int i = 0; i < VideoBytes; ++i) Video().Bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Comes after the pattern and has to leave the bytes behind the first 25 rows alone, because
    // the parameterised test expects to find the pattern there at its end.
    InitVideo();
    SetConsole(&console);
  }
  // The global pointer refers to a member of this fixture. It is cleared here, before the fixture
  // is destroyed, so that it does not outlive the console.
  void TearDown() override { SetConsole(nullptr); }
  ScriptedConsole console;
};

// Checks each case three ways: the listed cells in the renderer's buffer, the cursor in both the
// renderer and the video state, and the video memory as a whole against the buffer.
TEST_P(AnsiRendering, GivesTheExpectedPicture) {
  const RenderCase& c = GetParam();
  // A new renderer for each case, so the colour, the saved position and a half-read sequence of
  // one case cannot reach the next.
  AnsiRenderer renderer;
  // The length parameter has 16 bits, so a block may hold at most 65535 bytes. The longest in the
  // table has 2001.
  for (const std::string& block : c.blocks)
    renderer.Write(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<std::uint16_t>(block.size()));
  for (const CellCheck& cell : c.cells) {
    // A row takes 160 bytes, two per cell: the character and then its attribute. Column 10 of row
    // 5 is at 4 * 160 + 9 * 2 = 658, with its attribute at 659.
    const std::size_t offset = static_cast<std::size_t>((cell.y - 1) * 160 + (cell.x - 1) * 2);
    // The cast matters for characters above 7Fh: where char is signed, '\xdb' is negative and
    // would never equal the stored byte 219.
    EXPECT_EQ(renderer.ScreenCells()[offset], static_cast<std::uint8_t>(cell.ch))
        << "char at " << cell.x << "," << cell.y;
    if (cell.attr >= 0) {
      EXPECT_EQ(renderer.ScreenCells()[offset + 1], cell.attr) << "attribute at " << cell.x << "," << cell.y;
    }
  }
  EXPECT_EQ(Video().CursorX, c.cursorX);
  EXPECT_EQ(Video().CursorY, c.cursorY);
  // The renderer counts columns and rows from 0 and the video state from 1. Both must name the
  // same cell.
  EXPECT_EQ(renderer.CursorColumn + 1, c.cursorX);
  EXPECT_EQ(renderer.CursorRow + 1, c.cursorY);
  EXPECT_EQ(renderer.Attribute, c.attribute);
  // The screen shows the buffer, and nothing past the 25 rows was written.
  EXPECT_EQ(std::memcmp(Video().Bytes, renderer.ScreenCells(), AnsiRenderer::BufferBytes), 0);
  // ASSERT rather than EXPECT, so that one stray write ends the loop at the first changed byte
  // instead of reporting every byte after it.
  for (int i = AnsiRenderer::BufferBytes; i < VideoBytes; ++i)
    ASSERT_EQ(Video().Bytes[i], static_cast<std::uint8_t>(i * 7 + 3)) << "video byte " << i;
}

// clang-format off
const RenderCase Cases[] = {
    // Text and control characters.
    {"text starts top left in light grey", {"AB"}, {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {3, 1, ' ', 0x07}}, 3, 1, 0x07},
    {"a bare LF starts the next row at column 1", {"AB\nC"}, {{1, 2, 'C', 0x07}, {3, 2, ' ', 0x07}}, 2, 2, 0x07},
    {"LF after a move keeps no column either", {E + "[3;10HX\nY"}, {{10, 3, 'X', 0x07}, {1, 4, 'Y', 0x07}}, 2, 4, 0x07},
    {"CR LF starts the next row", {"AB\r\nC"}, {{1, 2, 'C', 0x07}}, 2, 2, 0x07},
    {"BS does not move", {"AB\bC"}, {{2, 1, 'B', 0x07}, {3, 1, 'C', 0x07}}, 4, 1, 0x07},
    {"DC4 moves one cell back", {"AB\x14" "C"}, {{1, 1, 'A', 0x07}, {2, 1, 'C', 0x07}}, 3, 1, 0x07},
    {"DC4 on the first cell of a row goes to the last cell above", {E + "[2;1H\x14X"}, {{80, 1, 'X', 0x07}}, 1, 2, 0x07},
    {"DC4 on the first cell of the buffer stays there", {"\x14X"}, {{1, 1, 'X', 0x07}}, 2, 1, 0x07},
    {"BEL and TAB do nothing", {"A\a\tB"}, {{2, 1, 'B', 0x07}, {3, 1, ' ', 0x07}}, 3, 1, 0x07},
    {"Ctrl-Z ends the picture", {"A\x1a" "B", "C"}, {{1, 1, 'A', 0x07}, {2, 1, ' ', 0x07}}, 2, 1, 0x07},
    {"a SAUCE record after Ctrl-Z with FF and CR bytes changes nothing",
     {"ART\x1aSAUCE00\x0c\r\nIBM VGA" + E + "[2J"}, {{1, 1, 'A', 0x07}, {3, 1, 'T', 0x07}, {4, 1, ' ', 0x07}}, 4, 1, 0x07},
    {"FF at the start of a row gives a blank screen and homes", {"AB\r\fC"}, {{1, 1, 'C', 0x07}, {2, 1, ' ', 0x07}}, 2, 1, 0x07},
    {"FF inside a row is a glyph", {"AB\fC"}, {{3, 1, '\x0c', 0x07}, {4, 1, 'C', 0x07}}, 5, 1, 0x07},
    {"FF after a colour code at the start of a row is a glyph", {"AB\r\n" + E + "[31m\fC"},
     {{1, 1, 'A', 0x07}, {1, 2, '\x0c', 0x04}, {2, 2, 'C', 0x04}}, 3, 2, 0x04},
    {"FF after a bare LF starts a screen", {"AB\n\fC"}, {{1, 1, 'C', 0x07}, {1, 2, ' ', 0x07}}, 2, 1, 0x07},
    {"other control codes are drawn as characters", {std::string("\x01\x00\x1f", 3)},
     {{1, 1, '\x01', 0x07}, {2, 1, '\0', 0x07}, {3, 1, '\x1f', 0x07}}, 4, 1, 0x07},
    {"bytes above 7Fh are drawn", {"\xdb\xb0"}, {{1, 1, '\xdb', 0x07}, {2, 1, '\xb0', 0x07}}, 3, 1, 0x07},

    // Graphic rendition.
    {"bold, yellow on blue", {E + "[1;33;44mX"}, {{1, 1, 'X', 0x1E}}, 2, 1, 0x1E},
    {"reset to light grey", {E + "[1;33;44m" + E + "[0mX"}, {{1, 1, 'X', 0x07}}, 2, 1, 0x07},
    {"reverse swaps the colours and clears bright", {E + "[1;33;44m" + E + "[7mX"}, {{1, 1, 'X', 0x61}}, 2, 1, 0x61},
    {"reverse keeps blink", {E + "[5;31;42m" + E + "[7m"}, {}, 1, 1, 0xC2},
    {"blink sets bit 7", {E + "[5mX"}, {{1, 1, 'X', 0x87}}, 2, 1, 0x87},
    {"concealed is black on black", {E + "[8mX"}, {{1, 1, 'X', 0x00}}, 2, 1, 0x00},
    {"foreground keeps bright and the background", {E + "[1;44m" + E + "[32m"}, {}, 1, 1, 0x1A},
    {"background keeps blink and the foreground", {E + "[5;1;36m" + E + "[41m"}, {}, 1, 1, 0xCB},
    {"every ANSI colour in PC order",
     {E + "[30mA" + E + "[31mB" + E + "[32mC" + E + "[33mD" + E + "[34mE" + E + "[35mF" + E + "[36mG" + E + "[37mH"},
     {{1, 1, 'A', 0x00}, {2, 1, 'B', 0x04}, {3, 1, 'C', 0x02}, {4, 1, 'D', 0x06},
      {5, 1, 'E', 0x01}, {6, 1, 'F', 0x05}, {7, 1, 'G', 0x03}, {8, 1, 'H', 0x07}}, 9, 1, 0x07},
    {"an empty list leaves the attribute", {E + "[31m" + E + "[mX"}, {{1, 1, 'X', 0x04}}, 2, 1, 0x04},
    {"an empty parameter in a list reads as 1", {E + "[;31m"}, {}, 1, 1, 0x0C},
    {"3, 4 and unknown values change nothing", {E + "[3;4;22;99m"}, {}, 1, 1, 0x07},
    {"values wrap at 256", {E + "[300m"}, {}, 1, 1, 0x17},
    {"90-97 are the bright foregrounds", {E + "[44;90mA" + E + "[91mB" + E + "[97mC"},
     {{1, 1, 'A', 0x18}, {2, 1, 'B', 0x1C}, {3, 1, 'C', 0x1F}}, 4, 1, 0x1F},
    {"100-107 are the bright backgrounds, in bit 7", {E + "[33;100mA" + E + "[106mB"},
     {{1, 1, 'A', 0x86}, {2, 1, 'B', 0xB6}}, 3, 1, 0xB6},
    {"22 ends bright, 25 blink, 39 and 49 are the default colours", {E + "[1;5;33;44m" + E + "[22;25mA" + E + "[39;49mB"},
     {{1, 1, 'A', 0x16}, {2, 1, 'B', 0x07}}, 3, 1, 0x07},
    {"256 colours: the first sixteen are the ANSI ones", {E + "[38;5;9mA" + E + "[48;5;4mB"},
     {{1, 1, 'A', 0x0C}, {2, 1, 'B', 0x1C}}, 3, 1, 0x1C},
    {"256 colours: the cube and the greys to the nearest, never blink", {E + "[38;5;196mA" + E + "[38;5;255mB"},
     {{1, 1, 'A', 0x04}, {2, 1, 'B', 0x0F}}, 3, 1, 0x0F},
    {"24-bit colour to the nearest", {E + "[38;2;255;255;85mA" + E + "[48;2;0;0;170mB"},
     {{1, 1, 'A', 0x0E}, {2, 1, 'B', 0x1E}}, 3, 1, 0x1E},

    // Positioning.
    {"row and column", {E + "[5;10HX"}, {{10, 5, 'X', 0x07}}, 11, 5, 0x07},
    {"f positions as H does", {E + "[5;10fX"}, {{10, 5, 'X', 0x07}}, 11, 5, 0x07},
    {"no parameters mean home", {"AB" + E + "[HX"}, {{1, 1, 'X', 0x07}, {2, 1, 'B', 0x07}}, 2, 1, 0x07},
    {"a row alone means column 1", {E + "[5HX"}, {{1, 5, 'X', 0x07}}, 2, 5, 0x07},
    {"an empty row reads as 1", {E + "[;5HX"}, {{5, 1, 'X', 0x07}}, 6, 1, 0x07},
    {"row and column 0 mean the first", {"AB" + E + "[0;0HX"}, {{1, 1, 'X', 0x07}}, 2, 1, 0x07},
    {"row 0 stays on the first row, in the column asked for", {E + "[0;5HX"}, {{5, 1, 'X', 0x07}}, 6, 1, 0x07},
    {"column 0 of row 1 stops on the first cell", {"AB" + E + "[1;0HX"}, {{1, 1, 'X', 0x07}, {2, 1, 'B', 0x07}}, 2, 1, 0x07},
    {"column 0 of a lower row is the last cell of the row above", {E + "[5;0HX"},
     {{80, 4, 'X', 0x07}, {1, 5, ' ', 0x07}}, 1, 5, 0x07},
    {"up, down, right, left", {E + "[10;10H" + E + "[2AU" + E + "[3BD" + E + "[4CR" + E + "[4DL"},
     {{10, 8, 'U', 0x07}, {11, 11, 'D', 0x07}, {16, 11, 'R', 0x07}, {13, 11, 'L', 0x07}}, 14, 11, 0x07},
    {"a move without a count moves one", {E + "[10;10H" + E + "[AX"}, {{10, 9, 'X', 0x07}}, 11, 9, 0x07},
    {"a count of 256 wraps to 0", {"A" + E + "[256CB"}, {{2, 1, 'B', 0x07}}, 3, 1, 0x07},
    {"a left move stops at column 1 of its row", {E + "[2;2H" + E + "[3DX"}, {{1, 2, 'X', 0x07}}, 2, 2, 0x07},
    {"ESC[255D from column 50 lands on column 1 of the same row", {E + "[3;50HAB" + E + "[255DX"},
     {{1, 3, 'X', 0x07}, {50, 3, 'A', 0x07}, {80, 2, ' ', 0x07}}, 2, 3, 0x07},
    {"a right move stops at column 80 of its row", {E + "[1;79H" + E + "[3CX"},
     {{80, 1, 'X', 0x07}, {1, 2, ' ', 0x07}}, 1, 2, 0x07},
    {"up on the first row stays on it, in its column", {"AB" + E + "[5AX"},
     {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}, {3, 1, 'X', 0x07}}, 4, 1, 0x07},
    {"up past the first row stops on it", {E + "[3;7H" + E + "[9AX"}, {{7, 1, 'X', 0x07}}, 8, 1, 0x07},
    {"left past the first cell stops on it", {"AB" + E + "[10DX"}, {{1, 1, 'X', 0x07}, {2, 1, 'B', 0x07}}, 2, 1, 0x07},
    {"save and restore", {E + "[3;4H" + E + "[s" + E + "[20;20HA" + E + "[uB"}, {{20, 20, 'A', 0x07}, {4, 3, 'B', 0x07}}, 5, 3, 0x07},
    {"status request does nothing", {"A" + E + "[6nB"}, {{2, 1, 'B', 0x07}}, 3, 1, 0x07},

    // Clearing.
    {"2J clears in the current attribute, homes, and keeps the saved position",
     {"AB" + E + "[3;3H" + E + "[s" + E + "[44m" + E + "[2J"},
     {{1, 1, ' ', 0x17}, {3, 3, ' ', 0x17}, {80, 25, ' ', 0x17}}, 1, 1, 0x17},
    {"J without a parameter clears too", {"AB" + E + "[3;3H" + E + "[s" + E + "[J" + E + "[uX"},
     {{1, 1, ' ', 0x07}, {3, 3, 'X', 0x07}}, 4, 3, 0x07},
    {"K clears to the end of the row only", {"ABCDE\r\nZ" + E + "[1;3H" + E + "[44m" + E + "[K"},
     {{2, 1, 'B', 0x07}, {3, 1, ' ', 0x17}, {80, 1, ' ', 0x17}, {1, 2, 'Z', 0x07}}, 3, 1, 0x17},

    // Lines.
    {"3L on row 10 pushes rows 10-22 down to 13-25", {RowMarks() + E + "[10;1H" + E + "[44m" + E + "[3L"},
     {{1, 9, 'I', 0x07}, {1, 10, ' ', 0x17}, {1, 12, ' ', 0x17}, {1, 13, 'J', 0x07}, {1, 25, 'V', 0x07}}, 1, 10, 0x17},
    {"0L inserts nothing", {RowMarks() + E + "[10;1H" + E + "[0L"}, {{1, 10, 'J', 0x07}}, 1, 10, 0x07},
    {"many insertions blank the rest", {RowMarks() + E + "[24;1H" + E + "[200L"},
     {{1, 23, 'W', 0x07}, {1, 24, ' ', 0x07}, {1, 25, ' ', 0x07}}, 1, 24, 0x07},
    {"2M on row 10 pulls rows 12-25 up", {RowMarks() + E + "[10;1H" + E + "[2M"},
     {{1, 9, 'I', 0x07}, {1, 10, 'L', 0x07}, {1, 23, 'Y', 0x07}, {1, 24, ' ', 0x07}, {1, 25, ' ', 0x07}}, 1, 10, 0x07},

    // Wrapping and scrolling.
    {"a character past column 80 wraps to the next row", {std::string(80, 'a') + "b"}, {{80, 1, 'a', 0x07}, {1, 2, 'b', 0x07}}, 2, 2, 0x07},
    {"one character more than the buffer scrolls once", {FullRows() + "Z"},
     {{1, 1, 'B', 0x07}, {80, 24, 'Y', 0x07}, {1, 25, 'Z', 0x07}, {2, 25, ' ', 0x07}}, 2, 25, 0x07},
    {"LF on the last row scrolls and starts column 1", {RowMarks() + E + "[25;10HX\nY"},
     {{1, 1, 'B', 0x07}, {10, 24, 'X', 0x07}, {1, 24, 'Y', 0x07}, {1, 25, 'Y', 0x07}, {11, 25, ' ', 0x07}}, 2, 25, 0x07},
    {"a move down stops on the last row", {RowMarks() + E + "[1;5H" + E + "[30BW"},
     {{1, 1, 'A', 0x07}, {1, 25, 'Y', 0x07}, {5, 25, 'W', 0x07}}, 6, 25, 0x07},
    {"a row past the bottom scrolls once", {RowMarks() + E + "[255;3HW"}, {{1, 1, 'B', 0x07}, {3, 25, 'W', 0x07}}, 4, 25, 0x07},

    // Sequences.
    {"a sequence split over two blocks", {E + "[1", ";31mX"}, {{1, 1, 'X', 0x0C}}, 2, 1, 0x0C},
    {"a lone ESC split from its sequence", {"A" + E, "[5;5HX"}, {{5, 5, 'X', 0x07}}, 6, 5, 0x07},
    {"CR and LF inside a sequence are collected, not executed", {"A" + E + "[\r\nCX"}, {{3, 1, 'X', 0x07}}, 4, 1, 0x07},
    {"an ESC inside a sequence starts a new one", {E + "[1" + E + "[31mX"}, {{1, 1, 'X', 0x04}}, 2, 1, 0x04},
    {"an unknown sequence ends at its final byte and is skipped whole", {"AB" + E + "[?7hAZ"},
     {{1, 1, 'A', 0x07}, {3, 1, 'A', 0x07}, {4, 1, 'Z', 0x07}}, 5, 1, 0x07},
    {"ESC[?33l followed by text shows the text", {E + "[?33lHello"}, {{1, 1, 'H', 0x07}, {5, 1, 'o', 0x07}}, 6, 1, 0x07},
    {"a sequence without a final byte is dropped at 20 characters and the rest is text",
     {E + "[" + std::string(18, ';') + "yz"}, {{1, 1, 'y', 0x07}, {2, 1, 'z', 0x07}, {3, 1, ' ', 0x07}}, 3, 1, 0x07},
    {"the byte after ESC is not checked", {"AB" + E + "HX"}, {{1, 1, 'X', 0x07}}, 2, 1, 0x07},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiRendering, ::testing::ValuesIn(Cases));

// An ESC as the last byte of a block may be the start of a sequence that continues in the next
// one. It has to be held back, neither drawn as a character nor dropped.
TEST_F(AnsiRendering, ALoneEscapeAtTheEndStaysOpenAndDrawsNothing) {
  AnsiRenderer renderer;
  const std::string block = "AB" + E;
  renderer.Write(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<std::uint16_t>(block.size()));
  // The pending text includes the ESC itself. The table's case of a lone ESC shows the next block
  // completing it.
  EXPECT_EQ(renderer.PendingEscape.View(), E);
  EXPECT_EQ(Video().CharAt(3, 1), ' ');
  // Only 'A' and 'B' moved the cursor; the held ESC takes no cell.
  EXPECT_EQ(Video().CursorX, 3);
}

TEST_F(AnsiRendering, CreatingShowsNothing) {
  // A copy of the whole video memory, taken before the renderer exists, so that a write by the
  // constructor would show as a difference.
  std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  AnsiRenderer renderer;
  EXPECT_EQ(std::vector<std::uint8_t>(Video().Bytes, Video().Bytes + VideoBytes), before);
  // The canvas is ready before anything is written: one screen of blanks in light grey, character
  // byte first and attribute byte second.
  EXPECT_EQ(renderer.Cells[0], ' ');
  EXPECT_EQ(renderer.Cells[1], 0x07);
  EXPECT_EQ(renderer.CanvasRows(), AnsiRenderer::Rows);
}

// Drawing fills the canvas only; the screen shows it when asked (Write, or
// Show after Draw), so the viewer chooses how often it is seen.
TEST_F(AnsiRendering, DrawLeavesTheScreenToShow) {
  // Taken before both the constructor and Draw, so the comparison below covers the two of them.
  std::vector<std::uint8_t> before(Video().Bytes, Video().Bytes + VideoBytes);
  AnsiRenderer renderer;
  std::string art;
  // The sixtieth line also ends with CR LF, which moves the cursor to row 61. That empty row
  // belongs to the canvas, hence 61 rows below and not 60.
  for (int r = 1; r <= 60; ++r) art += "row " + std::to_string(r) + "\r\n";
  // Draw is given the size without the 16-bit cast that the Write calls need.
  renderer.Draw(reinterpret_cast<const std::uint8_t*>(art.data()), art.size());
  // Holds although the drawing scrolled well past the first 25 rows: scrolling takes place in the
  // canvas, not in video memory.
  EXPECT_EQ(std::vector<std::uint8_t>(Video().Bytes, Video().Bytes + VideoBytes), before);
  EXPECT_EQ(renderer.CanvasRows(), 61);
  // Shows the last 25 of the 61 rows, 37 to 61. The empty row 61 is at the bottom with the cursor
  // on it, so "row 60" is on screen row 24 and its '6' in column 5.
  renderer.Show();
  EXPECT_EQ(Video().CharAt(5, 24), '6');
  EXPECT_EQ(Video().CursorY, 25);
}

// Art taller than the screen: the rows that scrolled off stay in the canvas,
// and the canvas shows from any row.
TEST_F(AnsiRendering, ATallPictureKeepsEveryRowInTheCanvas) {
  AnsiRenderer renderer;
  std::string art;
  // No line end after the last row, so the cursor stays on row 60 and the canvas has exactly 60
  // rows.
  for (int r = 1; r <= 60; ++r) art += "row " + std::to_string(r) + (r < 60 ? "\r\n" : "");
  renderer.Write(reinterpret_cast<const std::uint8_t*>(art.data()), static_cast<std::uint16_t>(art.size()));
  ASSERT_EQ(renderer.CanvasRows(), 60);
  // Top is the canvas row, counted from 0, at the top of the screen being drawn: 60 - 25 = 35,
  // which is the line "row 36".
  EXPECT_EQ(renderer.Top, 35);
  EXPECT_EQ(Video().CharAt(5, 25), '6') << "while drawing, the screen shows the last 25 rows";
  renderer.ShowCanvas(0);
  // Columns 1 and 5 of "row 1".
  EXPECT_EQ(std::string({static_cast<char>(Video().CharAt(1, 1)), static_cast<char>(Video().CharAt(5, 1))}), "r1");
  // The largest start row that still fills the screen, 35 here. It brings back the view that was
  // on the screen after drawing.
  renderer.ShowCanvas(renderer.CanvasRows() - AnsiRenderer::Rows);
  EXPECT_EQ(Video().CharAt(5, 25), '6');
  // The second digit tells "row 60" from "row 6", which has a blank in column 6.
  EXPECT_EQ(Video().CharAt(6, 25), '0');
  // A start this low is allowed. Canvas rows 51 to 60 fill screen rows 1 to 10, and from row 11
  // there is nothing left to show.
  renderer.ShowCanvas(50);
  EXPECT_EQ(Video().CharAt(1, 11), ' ') << "below the canvas the screen is blank";
}

// Two limits on the canvas: a clear sequence drops what was drawn before, and endless scrolling
// cannot make it grow without end.
TEST_F(AnsiRendering, AClearStartsANewPictureAndTheCanvasStaysBounded) {
  AnsiRenderer renderer;
  // 3200 characters without line ends, 40 rows' worth by wrapping alone. The test asks only for
  // more rows than one screen, not for an exact count.
  const std::string rows(80 * 40, 'x');
  renderer.Write(reinterpret_cast<const std::uint8_t*>(rows.data()), static_cast<std::uint16_t>(rows.size()));
  EXPECT_GT(renderer.CanvasRows(), AnsiRenderer::Rows);
  // ESC[2J goes back to a single screen with Top at 0. A form feed differs: it keeps the earlier
  // screen above the new one.
  const std::string clear = E + "[2JA";
  renderer.Write(reinterpret_cast<const std::uint8_t*>(clear.data()), static_cast<std::uint16_t>(clear.size()));
  EXPECT_EQ(renderer.CanvasRows(), AnsiRenderer::Rows);
  EXPECT_EQ(renderer.Top, 0);
  // Forty blocks of 1000 line feeds call for some 40,000 further rows.
  const std::string lf(1000, '\n');
  for (int i = 0; i < 40; ++i)
    renderer.Write(reinterpret_cast<const std::uint8_t*>(lf.data()), static_cast<std::uint16_t>(lf.size()));
  EXPECT_LE(renderer.CanvasRows(), AnsiRenderer::MaxCanvasRows);
  // The screen being drawn is the last 25 rows of the canvas, and this must still hold after all
  // that scrolling.
  EXPECT_EQ(renderer.CanvasRows() - renderer.Top, AnsiRenderer::Rows);
}

// Art whose SAUCE record calls it character art: the control bytes the DOS
// console driver acts on are the glyphs of their codes, FF included wherever
// it stands; CR, LF, ESC and Ctrl-Z keep their meaning.
TEST_F(AnsiRendering, ForCharacterArtControlBytesAreGlyphs) {
  struct Case {
    const char* why;
    // In the first case the B is a literal of its own, because a hex escape takes every hex digit
    // behind it: "\x14B" would be read as one character.
    std::string bytes;
    std::string row1;  // the characters of row 1 from column 1
    // Where the cursor stands after all bytes. The six glyphs of the first case leave it in column
    // 7.
    int cursorX, cursorY;
  } cases[] = {
      {"BEL, BS, TAB and DC4", std::string("A\a\b\t\x14") + "B", std::string("A\a\b\t\x14") + "B", 7, 1},
      {"FF inside a row", "A\fB", "A\fB", 4, 1},
      {"FF at the start of a row", "\fB\r\n", "\fB", 1, 2},
      {"CR and LF still end a row", "AB\r\nC", "AB", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AnsiRenderer renderer;
    // Set before the first byte is written. Without it BEL and TAB draw nothing and DC4 moves
    // back, as the table's cases show.
    renderer.ControlGlyphs = true;
    renderer.Write(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), static_cast<std::uint16_t>(c.bytes.size()));
    for (std::size_t i = 0; i < c.row1.size(); ++i)
      EXPECT_EQ(Video().CharAt(static_cast<int>(i) + 1, 1), static_cast<std::uint8_t>(c.row1[i])) << "column " << i + 1;
    // The cell after the expected text is still blank, so no byte drew more than its one glyph and
    // CR and LF drew none.
    EXPECT_EQ(Video().CharAt(static_cast<int>(c.row1.size()) + 1, 1), ' ');
    EXPECT_EQ(Video().CursorX, c.cursorX);
    EXPECT_EQ(Video().CursorY, c.cursorY);
    EXPECT_EQ(renderer.CanvasRows(), AnsiRenderer::Rows);
  }
}

// FF after a line end: the screen so far stays in the canvas, above a new
// blank screen; on a screen with nothing drawn yet (the file's start, a
// second FF) it only blanks that screen.
TEST_F(AnsiRendering, FormFeedKeepsTheEarlierScreenAboveTheNewOne) {
  AnsiRenderer renderer;
  // The first FF meets an empty screen and only blanks it. The one after "page 1" stands at the
  // start of a row and opens a second screen in the current 0x17. The next finds that screen still
  // empty and adds no third one. ESC[0m comes after both, so only the text of page 2 is 0x07.
  const std::string pages = "\f" + E + "[44mpage 1\r\n\f\f" + E + "[0mpage 2\r\n";
  renderer.Write(reinterpret_cast<const std::uint8_t*>(pages.data()), static_cast<std::uint16_t>(pages.size()));
  // Two screens, 50 rows. The checks below count on this layout, so a wrong number of rows ends
  // the test.
  ASSERT_EQ(renderer.CanvasRows(), 2 * AnsiRenderer::Rows) << "the first FF found nothing to keep";
  EXPECT_EQ(renderer.Top, AnsiRenderer::Rows);
  EXPECT_EQ(Video().CharAt(6, 1), '2');
  EXPECT_EQ(Video().AttrAt(1, 1), 0x07);
  EXPECT_EQ(Video().AttrAt(80, 25), 0x17) << "the new screen is blank in the attribute of the FF";
  // Canvas row 0 is the top of the first page, still there with its text and its blue background.
  renderer.ShowCanvas(0);
  EXPECT_EQ(Video().CharAt(6, 1), '1');
  EXPECT_EQ(Video().AttrAt(1, 1), 0x17);
}

// A picture that asks for bright backgrounds says so, for the viewer to show
// bit 7 as a bright background instead of blink.
TEST_F(AnsiRendering, BrightBackgroundsAreReported) {
  // None of these asks for a bright background: plain red, red with blink, and entry 4 of the 256
  // colours, which is dark blue. ESC[5;41m gives attribute 0xC7, the same byte as ESC[101m below,
  // so only the flag can tell the two apart.
  for (const std::string& art : {E + "[41mA", E + "[5;41mA", E + "[48;5;4mA"}) {
    // A new renderer for each string, so a flag set by one cannot be seen in the next.
    AnsiRenderer renderer;
    renderer.Write(reinterpret_cast<const std::uint8_t*>(art.data()), static_cast<std::uint16_t>(art.size()));
    // The message leaves out the leading ESC, so a failure does not send a live colour sequence to
    // the terminal.
    EXPECT_FALSE(renderer.BrightBackgrounds) << art.substr(1);
  }
  // Three ways to a bright background: the direct code, entry 9 of the 256 colours, and a 24-bit
  // colour whose nearest match is bright red.
  for (const std::string& art : {E + "[101mA", E + "[48;5;9mA", E + "[48;2;255;85;85mA"}) {
    AnsiRenderer renderer;
    renderer.Write(reinterpret_cast<const std::uint8_t*>(art.data()), static_cast<std::uint16_t>(art.size()));
    EXPECT_TRUE(renderer.BrightBackgrounds) << art.substr(1);
  }
}

}  // namespace
