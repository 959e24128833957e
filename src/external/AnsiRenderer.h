#pragma once
// Turns a byte stream with ANSI escape sequences into a picture of 80 columns
// on the 25-row text screen, as the DOS console driver draws it, with the
// rules art is drawn by where the two differ (line ends, FF, bright colours,
// and for art that says so, control bytes as glyphs). Rows that scroll off the
// top are kept above the screen in a canvas, so a picture taller than the
// screen can be looked at whole afterwards. Drawing touches only the canvas;
// the text screen gets it from Show, so a caller decides how often it is seen.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/CountedString.h"

class AnsiRenderer {
 public:
  static constexpr int Rows = 25;
  static constexpr int RowBytes = 160;
  // The bytes of one screen: the renderer's position is an offset into it.
  static constexpr std::uint16_t BufferBytes = Rows * RowBytes;
  // The canvas never holds more rows: past them, the oldest are dropped, so a
  // file of any size renders in bounded memory.
  static constexpr int MaxCanvasRows = 32768;

  // A blank screen in attribute 07h, position 0; nothing is shown yet.
  AnsiRenderer();

  // Interprets count bytes into the canvas; the text screen is not touched.
  // A sequence left open at the end of the block goes on with the next
  // block. Nothing after a Ctrl-Z (1Ah) is drawn: what follows it is the
  // file's SAUCE record and comments, not the picture.
  void Draw(const std::uint8_t* bytes, std::size_t count);
  // Draw, then Show.
  void Write(const std::uint8_t* bytes, std::uint16_t count);
  // Copies the screen to the top of the text screen and puts the hardware
  // cursor on the current cell.
  void Show();
  // Copies the 25 canvas rows from firstRow (0-based) to the text screen,
  // blank below the canvas's end, and hides nothing else.
  void ShowCanvas(int firstRow) const;

  void ClearAll();
  // FF after a line end: the picture so far stays in the canvas and a blank
  // screen of 25 rows follows it, position on its first cell (the screen is
  // blanked where it is when nothing has been drawn on it).
  void NewScreen();
  void ClearToEndOfLine();
  void InsertLine();
  void DeleteLine();
  void ScrollUp();

  // The screen's cells within the canvas: the 25 rows from Top.
  std::uint8_t* ScreenCells() { return Cells.data() + static_cast<std::size_t>(Top) * RowBytes; }
  const std::uint8_t* ScreenCells() const { return Cells.data() + static_cast<std::size_t>(Top) * RowBytes; }
  int CanvasRows() const { return static_cast<int>(Cells.size() / RowBytes); }

  // Every row drawn, 80 cells each; the screen is the 25 rows from Top. Only
  // the screen changes: rows above it are what scrolled off.
  std::vector<std::uint8_t> Cells;
  int Top = 0;
  std::uint8_t CursorColumn = 0;
  std::uint8_t CursorRow = 0;
  // Position is always an even offset below BufferBytes between bytes, so
  // every cell write lands inside the screen.
  std::uint16_t Position = 0;
  std::uint16_t SavedPosition = 0;
  std::uint8_t Attribute = 0x07;
  CountedString<20> PendingEscape;
  // A Ctrl-Z has ended the picture.
  bool Ended = false;
  // BEL, BS, TAB, DC4 and FF are drawn as the glyphs of their codes, as art
  // renderers draw them, instead of being acted on as the DOS console
  // driver does; the viewer sets it for files whose SAUCE record calls them
  // character art.
  bool ControlGlyphs = false;
  // A bright background was asked for (SGR 100-107): attribute bit 7 then
  // means a bright background, not blink.
  bool BrightBackgrounds = false;

 private:
  void Ground(std::uint8_t b);
  void Collect(std::uint8_t b);
  void Execute();
  // The next numeric parameter of PendingEscape from reading index k
  // (1-based); 1 when there is none.
  std::uint8_t ReadParameter(std::size_t& k) const;
  void SetRendition();
  // SGR 38 and 48: the colour that follows (5;n or 2;r;g;b) as the nearest
  // of the sixteen, into the foreground or the background.
  void SetExtendedColor(std::size_t& k, bool background);
  void PutChar(std::uint8_t b);
  void BlankCells(std::size_t from, std::size_t to);
  // Adds one blank row below the canvas and moves the screen onto it.
  void AddRow();
  // Something was drawn on the screen since it was last cleared.
  bool Drawn = false;
  // The last byte taken outside a sequence (ESC for a sequence); the start
  // of the file counts as a line end.
  std::uint8_t Previous = 0x0A;
  // Cursor moves stay in their row (left, right) or on the screen (up, down),
  // as the DOS console driver keeps them.
  void MoveUp(int rows);
  void MoveDown(int rows);
  void MoveLeft(int cells);
  void MoveRight(int cells);
};
