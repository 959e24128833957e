/*
 * Checks that the escape sequences AnsiWriter sends for 80x25 text screens make a terminal show
 * exactly those cells, and that small changes stay cheap. The tests build frames of character and
 * attribute bytes, pass them to Render, and either search the output for codes or feed it to a
 * TermInterpreter, whose cells are compared with the frame. A writer remembers the frame it sent
 * last, so the order of Render calls matters: later calls send only differences, until Invalidate
 * or a change of mode forces a repaint. The last tests walk through a long list on terminals of
 * several shapes to check scrolling by line operations.
 */
#include "platform/console/AnsiWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/console/TermInterpreter.h"

namespace {

// A screen image as Render takes it: 2000 cells, row by row, each a character byte followed by its
// attribute byte. Columns and rows count from 1, as in cursor addresses.
struct Frame {
  std::uint8_t Cells[80 * 25 * 2];
  int CursorX = 1, CursorY = 1;
  bool CursorShown = false;

  explicit Frame(std::uint8_t attr = 0x07) { Fill(1, 1, 80 * 25, ' ', attr); }
  // Runs in cell order, so a count that passes column 80 goes on in the next row, and one that
  // passes the last cell is cut off. Fill(30, 18, 51, ...) ends exactly at column 80, since 30 +
  // 51 - 1 = 80.
  void Fill(int x, int y, int count, std::uint8_t ch, std::uint8_t attr) {
    for (int i = (y - 1) * 80 + (x - 1); count > 0 && i < 80 * 25; ++i, --count) {
      Cells[i * 2] = ch;
      Cells[i * 2 + 1] = attr;
    }
  }
  void Text(int x, int y, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      Fill(x + static_cast<int>(i), y, 1, static_cast<std::uint8_t>(text[i]), attr);
  }
  // Changes the attributes and keeps the characters, which is how the highlight bar is laid over
  // finished text. The run has to stay inside the screen.
  void Attr(int x, int y, int count, std::uint8_t attr) {
    for (int i = (y - 1) * 80 + (x - 1); count > 0; ++i, --count) Cells[i * 2 + 1] = attr;
  }
};

// Both halves of the byte differ between the two, so moving the highlight changes foreground and
// background of every cell in the row.
constexpr std::uint8_t ListColor = 0x1E, BarColor = 0x30;

// The size, date and wording are the same for every n, so neighbouring rows differ only in their
// digits. For two-digit numbers the line is 71 characters long, which leaves nine blanks at the
// end of the row.
std::string ListLine(int n) {
  std::string line = " file" + std::to_string(n) + ".zip";
  line.resize(14, ' ');
  line += "  123456 01-Jan-24 12:00  A description of file number " + std::to_string(n);
  return line;
}

// A screen like the program's: header, a framed info panel, key bar, and
// the list panel with its highlight bar.
Frame Layout(int barRow) {
  // Everything the calls below leave alone stays a blank in 0x07, such as the gap between a key's
  // digit and its label.
  Frame f(0x07);
  f.Fill(1, 1, 80, ' ', 0x1F);
  f.Text(2, 1, "zirk  C:\\FILES\\NEW\\", 0x1F);
  f.Fill(1, 2, 80, 0xCD, 0x17);
  f.Fill(1, 2, 1, 0xC9, 0x17);
  f.Fill(80, 2, 1, 0xBB, 0x17);
  for (int y = 3; y <= 8; ++y) {
    f.Fill(1, y, 80, ' ', 0x17);
    f.Fill(1, y, 1, 0xBA, 0x17);
    f.Fill(80, y, 1, 0xBA, 0x17);
  }
  // 0x10 is a control code when sent raw but a graphic character on this screen, so each frame
  // made here also needs it translated.
  f.Text(3, 4, "Area: New uploads \x10 42 files", 0x1B);
  f.Fill(1, 9, 80, 0xCD, 0x17);
  for (int k = 0; k < 10; ++k) {
    f.Text(1 + k * 8, 10, std::to_string(k + 1), 0x07);
    f.Text(3 + k * 8, 10, "Desc  ", 0x30);
  }
  for (int y = 11; y <= 25; ++y) {
    f.Fill(1, y, 80, ' ', ListColor);
    f.Text(1, y, ListLine(y), ListColor);
  }
  // Comes last because filling the list rows sets their attributes. Only the attributes of barRow
  // change, so Layout(12) and Layout(13) differ in rows 12 and 13 alone, and there only in colour.
  f.Attr(1, barRow, 80, BarColor);
  return f;
}

// A list line whose name, size and description all differ from its
// neighbours', as in an area of real uploads.
std::string VariedLine(int n) {
  static const char* const Words[] = {"Utilities", "for",    "the", "sysop:", "packer", "viewer", "door",
                                      "game",      "ANSI",   "art", "pack",   "with",   "source", "and",
                                      "docs",      "update", "BBS", "mail",   "tosser", "v2.1"};
  // The multipliers make neighbours take different words. Entry 1 takes Words[7], cut to four
  // letters, giving "game1.zip"; entry 40 takes Words[0], cut to seven, giving "Utiliti40.zip".
  // That name has 13 characters, so the next line gives it a single blank and not a padded column.
  std::string name = std::string(Words[(n * 7) % 20]).substr(0, 3 + n % 6) + std::to_string(n) + ".zip";
  std::string line = " " + name + std::string(name.size() < 13 ? 13 - name.size() : 1, ' ');
  line += std::to_string(1000 + (n * 7919) % 900000) + " 0" + std::to_string(1 + n % 9) + "-Mar-24  ";
  // Steps of 11 through 20 words do not repeat a word within the at most seven taken here. Entry 0
  // reads "Utilities with the".
  for (int w = 0; w < 3 + n % 5; ++w) line += std::string(Words[(n * 3 + w * 11) % 20]) + " ";
  // Text would carry a longer line on into the next row, over that row's first cells.
  return line.substr(0, 80);
}

// The same screen over a list of 60 entries: rows 11-25 show entries from
// top on, the highlight on entry current.
Frame ListScreen(int top, int current) {
  Frame f = Layout(12);
  for (int y = 11; y <= 25; ++y) {
    // Row 11 shows entry top and row 25 entry top + 14. Rows past entry 59 would stay blank.
    const int entry = top + y - 11;
    f.Fill(1, y, 80, ' ', entry == current ? BarColor : ListColor);
    if (entry < 60) f.Text(1, y, VariedLine(entry), entry == current ? BarColor : ListColor);
  }
  return f;
}

// Before and After are functions, so each use builds fresh frames and no test can see another's
// changes.
struct PairCase {
  const char* Why;
  std::function<Frame()> Before, After;
};

// SmallChangesSendFewBytes picks pairs by position (1, 3 and 5), so new pairs belong after those,
// or its indices have to change too.
const std::vector<PairCase>& Pairs() {
  static const std::vector<PairCase> pairs = {
      {"full first paint over a blank frame", [] { return Frame(0x07); }, [] { return Layout(12); }},
      {"one cell changed", [] { return Layout(12); },
       [] {
         Frame f = Layout(12);
         f.Text(40, 5, "X", 0x1B);
         return f;
       }},
      {"a row changed", [] { return Layout(12); },
       [] {
         // The old line is blanked first, since the new text is shorter and would otherwise leave
         // the end of the old description standing.
         Frame f = Layout(12);
         f.Fill(1, 15, 80, ' ', ListColor);
         f.Text(1, 15, " other.txt        17 02-Feb-24 09:30", ListColor);
         return f;
       }},
      {"highlight moves down one row", [] { return Layout(12); }, [] { return Layout(13); }},
      {"highlight moves up one row", [] { return Layout(13); }, [] { return Layout(12); }},
      {"colour-only change", [] { return Layout(12); },
       [] {
         Frame f = Layout(12);
         f.Attr(3, 4, 20, 0x1C);
         return f;
       }},
      {"blink on", [] { return Layout(12); },
       [] {
         // 0x9E is the blink bit 0x80 with background 1 and foreground 14: the background stays
         // that of the panel while blink and foreground change.
         Frame f = Layout(12);
         f.Attr(3, 4, 10, 0x9E);
         return f;
       }},
      {"blink off",
       [] {
         Frame f = Layout(12);
         f.Attr(1, 20, 40, 0xCF);
         return f;
       },
       [] { return Layout(12); }},
      {"bright and dim of the same colour",
       [] {
         // The words differ from the second frame only in bit 3 of the attribute. With eight
         // colours that bit is sent as bold, so bold has to go off for "bright" and on for "dim"
         // within the same frame.
         Frame f(0x07);
         f.Text(1, 1, "bright", 0x0F);
         f.Text(10, 1, "dim", 0x07);
         f.Text(1, 2, "yellow", 0x0E);
         f.Text(10, 2, "brown", 0x06);
         return f;
       },
       [] {
         Frame f(0x07);
         f.Text(1, 1, "bright", 0x07);
         f.Text(10, 1, "dim", 0x0F);
         f.Text(1, 2, "yellow", 0x06);
         f.Text(10, 2, "brown", 0x0E);
         f.Text(1, 3, "dark grey", 0x08);
         return f;
       }},
      {"graphic characters and the three blanks", [] { return Frame(0x07); },
       [] {
         // All 256 codes, 80 to a row from row 2; code 255 lands at column 16 of row 5. Codes
         // below 32, the escape character among them, would act as controls if they were sent
         // untranslated. The three blanks are 0x00, 0x20 and 0xFF.
         Frame f(0x07);
         for (int c = 0; c < 256; ++c) f.Fill(1 + c % 80, 2 + c / 80, 1, static_cast<std::uint8_t>(c), 0x1F);
         return f;
       }},
      {"blank tail in a background of its own", [] { return Layout(12); },
       [] {
         // Each row is blank from column 30 to 80 with a different blank code and foreground. Only
         // the background of a blank can be seen, so all three have to come out as plain coloured
         // space.
         Frame f = Layout(12);
         f.Fill(30, 18, 51, ' ', 0x4F);
         f.Fill(30, 19, 51, 0x00, 0x40);
         f.Fill(30, 20, 51, 0xFF, 0x4A);
         return f;
       }},
      {"tail blanks to the left of the old text", [] { return Layout(12); },
       [] {
         Frame f = Layout(12);
         f.Fill(10, 22, 71, ' ', ListColor);
         return f;
       }},
      {"text written at column 80", [] { return Layout(12); },
       [] {
         // Terminals commonly hold the cursor at the last column after a character is written
         // there and wrap only at the next one. The cells that follow, at column 1 of row 17, go
         // wrong if the writer misjudges where the cursor is.
         Frame f = Layout(12);
         f.Text(78, 16, "abc", 0x1F);
         f.Text(1, 17, "x", 0x1F);
         f.Text(80, 24, "y", 0x2E);
         return f;
       }},
      {"scattered changes", [] { return Layout(12); },
       [] {
         // Nine single cells three rows apart, at columns such as 8, 29 and, once the product
         // passes 80, 12 in row 13. The cursor therefore has to move both right and left between
         // them.
         Frame f = Layout(12);
         for (int y = 1; y <= 25; y += 3) f.Text(1 + (y * 7) % 80, y, "#", 0x4E);
         return f;
       }},
      {"everything changes", [] { return Layout(12); },
       [] {
         Frame f(0x1F);
         f.Text(30, 12, "Reading the area database...", 0x1E);
         return f;
       }},
      {"the list scrolls up by one row", [] { return ListScreen(0, 14); }, [] { return ListScreen(1, 15); }},
      {"the list scrolls down by one row", [] { return ListScreen(5, 5); }, [] { return ListScreen(4, 4); }},
      {"a page down", [] { return ListScreen(1, 15); }, [] { return ListScreen(16, 30); }},
      {"the list scrolls by three, the rows below it stay", [] { return ListScreen(3, 3); },
       [] {
         // Entries 6 to 16 move from rows 14-24 to rows 11-21. Row 25 becomes a status row, so
         // shifting the whole list panel is not enough to give this frame.
         Frame f = ListScreen(6, 6);
         f.Fill(1, 25, 80, ' ', 0x4F);
         f.Text(2, 25, "a status row that does not scroll", 0x4F);
         return f;
       }},
      {"rows of the top half move down", [] { return Layout(12); },
       [] {
         Frame f = Layout(12);
         // Row y takes the characters of row y - 1, hence y - 2 in the zero-based index. They are
         // read from a fresh Layout(12) and not from f, so rows already overwritten do no harm.
         for (int y = 8; y >= 3; --y)
           for (int x = 1; x <= 80; ++x) f.Fill(x, y, 1, Layout(12).Cells[((y - 2) * 80 + x - 1) * 2], 0x17);
         f.Fill(1, 2, 80, ' ', 0x17);
         return f;
       }},
      {"cursor shown in a field", [] { return Layout(12); },
       [] {
         // "Name: " fills columns 10 to 15, so the cursor stands at 16, just after the text.
         Frame f = Layout(12);
         f.Text(10, 5, "Name: ", 0x1F);
         f.CursorShown = true;
         f.CursorX = 16;
         f.CursorY = 5;
         return f;
       }},
      {"cursor hidden again",
       [] {
         // The cells equal those of the second frame, so the visibility of the cursor is all that
         // changes.
         Frame f = Layout(12);
         f.CursorShown = true;
         f.CursorX = 16;
         f.CursorY = 5;
         return f;
       },
       [] { return Layout(12); }},
  };
  return pairs;
}

struct Painted {
  std::string First, Second;
};

// Renders both frames through the same writer, so Second holds only what turns the first screen
// into the second. The caller supplies a new writer and terminal, or First would be a difference
// as well.
Painted PaintPair(const PairCase& c, TermInterpreter& term, AnsiWriter& writer) {
  Painted p;
  const Frame before = c.Before(), after = c.After();
  writer.Render(before.Cells, before.CursorX, before.CursorY, before.CursorShown, p.First);
  term.Feed(p.First);
  writer.Render(after.Cells, after.CursorX, after.CursorY, after.CursorShown, p.Second);
  term.Feed(p.Second);
  return p;
}

TEST(AnsiWriter, TerminalShowsEveryFrameOfEveryPair) {
  for (ColorDepth depth : {ColorDepth::Sixteen, ColorDepth::Eight}) {
    for (const PairCase& c : Pairs()) {
      const char* mode = depth == ColorDepth::Eight ? " (8 colours)" : " (16 colours)";
      // A new terminal and writer for each pair, so that a state left over from an earlier pair
      // cannot hide a missing code.
      TermInterpreter term;
      AnsiWriter writer(depth);
      const Frame before = c.Before(), after = c.After();
      std::string out;
      writer.Render(before.Cells, before.CursorX, before.CursorY, before.CursorShown, out);
      term.Feed(out);
      EXPECT_EQ(term.Compare(before.Cells), "") << c.Why << mode << ", first frame";
      // Render appends to its output, so without this the terminal would be fed the first frame
      // again.
      out.clear();
      writer.Render(after.Cells, after.CursorX, after.CursorY, after.CursorShown, out);
      term.Feed(out);
      EXPECT_EQ(term.Compare(after.Cells), "") << c.Why << mode << ", second frame";
      EXPECT_EQ(term.CursorVisible(), after.CursorShown) << c.Why << mode;
      // A hidden cursor may be left wherever painting ended, so its position counts only when it
      // is shown.
      if (after.CursorShown) {
        EXPECT_EQ(term.CursorX(), after.CursorX) << c.Why << mode;
        EXPECT_EQ(term.CursorY(), after.CursorY) << c.Why << mode;
      }
      // The message is built only when the check fails, so front() is never called on an empty
      // list.
      EXPECT_TRUE(term.Unknown().empty()) << c.Why << mode << ": " << term.Unknown().front();
      // Painting the same frame again sends nothing.
      out.clear();
      writer.Render(after.Cells, after.CursorX, after.CursorY, after.CursorShown, out);
      EXPECT_EQ(out, "") << c.Why << mode;
    }
  }
}

TEST(AnsiWriter, EightColourModeUsesBoldAndSixteenUsesBrightCodes) {
  Frame f(0x07);
  f.Text(1, 1, "hi", 0x0E);
  for (ColorDepth depth : {ColorDepth::Sixteen, ColorDepth::Eight}) {
    AnsiWriter writer(depth);
    std::string out;
    writer.Render(f.Cells, 1, 1, false, out);
    const bool eight = depth == ColorDepth::Eight;
    EXPECT_EQ(out.find("93") != std::string::npos, !eight) << out;
    // Bold and colour may come in either order, so both spellings are accepted.
    EXPECT_EQ(out.find("33;1m") != std::string::npos || out.find("1;33") != std::string::npos, eight) << out;
  }
}

// Art with iCE colours: attribute bit 7 is a bright background, not blink;
// the change of mode repaints, and blanks differ by it too.
TEST(AnsiWriter, BrightBackgroundsInsteadOfBlink) {
  Frame f(0x07);
  f.Text(1, 1, "ice", 0xC7);  // bit 7 and red: blinking, or bright red behind
  f.Fill(1, 2, 3, ' ', 0xC7);
  AnsiWriter writer;
  std::string blinking;
  writer.Render(f.Cells, 1, 1, false, blinking);
  EXPECT_NE(blinking.find(";5"), std::string::npos) << "blink by default: " << blinking;
  EXPECT_EQ(blinking.find("101"), std::string::npos) << blinking;
  writer.SetBrightBackgrounds(true);
  std::string bright;
  // The cells are the same as in the call before. Had the change of mode not forced a repaint,
  // nothing would be sent and the search for 101 would fail.
  writer.Render(f.Cells, 1, 1, false, bright);
  EXPECT_NE(bright.find("101"), std::string::npos) << "bright red background: " << bright;
  // Blink can be the last of several codes or stand alone, so two spellings are ruled out.
  EXPECT_EQ(bright.find(";5m"), std::string::npos) << "no blink: " << bright;
  EXPECT_EQ(bright.find("[5m"), std::string::npos) << bright;
  AnsiWriter eight(ColorDepth::Eight);
  eight.SetBrightBackgrounds(true);
  std::string dim;
  eight.Render(f.Cells, 1, 1, false, dim);
  EXPECT_EQ(dim.find("101"), std::string::npos) << "eight colours have no bright background: " << dim;
  EXPECT_EQ(dim.find(";5"), std::string::npos) << "but no blink either: " << dim;
}

TEST(AnsiWriter, RedAndBlueSwap) {
  // BIOS colour 1 is blue (ANSI 4), 4 is red (ANSI 1).
  Frame f(0x07);
  // 0x41 is foreground 1 on background 4, so a straight copy of the numbers would give 31;44
  // instead of 34;41.
  f.Text(1, 1, "b", 0x41);
  AnsiWriter writer;
  std::string out;
  writer.Render(f.Cells, 1, 1, false, out);
  EXPECT_NE(out.find("34;41m"), std::string::npos) << out;
}

TEST(AnsiWriter, SmallChangesSendFewBytes) {
  const struct {
    const char* Why;
    int PairIndex;
    std::size_t MaxBytes;
  } bounds[] = {
      {"one cell: a move, one colour, one character", 1, 16},
      {"a highlight moving by one row", 3, 165},
      {"a colour-only change of twenty cells", 5, 40},
  };
  // The bounds are tight enough to rule out careless output. A moved highlight touches two rows,
  // 160 cells, of which 142 are text; with the colour changes added, 165 bytes suffice only if the
  // nine blanks ending each row are erased and not written.
  for (const auto& b : bounds) {
    const PairCase& c = Pairs()[static_cast<std::size_t>(b.PairIndex)];
    TermInterpreter term;
    AnsiWriter writer;
    const Painted p = PaintPair(c, term, writer);
    EXPECT_LE(p.Second.size(), b.MaxBytes) << b.Why << ": " << c.Why;
    EXPECT_EQ(p.Second.find("\x1b[0"), std::string::npos) << b.Why << ": no reset needed";
  }
}

TEST(AnsiWriter, ErasesTheBlankRestOfARowInItsBackground) {
  Frame before = Layout(12), after = Layout(12);
  after.Fill(10, 22, 71, ' ', ListColor);
  AnsiWriter writer;
  std::string first, second;
  writer.Render(before.Cells, 1, 1, false, first);
  writer.Render(after.Cells, 1, 1, false, second);
  EXPECT_NE(second.find("\x1b[K"), std::string::npos) << second;
  // Writing the 71 blanks would take at least 71 bytes, so the bound also proves that they were
  // not sent beside the erase.
  EXPECT_LT(second.size(), 20u) << second;
}

TEST(AnsiWriter, ALargerTerminalIsNeverColouredPastColumn80) {
  TermInterpreter term(120, 40);
  AnsiWriter writer;
  writer.SetTerminalSize(120, 40);
  const Frame before = Layout(12), after = Layout(13);
  std::string out;
  writer.Render(before.Cells, 1, 1, false, out);
  // Appends to the first frame's output, so the one Feed below paints both in order and the search
  // for an erase covers both.
  writer.Render(after.Cells, 1, 1, false, out);
  term.Feed(out);
  EXPECT_EQ(term.Compare(after.Cells), "");
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
  // An erase to the end of the row would colour columns 81 to 120 as well, so here the writer has
  // to send the blanks themselves. A Bg of -1 marks a cell that was never given a background.
  for (int y = 1; y <= 40; ++y) {
    for (int x = 81; x <= 120; ++x) {
      ASSERT_EQ(term.At(x, y).Bg, -1) << x << "," << y;
    }
  }
  for (int x = 1; x <= 120; ++x) ASSERT_EQ(term.At(x, 30).Bg, -1) << x;
}

TEST(AnsiWriter, InvalidateRepaintsOverWhateverTheTerminalShows) {
  AnsiWriter writer;
  const Frame f = Layout(12);
  std::string out;
  writer.Render(f.Cells, 1, 1, false, out);
  TermInterpreter fresh;  // a terminal that shows something else entirely
  // Without this the second Render would send nothing, since the writer takes the frame to be on
  // the screen already.
  writer.Invalidate();
  out.clear();
  writer.Render(f.Cells, 1, 1, false, out);
  fresh.Feed(out);
  EXPECT_EQ(fresh.Compare(f.Cells), "");
  // rfind from position 0 can match only at the start. The reset has to come first because the
  // colours the terminal is in are not known.
  EXPECT_EQ(out.rfind("\x1b[0;", 0), 0u) << "a repaint starts with a reset";
}

TEST(AnsiWriter, ColorDepthFromTheTerminalName) {
  const struct {
    const char* Term;
    const char* ColorTerm;
    ColorDepth Expected;
  } cases[] = {
      {"xterm-256color", "", ColorDepth::Sixteen},
      {"xterm", "", ColorDepth::Sixteen},
      {"screen-256color", "", ColorDepth::Sixteen},
      {"tmux-256color", "", ColorDepth::Sixteen},
      {"xterm-kitty", "", ColorDepth::Sixteen},
      {"linux", "", ColorDepth::Eight},
      {"vt220", "", ColorDepth::Eight},
      {"ansi", "", ColorDepth::Eight},
      {"", "", ColorDepth::Eight},
      {"vt100", "truecolor", ColorDepth::Sixteen},
  };
  // The terminal name decides in these rows, except for the last: "truecolor" in the second
  // argument raises vt100 to sixteen colours.
  for (const auto& c : cases) EXPECT_EQ(ColorDepthFor(c.Term, c.ColorTerm), c.Expected) << c.Term;
}

TEST(AnsiWriter, SgrForAttributeOfTheExitImage) {
  // The sequence is absolute: it starts with a reset and names both colours. In 0x1F foreground 15
  // becomes 97, or 1;37 with eight colours, and background 1 becomes 44; bit 7 of 0xC4 adds the
  // final 5.
  EXPECT_EQ(SgrForAttribute(0x1F, ColorDepth::Sixteen), "\x1b[0;97;44m");
  EXPECT_EQ(SgrForAttribute(0x1F, ColorDepth::Eight), "\x1b[0;1;37;44m");
  EXPECT_EQ(SgrForAttribute(0xC4, ColorDepth::Sixteen), "\x1b[0;31;41;5m");
}

// One cell changes its attribute: the colours go as the difference from what
// the terminal is in, or as a reset and the full set where that is shorter.
TEST(AnsiWriter, ColoursChangeByTheShorterOfDifferenceAndReset) {
  const struct {
    const char* Why;
    ColorDepth Depth;
    std::uint8_t Before, After;
    std::string Sgr;
  } cases[] = {
      {"foreground only", ColorDepth::Sixteen, 0x07, 0x0E, "\x1b[93m"},
      {"background only", ColorDepth::Sixteen, 0x07, 0x17, "\x1b[44m"},
      {"blink on", ColorDepth::Sixteen, 0x07, 0x87, "\x1b[5m"},
      {"blink off", ColorDepth::Sixteen, 0x87, 0x07, "\x1b[25m"},
      {"bright to dark with sixteen colours", ColorDepth::Sixteen, 0x0E, 0x06, "\x1b[33m"},
      {"nothing changes", ColorDepth::Sixteen, 0x1E, 0x1E, ""},
      {"three changes: the reset is shorter", ColorDepth::Sixteen, 0x9E, 0x01, "\x1b[0;34;40m"},
      {"bold on with eight colours", ColorDepth::Eight, 0x07, 0x0F, "\x1b[1m"},
      {"bold off", ColorDepth::Eight, 0x0F, 0x07, "\x1b[22m"},
      {"bright to dark with eight colours is bold off", ColorDepth::Eight, 0x0E, 0x06, "\x1b[22m"},
      {"blink and bold off: still the difference", ColorDepth::Eight, 0x8F, 0x07, "\x1b[25;22m"},
      {"everything changes: the reset", ColorDepth::Eight, 0x8F, 0x70, "\x1b[0;30;47m"},
  };
  // The codes are measured from Before, so the first frame also has to leave the terminal in those
  // colours. From 0x9E to 0x01 the difference 25;34;40 makes 11 bytes and the reset 0;34;40 only
  // 10, so the reset is sent. From 0x8F to 0x07 the difference 25;22 makes 8 bytes and wins.
  for (const auto& c : cases) {
    AnsiWriter writer(c.Depth);
    Frame f(0x07);
    f.Text(1, 1, "a", c.Before);
    std::string out;
    writer.Render(f.Cells, 1, 1, false, out);
    // The letter changes as well, so that the cell is sent even in the case where its attribute
    // stays the same.
    f.Text(1, 1, "b", c.After);
    out.clear();
    writer.Render(f.Cells, 1, 1, false, out);
    EXPECT_EQ(out, "\r" + c.Sgr + "b") << c.Why;
  }
}

// The list's top entry and highlighted entry after each key of a walk
// through 60 entries: Down past the panel, two pages down, one up, Up
// step by step, End and Home.
struct ListStep {
  // Entries count from 0 and the panel shows 15, so Current lies between Top and Top + 14.
  int Top, Current;
};

std::vector<ListStep> WalkThroughTheList() {
  std::vector<ListStep> steps = {{0, 0}};
  auto go = [&](int current) {
    ListStep s = steps.back();
    s.Current = std::clamp(current, 0, 59);
    // Moves the panel only as far as needed to keep the highlight in it. Going Down to entry 15
    // from top 0 gives top 1; Home gives a lower limit of -14, but the upper limit of 0 decides.
    s.Top = std::clamp(s.Top, s.Current - 14, s.Current);
    steps.push_back(s);
  };
  for (int i = 0; i < 20; ++i) go(steps.back().Current + 1);
  // The pages reach entries 35, 50 and 35 again, with tops 21, 36 and 35. The page up thus scrolls
  // by a single row and, with six from the Downs and 18 from the Ups, makes 25 one-row scrolls.
  for (int page : {15, 15, -15}) go(steps.back().Current + page);
  for (int i = 0; i < 18; ++i) go(steps.back().Current - 1);
  go(59);
  go(0);
  return steps;
}

// What the writer is told and what the terminal does about erasing in colour are separate, so that
// a test can make them disagree on purpose.
struct TerminalShape {
  const char* Why;
  int Columns, Rows;
  ColorDepth Depth;
  bool LineOperations;
  bool BackColorErase = true;  // what the writer is told
  bool TerminalErases = true;  // what the terminal does
};

struct WalkResult {
  std::string Failure;  // empty when every frame showed as it should
  int Shifted = 0;      // frames sent with a line operation
  int Scrolls = 0;      // steps that scrolled the list by one row
};

// Paints every step on a terminal of the shape: each frame must show, no
// scroll region may outlive a frame (our cursor moves use line feeds), and
// nothing past the 80x25 cells may ever be coloured.
WalkResult Walk(const TerminalShape& t, const std::vector<ListStep>& steps) {
  WalkResult r;
  TermInterpreter term(t.Columns, t.Rows);
  AnsiWriter writer(t.Depth, t.LineOperations);
  writer.SetTerminalSize(t.Columns, t.Rows);
  writer.SetBackColorErase(t.BackColorErase);
  term.SetBackColorErase(t.TerminalErases);
  // Stops at the first step that fails, so the counts are complete only when Failure is empty.
  for (std::size_t i = 0; i < steps.size() && r.Failure.empty(); ++i) {
    if (i > 0 && std::abs(steps[i].Top - steps[i - 1].Top) == 1) ++r.Scrolls;
    const Frame f = ListScreen(steps[i].Top, steps[i].Current);
    std::string out;
    writer.Render(f.Cells, 1, 1, false, out);
    term.Feed(out);
    // These are delete line and insert line without a count, so only moves by one row match.
    if (out.find("\x1b[M") != std::string::npos || out.find("\x1b[L") != std::string::npos) ++r.Shifted;
    r.Failure = term.Compare(f.Cells);
    if (!term.Unknown().empty()) r.Failure = "sent " + term.Unknown().front();
    if (term.RegionTop() != 1 || term.RegionBottom() != t.Rows) r.Failure = "a scroll region is left set";
    if (!r.Failure.empty()) r.Failure = "step " + std::to_string(i) + ": " + r.Failure;
  }
  // Up to row 25 only columns past 80 are checked, below it whole rows. On an 80x25 terminal there
  // is nothing to look at.
  for (int y = 1; y <= t.Rows && r.Failure.empty(); ++y)
    for (int x = y > 25 ? 1 : 81; x <= t.Columns; ++x)
      if (term.At(x, y).Bg != -1) r.Failure = "coloured at " + std::to_string(x) + "," + std::to_string(y);
  return r;
}

// What is wrong with a walk on a terminal of the shape; "" when nothing.
std::string WalkProblems(const TerminalShape& t, const std::vector<ListStep>& steps) {
  const WalkResult r = Walk(t, steps);
  if (!r.Failure.empty()) return r.Failure;
  // Guards the test itself: should the walk be changed to scroll less, the comparison of counts
  // below would prove little.
  if (r.Scrolls <= 20) return "the walk scrolled too little to tell";
  if (t.LineOperations && r.Shifted < r.Scrolls) return "a one-row scroll painted the rows instead of moving them";
  if (!t.LineOperations && r.Shifted > 0) return "a line operation where the terminal has none";
  return "";
}

// Scrolling through a long list on terminals of every shape shows every
// frame, and every one-row scroll moves the rows where line operations exist.
TEST(AnsiWriter, ScrollingThroughAListShowsEveryFrame) {
  const TerminalShape terminals[] = {
      {"80x25", 80, 25, ColorDepth::Sixteen, true},
      {"80x25, eight colours", 80, 25, ColorDepth::Eight, true},
      {"wider and taller", 100, 30, ColorDepth::Sixteen, true},
      {"taller only", 80, 40, ColorDepth::Sixteen, true},
      {"no line operations", 80, 25, ColorDepth::Sixteen, false},
      {"no back-colour-erase", 80, 25, ColorDepth::Sixteen, true, false, false},
      {"no back-colour-erase, taller", 80, 30, ColorDepth::Sixteen, true, false, false},
  };
  const std::vector<ListStep> steps = WalkThroughTheList();
  for (const TerminalShape& t : terminals) EXPECT_EQ(WalkProblems(t, steps), "") << t.Why;
  // The fault this guards against: erasing in colour on such a terminal.
  const TerminalShape unaware = {"told it erases in colour", 80, 25, ColorDepth::Sixteen, true, true, false};
  // A failure is wanted here. If this walk passed, the interpreter would not be modelling a
  // terminal without colour erase, and the two such shapes above would prove nothing.
  EXPECT_NE(Walk(unaware, steps).Failure, "");
}

// Without back-colour-erase every pair of frames still shows: each blank in
// a colour is written as one.
TEST(AnsiWriter, WithoutBackColorEraseEveryColouredBlankIsWritten) {
  for (const PairCase& c : Pairs()) {
    TermInterpreter term;
    term.SetBackColorErase(false);
    AnsiWriter writer;
    writer.SetBackColorErase(false);
    const Frame before = c.Before(), after = c.After();
    std::string out;
    writer.Render(before.Cells, before.CursorX, before.CursorY, before.CursorShown, out);
    term.Feed(out);
    EXPECT_EQ(term.Compare(before.Cells), "") << c.Why << ", first frame";
    out.clear();
    writer.Render(after.Cells, after.CursorX, after.CursorY, after.CursorShown, out);
    term.Feed(out);
    EXPECT_EQ(term.Compare(after.Cells), "") << c.Why << ", second frame";
    // The output was cleared between the frames, so this looks at the second one only.
    EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << c.Why;
  }
}

// A one-row scroll costs the line operation and the two rows that differ
// after it, not fifteen rows painted again.
TEST(AnsiWriter, AOneRowScrollMovesTheRowsInsteadOfPaintingThem) {
  // Scrolling from top 0 to 1 takes entry 14 from row 25 to row 24, where it loses the highlight,
  // and brings entry 15 in highlighted at row 25; those two rows are painted. With 30 rows a bare
  // line operation would also move what lies below row 25, hence the region and its reset.
  const struct {
    const char* Why;
    int Rows;
    Frame Before, After;
    const char* Operation;
    std::size_t MaxBytes;
  } cases[] = {
      {"up, at the bottom of the terminal", 25, ListScreen(0, 14), ListScreen(1, 15), "\x1b[M", 200},
      {"down, at the bottom of the terminal", 25, ListScreen(5, 5), ListScreen(4, 4), "\x1b[L", 200},
      {"up, on a taller terminal: in a region, reset at once", 30, ListScreen(0, 14), ListScreen(1, 15), "\x1b[r", 215},
  };
  for (const auto& c : cases) {
    AnsiWriter writer;
    writer.SetTerminalSize(80, c.Rows);
    std::string first, second;
    writer.Render(c.Before.Cells, 1, 1, false, first);
    writer.Render(c.After.Cells, 1, 1, false, second);
    // The same frames from a writer denied line operations give the price of painting, and the
    // scroll has to cost less than a third of it.
    AnsiWriter plain(ColorDepth::Sixteen, false);
    plain.SetTerminalSize(80, c.Rows);
    std::string plainFirst, plainSecond;
    plain.Render(c.Before.Cells, 1, 1, false, plainFirst);
    plain.Render(c.After.Cells, 1, 1, false, plainSecond);
    EXPECT_NE(second.find(c.Operation), std::string::npos) << c.Why << ": " << second;
    EXPECT_LE(second.size(), c.MaxBytes) << c.Why;
    EXPECT_LT(second.size() * 3, plainSecond.size()) << c.Why << ": painting it costs " << plainSecond.size();
  }
}

TEST(AnsiWriter, LineOperationsFromTheTerminalName) {
  const struct {
    const char* Term;
    bool Expected;
  } cases[] = {{"xterm-256color", true}, {"linux", true}, {"screen", true},
               {"tmux-256color", true},  {"vt220", true}, {"vt100", false},
               {"vt52", false},          {"dumb", false}, {"", false}};
  // An empty name, like vt100, counts as a terminal without line operations, so the rows are
  // painted there.
  for (const auto& c : cases) EXPECT_EQ(LineOperationsFor(c.Term), c.Expected) << c.Term;
}

}  // namespace
