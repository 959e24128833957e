#pragma once
// A scrolling single-choice list of one-line texts in a fixed rectangle. It
// moves its highlight on the cursor keys and hands every key to its caller.
// It starts empty with its rectangle and colours, and gives its items back
// when it is destroyed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/KeyCode.h"
#include "screen/Screen.h"

class PickList {
 public:
  PickList(const ScreenRect& rect, std::uint8_t highlightColor, std::uint8_t normalColor);
  // Stores the text padded with blanks and cut to Width.
  void Add(std::string_view text);
  void Clear();
  void Draw();
  // Reads at most one key; Char 1 when none was waiting.
  void HandleKey(KeyCode& key);

  int Count() const { return static_cast<int>(Items.size()); }

  ScreenRect Rect;
  std::int16_t Current = 0;
  std::int16_t Top = 0;
  std::uint8_t HighlightColor = 0;
  std::uint8_t NormalColor = 0;
  std::uint8_t Moved = 0;
  std::vector<std::string> Items;  // each exactly Rect.Width characters
};
