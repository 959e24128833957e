/*
 * Shows a window of Rect.Height rows onto a list of texts and moves a highlight through it.
 * HandleKey polls the keyboard and turns a cursor key into a new Current, and Draw then corrects
 * Current and Top and paints every row. Code that changes Current or Items directly has to call
 * Draw to bring the indexes and the screen back in line.
 */
#include "screen/PickList.h"

#include <algorithm>

#include "platform/console/Keyboard.h"

namespace {
constexpr int InitialCapacity = 10;
}

PickList::PickList(const ScreenRect& rect, std::uint8_t highlightColor, std::uint8_t normalColor)
    : Rect(rect), HighlightColor(highlightColor), NormalColor(normalColor) {
  Items.reserve(InitialCapacity);
}

void PickList::Add(std::string_view text) {
  // Padding to the full width lets Draw overwrite a whole row with no remains of the item shown
  // before.
  std::string item(text.substr(0, Rect.Width));
  item.resize(Rect.Width, ' ');
  Items.push_back(std::move(item));
}

void PickList::Clear() {
  Items.clear();
  Current = 0;
  Top = 0;
}

void PickList::Draw() {
  const int count = Count();
  // An empty list has nothing to highlight: its rows are blank and the
  // indexes rest at 0.
  if (count == 0) {
    Current = 0;
    Top = 0;
  } else {
    if (Current < 0) Current = 0;
    if (Current >= count) Current = static_cast<std::int16_t>(count - 1);
    // Scrolls no further than needed to show Current: with Height 5 and Top 0, moving to item 7
    // sets Top to 3, so items 3 to 7 are visible.
    if (Current < Top) Top = Current;
    else if (Current >= Top + Rect.Height) Top = static_cast<std::int16_t>(Current - Rect.Height + 1);
  }
  for (int r = 0; r < Rect.Height; ++r) {
    const int i = Top + r;
    const int y = Rect.Y1 + r;
    if (i >= 0 && i < count && i == Current) {
      WriteAt(Rect.X1, y, Items[static_cast<std::size_t>(i)], HighlightColor);
      SetCursor(Rect.X1, y);
    } else if (i >= 0 && i < count) {
      WriteAt(Rect.X1, y, Items[static_cast<std::size_t>(i)], NormalColor);
    } else {
      FillCells(Rect.X1, y, Rect.Width, ' ', NormalColor);
    }
  }
}

void PickList::HandleKey(KeyCode& key) {
  Moved = 0;
  // Never waits, so a caller can do other work between calls; Scan keeps its old value here.
  if (!KeyPressed()) {
    key.Char = 1;
    return;
  }
  key.Char = ReadKey();
  if (key.Char != 0) return;
  key.Scan = ReadKey();
  int target = Current;
  switch (key.Scan) {
    case Scan::Up: target = Current - 1; break;
    case Scan::Down: target = Current + 1; break;
    case Scan::PgUp: target = Current - Rect.Height; break;
    case Scan::PgDn: target = Current + Rect.Height; break;
    case Scan::Home: target = 0; break;
    case Scan::End: target = Count() - 1; break;
    default: return;
  }
  // Draw clamps into range; the bound here only keeps the 16-bit field sane.
  Current = static_cast<std::int16_t>(std::clamp(target, -1, Count()));
  // Set for each movement key, even when the highlight was already at the end and stays there.
  Moved = 1;
  Draw();
}
