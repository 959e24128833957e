#include "screen/ScreenWindow.h"

void ScreenWindow::Open(const ScreenRect& rect, const BoxChars& boxChars, std::uint8_t attr) {
  Color = attr;
  Rect = rect;
  // Sized from Width and Height, which the copy loops use, rather than trusting
  // CellBytes of a rectangle that was not made by SetRect.
  SavedCells = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(Rect.Width * Rect.Height * 2) + 1);
  for (int i = 0; i < Rect.Height; ++i) {
    ReadCells(Rect.X1, Rect.Y1 + i, Rect.Width, SavedCells.get() + i * Rect.Width * 2);
    FillCells(Rect.X1, Rect.Y1 + i, Rect.Width, ' ', Color);
  }
  DrawFrame(boxChars, attr, Rect);
  SavedCursorX = static_cast<std::uint16_t>(CursorColumn());
  SavedCursorY = static_cast<std::uint16_t>(CursorRow());
  SetCursor(Rect.X2, Rect.Y2);
}

void ScreenWindow::Close() {
  if (!IsOpen()) return;
  for (int i = 0; i < Rect.Height; ++i)
    WriteCells(Rect.X1, Rect.Y1 + i, Rect.Width, SavedCells.get() + i * Rect.Width * 2);
  SavedCells.reset();
  SetCursor(SavedCursorX, SavedCursorY);
}
