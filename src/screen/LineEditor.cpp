/*
 * Edits one line of text in place on the screen, or flips a Yes/No value. Each round of Edit first
 * lets Show clamp the cursor and redraw, then reads a key and passes it to the handler for
 * extended or for typed keys. A handler's false ends the loop, with the key left for the caller.
 * The insert and delete steps rely on the clamped CursorPos, so Show has to run before them.
 */
#include "screen/LineEditor.h"

#include <string>

#include "platform/console/Keyboard.h"
#include "screen/Screen.h"

namespace {
constexpr std::uint8_t FirstTyped = 31;
constexpr std::uint8_t LastTyped = 254;
}  // namespace

void LineEditor::Init(int x, int y, int width, std::uint8_t color, std::string_view text) {
  X = static_cast<std::uint8_t>(x);
  Y = static_cast<std::uint8_t>(y);
  Width = static_cast<std::uint8_t>(width);
  Color = color;
  Text = text;
  CursorPos = 1;
}

void LineEditor::Place(int x, int y, int width, std::string_view text) {
  X = static_cast<std::uint8_t>(x);
  Y = static_cast<std::uint8_t>(y);
  Width = static_cast<std::uint8_t>(width);
  Text = text;
}

void LineEditor::Insert(char ch) {
  std::string s = Text.Str();
  // CursorPos must lie between 1 and length + 1, or insert throws; the Show before each key
  // ensures it.
  s.insert(static_cast<std::size_t>(CursorPos - 1), 1, ch);
  Text = s;  // a full text loses its last character
}

void LineEditor::DeleteAt(int position) {
  std::string s = Text.Str();
  s.erase(static_cast<std::size_t>(position - 1), 1);
  Text = s;
}

void LineEditor::Show() {
  const int length = static_cast<int>(Text.Size());
  // The order matters: field first, then text, then the lower bound. With Width 10, three
  // characters and CursorPos 12, it goes to 10 and then to 4.
  if (CursorPos > Width) CursorPos = Width;
  if (CursorPos > length + 1) CursorPos = static_cast<std::uint8_t>(length + 1);
  if (CursorPos < 1) CursorPos = 1;  // a field of width 0
  SetCursor(X + CursorPos - 1, Y);
  // The field does not scroll: text beyond Width is kept but not drawn, and the blanks wipe what a
  // deletion leaves behind.
  std::string shown(Text.View().substr(0, Width));
  shown.resize(Width, ' ');
  WriteAt(X, Y, shown, Color);
}

bool LineEditor::EditingKey(std::uint8_t scan) {
  const int length = static_cast<int>(Text.Size());
  switch (scan) {
    case Scan::Right:
      // At the end of the text or in the last column, Right is not consumed, so the caller can use
      // it to change fields.
      if (CursorPos > length || CursorPos >= Width) return false;
      ++CursorPos;
      return true;
    case Scan::Left:
      if (CursorPos <= 1) return false;
      --CursorPos;
      return true;
    case Scan::Home: CursorPos = 1; return true;
    case Scan::End:
      // length + 1 of a full text is 256, past the byte; Show pulls it into
      // the field anyway.
      CursorPos = static_cast<std::uint8_t>(length < 255 ? length + 1 : 255);
      return true;
    case Scan::Del:
      if (CursorPos <= length) DeleteAt(CursorPos);
      return true;
    default: return false;
  }
}

bool LineEditor::TypedKey(std::uint8_t ch) {
  if (ch == Char::Backspace) {
    // At position 1 there is nothing to delete, yet the key still counts as consumed.
    if (CursorPos > 1) {
      --CursorPos;
      DeleteAt(CursorPos);
    }
    return true;
  }
  if (ch < FirstTyped || ch > LastTyped) return false;
  Insert(static_cast<char>(ch));
  const int next = CursorPos + 1;
  // With Width 10, a character typed at position 10 makes next 11: it is stored, but Edit still
  // returns with it in key, so the caller must not insert it again.
  CursorPos = static_cast<std::uint8_t>(next <= 255 ? next : 255);
  // Typing past the field's end leaves it, so a form moves on to the next.
  return next <= Width;
}

void LineEditor::Edit(KeyCode& key) {
  for (;;) {
    Show();
    key.Char = ReadKey();
    if (key.Char == 0) {
      key.Scan = ReadKey();
      if (!EditingKey(key.Scan)) return;
    } else if (!TypedKey(key.Char)) {
      return;
    }
  }
}

void LineEditor::EditYesNo(KeyCode& key) {
  for (;;) {
    if (YesNo) {
      WriteAt(X, Y, "Yes  ", Color);
      SetCursor(X + 3, Y);
    } else {
      WriteAt(X, Y, "No   ", Color);
      SetCursor(X + 2, Y);
    }
    key.Char = ReadKey();
    if (key.Char == 0) {
      key.Scan = ReadKey();
      return;
    }
    std::uint8_t upper = key.Char >= 'a' && key.Char <= 'z' ? key.Char - 'a' + 'A' : key.Char;
    // Space toggles and Y or N sets the value, then the loop redraws. Any other key ends the loop
    // with its original case still in key.
    if (upper == ' ') YesNo = YesNo ? 0 : 1;
    else if (upper == 'Y') YesNo = 1;
    else if (upper == 'N') YesNo = 0;
    else return;
  }
}
