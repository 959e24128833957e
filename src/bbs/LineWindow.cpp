/*
 * Draws a frame with a centred title and a key hint on its borders, then runs a pick list inside
 * it until a key closes it. The list handles the key first, and the loop then looks at which one
 * it was.
 */
#include "bbs/LineWindow.h"

#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "platform/console/Keyboard.h"
#include "screen/PickList.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

int ShowLines(std::string_view title, const std::vector<std::string>& lines, bool choosing) {
  constexpr int Left = 1, Top = 2, Right = 80, Bottom = 24;
  ScreenRect frame;
  SetRect(frame, Left, Top, Right, Bottom);
  ScreenWindow window;
  window.Open(frame, SingleBox, Settings.FrameColor);
  const std::string heading = " " + std::string(title) + " ";
  // In the width of 80, a heading of 11 characters starts at column 1 + 69 / 2 = 35.
  WriteAt(Left + (Right - Left + 1 - static_cast<int>(heading.size())) / 2, Top, heading, Settings.FrameColor);
  const std::string_view help = choosing ? " Enter goes there, Esc returns " : " Esc returns ";
  WriteAt(Right - 1 - static_cast<int>(help.size()), Bottom, help, Settings.FrameColor);
  ScreenRect inside;
  SetRect(inside, Left + 1, Top + 1, Right - 1, Bottom - 1);
  PickList list(inside, Settings.SelectBarColor, Settings.SelectColor);
  for (const std::string& line : lines) list.Add(line);
  for (;;) {
    list.Draw();
    KeyCode key;
    list.HandleKey(key);
    if (key.Char == Char::Escape || (key.Char == 0 && key.Scan == Scan::F10)) return -1;
    // An empty list has no line to return, so Enter gives -1 there too.
    if (key.Char == Char::Enter) return choosing && list.Count() > 0 ? list.Current : -1;
  }
}
