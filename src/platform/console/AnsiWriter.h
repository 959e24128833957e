#pragma once
// Brings a terminal from what it shows to the next 80x25 frame of CP437 cells
// with as few bytes as it can: it keeps a shadow of the terminal's screen and
// sends only changed cells (cursor move, the SGR difference, UTF-8 text),
// erasing to the end of a row where the rest of it is blank.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/Video.h"

// How the terminal shows bright foregrounds: 90-97 with sixteen colours,
// bold with eight.
enum class ColorDepth { Eight, Sixteen };
ColorDepth ColorDepthFor(std::string_view term, std::string_view colorTerm);
// A complete SGR sequence (reset first) for a BIOS attribute byte.
std::string SgrForAttribute(std::uint8_t attr, ColorDepth depth);

class AnsiWriter {
 public:
  explicit AnsiWriter(ColorDepth depth = ColorDepth::Sixteen) : depth_(depth) { Invalidate(); }
  ColorDepth Depth() const { return depth_; }
  // The terminal's size. On a terminal of exactly 80x25 a clear and an erase
  // to the end of a row may paint in our colours; on a larger one only the
  // 80x25 cells are ever coloured.
  void SetTerminalSize(int columns, int rows);
  // The terminal's contents are unknown (first paint, resize, after a child
  // program): the next Render clears and paints everything.
  void Invalidate();
  // Appends the bytes that make the terminal show `cells` (80x25 cells,
  // character then attribute, as in video memory) and the cursor.
  void Render(const std::uint8_t* cells, int cursorX, int cursorY, bool cursorShown, std::string& out);

  // What the terminal is known to be in; -1 for unknown.
  struct State {
    int X = 0, Y = 0;  // cursor, 1-based; 0 unknown
    int Fg = -1, Bg = -1, Blink = -1, Bold = -1;
    int CursorVisible = -1;
  };

 private:
  void PaintRow(const std::uint8_t* cells, int y, std::string& out);
  void WriteCells(const std::uint8_t* cells, int y, int from, int to, const bool* changed, State& st,
                  std::string& out) const;
  void WriteCell(std::uint8_t ch, std::uint8_t attr, State& st, std::string& out) const;
  void Sgr(int fg, int bg, int blink, State& st, std::string& out) const;
  void Move(int x, int y, State& st, std::string& out) const;

  ColorDepth depth_;
  int columns_ = 80, rows_ = 25;
  bool invalid_ = true;
  State state_;
  std::uint16_t shadow_[ScreenColumns * ScreenRows] = {};
};
