#pragma once
// A framed window that saves the cells and the cursor it covers and puts them
// back when it closes. Nested windows close in the reverse order of opening.
#include <cstdint>
#include <memory>

#include "screen/Screen.h"

class ScreenWindow {
 public:
  void Open(const ScreenRect& rect, const BoxChars& boxChars, std::uint8_t attr);
  // Restores the covered cells and the cursor; does nothing on a window that
  // is not open.
  void Close();
  bool IsOpen() const { return SavedCells != nullptr; }

  std::uint8_t Color = 0;
  ScreenRect Rect;
  std::unique_ptr<std::uint8_t[]> SavedCells;  // CellBytes of Rect, row by row
  std::uint16_t SavedCursorX = 0;
  std::uint16_t SavedCursorY = 0;
};
