#pragma once
// A one-row text field, always in insert mode, that can also act as a Yes/No
// switch. It reads the keyboard itself and returns the first key it does not
// consume; the caller decides whether that key accepts, cancels or moves on.
#include <cstdint>
#include <string_view>

#include "platform/CountedString.h"
#include "screen/KeyCode.h"

class LineEditor {
 public:
  void Init(int x, int y, int width, std::uint8_t color, std::string_view text);
  // Moves the editor to another field; CursorPos and Color stay.
  void Place(int x, int y, int width, std::string_view text);
  template <std::size_t N>
  void Init(int x, int y, int width, std::uint8_t color, const CountedString<N>& text) {
    Init(x, y, width, color, text.View());
  }
  template <std::size_t N>
  void Place(int x, int y, int width, const CountedString<N>& text) {
    Place(x, y, width, text.View());
  }
  // Both leave the ending key in key (Scan only changed for extended keys).
  void Edit(KeyCode& key);
  void EditYesNo(KeyCode& key);

  std::uint8_t X = 0;
  std::uint8_t Y = 0;
  std::uint8_t CursorPos = 1;  // 1-based insertion position
  std::uint8_t Width = 0;
  CountedString<255> Text;
  std::uint8_t Color = 0;
  std::uint8_t YesNo = 0;

 private:
  // Pulls the cursor into the text and the field, and draws both.
  void Show();
  // The steps of Edit: true when the key was the editor's own (a cursor move
  // or an edit), false when it ends the edit and goes to the caller.
  bool EditingKey(std::uint8_t scan);
  bool TypedKey(std::uint8_t ch);
  void Insert(char ch);
  void DeleteAt(int position);
};
