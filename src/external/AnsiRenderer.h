#pragma once
// Turns a byte stream with ANSI escape sequences into a picture of 25 rows of
// 80 cells, kept in its own buffer and copied to the text screen.
#include <array>
#include <cstdint>

#include "platform/CountedString.h"

class AnsiRenderer {
 public:
  static constexpr int Rows = 25;
  static constexpr int RowBytes = 160;
  static constexpr std::uint16_t BufferBytes = Rows * RowBytes;

  // Blank buffer in attribute 07h, position 0; nothing is shown yet.
  AnsiRenderer();

  // Interprets count bytes, then shows the buffer. A sequence left open at
  // the end of the block goes on with the next block.
  void Write(const std::uint8_t* bytes, std::uint16_t count);
  // Copies the whole buffer to the top of the screen and puts the hardware
  // cursor on the current cell.
  void Show();

  void ClearAll();
  void ClearToEndOfLine();
  void InsertLine();
  void DeleteLine();
  void ScrollUp();

  // Position is always an even offset below BufferBytes between bytes, so
  // every cell write lands inside Cells and inside the screen's first rows.
  std::array<std::uint8_t, BufferBytes> Cells{};
  std::uint8_t CursorColumn = 0;
  std::uint8_t CursorRow = 0;
  std::uint16_t Position = 0;
  std::uint16_t SavedPosition = 0;
  std::uint8_t Attribute = 0x07;
  CountedString<20> PendingEscape;

 private:
  void Ground(std::uint8_t b);
  void Collect(std::uint8_t b);
  void Execute();
  // The next numeric parameter of PendingEscape from reading index k
  // (1-based); 1 when there is none.
  std::uint8_t ReadParameter(std::size_t& k) const;
  void SetRendition();
  void PutChar(std::uint8_t b);
  void BlankCells(std::size_t from, std::size_t to);
  // Moves by delta bytes; a move before the first cell stops on the first
  // row (in its column) or the first cell instead of wrapping round.
  void MoveUp(int rows);
  void MoveLeft(int cells);
};
