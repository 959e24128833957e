#pragma once
// Brings a terminal from what it shows to the next 80x25 frame of CP437 cells
// with as few bytes as it can: it keeps a shadow of the terminal's screen,
// moves a block of rows that moved with the terminal's line operations where
// that is shorter, and sends only changed cells (cursor move, the SGR
// difference, UTF-8 text), erasing to the end of a row where the rest of it
// is blank.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/Charset.h"
#include "platform/console/Video.h"

// How the terminal shows bright foregrounds: 90-97 with sixteen colours,
// bold with eight.
enum class ColorDepth { Eight, Sixteen };
ColorDepth ColorDepthFor(std::string_view term, std::string_view colorTerm);
// A complete SGR sequence (reset first) for a BIOS attribute byte.
std::string SgrForAttribute(std::uint8_t attr, ColorDepth depth);

// Whether the terminal has the VT102 line operations: a scroll region
// (DECSTBM) with insert and delete line. Every terminal we know has them but
// the VT100, the VT52 and a terminal with no name.
bool LineOperationsFor(std::string_view term);

class AnsiWriter {
 public:
  explicit AnsiWriter(ColorDepth depth = ColorDepth::Sixteen, bool lineOperations = true)
      : depth_(depth), lineOperations_(lineOperations) {
    Invalidate();
  }
  ColorDepth Depth() const { return depth_; }
  // Whether erased cells take the current background (terminfo's bce).
  // Without it every coloured blank is written as a blank: a clear, an
  // erase to the end of a row and the rows a line operation brings in show
  // the terminal's own background.
  void SetBackColorErase(bool on);
  // The set the glyphs are written in; UTF-8 unless told otherwise.
  void SetCharset(const TerminalCharset& charset);
  const TerminalCharset& Charset() const { return charset_; }
  // How the terminal switches to its line-drawing set and back (terminfo's
  // smacs and rmacs), and what enables that set (enacs, sent with every full
  // repaint). Glyphs the charset borrows from that set use them; without
  // them those glyphs are written as their ASCII look-alikes.
  void SetLineDrawingSwitch(const std::string& on, const std::string& off, const std::string& enable);
  // The terminal's size. On a terminal of exactly 80x25 a clear and an erase
  // to the end of a row may paint in our colours; on a larger one only the
  // 80x25 cells are ever coloured.
  void SetTerminalSize(int columns, int rows);
  // Attribute bit 7 as a bright background instead of blink (the VGA's
  // blink bit off, as art with iCE colours wants it). A change repaints.
  void SetBrightBackgrounds(bool on);
  // The terminal's contents are unknown (first paint, resize, after a child
  // program): the next Render clears and paints everything.
  void Invalidate();
  // Appends the bytes that make the terminal show `cells` (80x25 cells,
  // character then attribute, as in video memory) and the cursor.
  void Render(const std::uint8_t* cells, int cursorX, int cursorY, bool cursorShown, std::string& out);

  // What the terminal is known to be in; -1 for unknown.
  struct State {
    int X = 0, Y = 0;                             // cursor, 1-based; 0 unknown
    int Fg = -1, Bg = -1, Blink = -1, Bold = -1;  // Bg DefaultBg: the terminal's own
    int CursorVisible = -1;
    bool LineDrawing = false;  // in the terminal's line-drawing set
  };
  static constexpr int DefaultBg = 16;

  // A block of rows that moved: rows Top..Bottom of the terminal, shifted up
  // by Lines (down when negative).
  struct RowShift {
    int Top = 0, Bottom = 0, Lines = 0;
  };

 private:
  // What the terminal shows (the look of every cell) and what it is in.
  struct Shown {
    State St;
    std::uint16_t Cells[ScreenColumns * ScreenRows];
  };

  void PaintRows(const std::uint8_t* cells, const std::uint16_t* looks, Shown& shown, std::string& out) const;
  void PaintRow(const std::uint8_t* cells, const std::uint16_t* looks, int y, Shown& shown, std::string& out) const;
  void WriteCells(const std::uint8_t* cells, int y, int from, int to, const bool* changed, State& st,
                  std::string& out) const;
  void WriteCell(std::uint8_t ch, std::uint8_t attr, State& st, std::string& out) const;
  void Sgr(int fg, int bg, int blink, State& st, std::string& out) const;
  void Move(int x, int y, State& st, std::string& out) const;
  // Shifts the rows on the terminal with its line operations; the rows that
  // come in are blank in fillBg (-1: the background the terminal is in).
  void ShiftRows(const RowShift& shift, int fillBg, Shown& shown, std::string& out) const;
  // The frame's rows painted after the best row shift, when that is shorter
  // than painting them where they are.
  void PaintWithShift(const std::uint8_t* cells, const std::uint16_t* looks, std::string& out);

  int BackgroundOf(std::uint8_t attr) const { return brightBackgrounds_ ? attr >> 4 : (attr >> 4) & 7; }
  int BlinkOf(std::uint8_t attr) const { return brightBackgrounds_ ? 0 : attr >> 7; }

  ColorDepth depth_;
  bool lineOperations_;
  bool backColorErase_ = true;
  TerminalCharset charset_;
  std::string lineDrawingOn_, lineDrawingOff_, lineDrawingEnable_;
  bool brightBackgrounds_ = false;
  int columns_ = 80, rows_ = 25;
  bool invalid_ = true;
  Shown shown_;
};
