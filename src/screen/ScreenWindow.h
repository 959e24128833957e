#pragma once
// A framed window that saves the cells and the cursor it covers and puts them
// back when it closes, at the latest when it is destroyed. Nested windows
// close in the reverse order of opening, as their scopes end.
#include <cstdint>
#include <memory>

#include "screen/Screen.h"

class ScreenWindow {
 public:
  ScreenWindow() = default;
  ~ScreenWindow() { Close(); }
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  void Open(const ScreenRect& rect, const BoxChars& boxChars, std::uint8_t attr);
  // Restores the covered cells and the cursor before the window's scope ends
  // (where something is drawn after it); does nothing on a window that is
  // not open, so a window closed early is not restored twice.
  void Close();
  bool IsOpen() const { return SavedCells != nullptr; }

  std::uint8_t Color = 0;
  ScreenRect Rect;
  std::unique_ptr<std::uint8_t[]> SavedCells;  // CellBytes of Rect, row by row
  std::uint16_t SavedCursorX = 0;
  std::uint16_t SavedCursorY = 0;
};
