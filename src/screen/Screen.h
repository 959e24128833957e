#pragma once
// Direct output into the colour text video buffer: positions are 1-based
// (column 1-80, row 1-25), attributes are PC attribute bytes. No clipping: a
// write past column 80 continues on the next row, as in the linear buffer;
// what would run past the end of video memory is dropped.
#include <cstdint>
#include <string_view>

#include "platform/CountedString.h"

struct ScreenRect {
  std::uint8_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::uint8_t Width = 0, Height = 0;
  std::uint16_t CellBytes = 0;
};

// The eight frame characters: top-left, horizontal, top-right, vertical,
// left tee, bottom-left, right tee, bottom-right.
struct BoxChars {
  std::uint8_t Chars[8];
};
extern const BoxChars SingleBox;
extern const BoxChars DoubleBox;
extern const BoxChars DoubleSidesBox;
extern const BoxChars DoubleTopBox;
extern const BoxChars BlankBox;

void InitVideo();
void ClearScreen();
// Writes up to 255 characters of text.
void WriteAt(int x, int y, std::string_view text, std::uint8_t attr);
template <std::size_t N>
void WriteAt(int x, int y, const CountedString<N>& text, std::uint8_t attr) {
  WriteAt(x, y, text.View(), attr);
}
void SetCursor(int x, int y);
void FillCells(int x, int y, int count, std::uint8_t ch, std::uint8_t attr);
void SetAttributes(int x, int y, int count, std::uint8_t attr);
void SetRect(ScreenRect& rect, int x1, int y1, int x2, int y2);
void FillRect(const ScreenRect& rect, std::uint16_t cell);
void DrawFrame(const BoxChars& boxChars, std::uint8_t attr, const ScreenRect& rect);

// Whole-row copies between the buffer and a cell array (character byte, then
// attribute byte per cell), for windows that save what they cover. Cells
// outside video memory read as zero and are not written.
void ReadCells(int x, int y, int count, std::uint8_t* destination);
void WriteCells(int x, int y, int count, const std::uint8_t* source);
// The hardware cursor as last set.
int CursorColumn();
int CursorRow();
