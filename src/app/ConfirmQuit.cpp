/*
 * Tries the pending writes before the program may end; if that fails, wraps the failure text into
 * a window sized to it and lets the answer to a question below decide.
 */
#include "app/ConfirmQuit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbs/Users.h"
#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "filelist/Listing.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr int Left = 3;
constexpr int Right = 78;
constexpr int Top = 5;
// 72 columns: text starts at column 5 and reaches 76 at most, so column 77 stays blank before the
// frame at 78.
constexpr int TextWidth = Right - Left - 3;
constexpr std::size_t MostLines = 8;

// Each failure of LastWriteFailure on lines of its own, long ones wrapped.
std::vector<std::string> FailureLines(const std::string& failures) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= failures.size() && lines.size() < MostLines) {
    std::size_t end = failures.find("; ", start);
    if (end == std::string::npos) end = failures.size();
    for (std::size_t at = start; at < end && lines.size() < MostLines; at += TextWidth)
      lines.push_back(failures.substr(at, std::min<std::size_t>(TextWidth, end - at)));
    // Skips the two-character separator; after the last piece this is size + 2, which ends the
    // loop.
    start = end + 2;
  }
  return lines;
}

}  // namespace

bool ConfirmQuit(ListerCore& app) {
  if (!app.AreaDirty && !app.DescriptionsDirty) return true;
  if (FlushListing(app)) return true;
  // What stays unwritten, above the question; both windows give back the
  // listing they cover.
  const std::vector<std::string> lines = FailureLines(app.LastWriteFailure);
  // One line gives bottom 9: heading on row 6, text on 7, row 8 blank, the question on 10.
  const int bottom = Top + static_cast<int>(lines.size()) + 3;
  ScreenRect rect;
  SetRect(rect, Left, Top, Right, bottom);
  ScreenWindow window;
  window.Open(rect, DoubleTopBox, Settings.FrameColor);
  WriteAt(Left + 2, Top + 1, "Not written:", Settings.TextColor);
  for (std::size_t i = 0; i < lines.size(); ++i)
    WriteAt(Left + 2, Top + 2 + static_cast<int>(i), lines[i], Settings.TextColor);
  return Confirm(Left + 10, bottom + 1, "Quit anyway, without these changes?", false);
}
