/*
 * Gathers the outcomes of a run and shows them in a window as tall as they need. Add changes only
 * Done and Lines, so the caller sets Verb and the tagged counts before ShowRunSummary reads them
 * through Headline.
 */
#include "app/RunSummary.h"

#include <algorithm>

#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "external/ViewFile.h"
#include "screen/PickList.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr int Left = 3;
constexpr int Right = 78;
constexpr int Top = 5;
// The lines shown at once; more scroll.
constexpr int MostRows = 12;

}  // namespace

void RunSummary::Add(std::string_view name, const Outcome& outcome) {
  if (outcome.IsDone()) {
    ++Done;
    return;
  }
  // The reason wins over the notice, and a plain word stands in when both are empty.
  std::string reason = outcome.Reason.empty() ? outcome.Notice : outcome.Reason;
  if (reason.empty()) reason = outcome.Kind == OutcomeKind::Failed ? "failed" : "refused";
  Lines.push_back(std::string(name) + ": " + reason);
}

std::string RunSummary::Headline() const {
  std::string text = std::string(Verb) + " " + IntToText(Done) + " of " + IntToText(Tagged);
  if (LeftTagged > 0) text += "; stopped, " + IntToText(LeftTagged) + " left tagged";
  return text + ".";
}

void ShowRunSummary(const RunSummary& summary) {
  const int rows = std::min(static_cast<int>(summary.Lines.size()), MostRows);
  ScreenRect rect;
  // With 12 rows the frame spans rows 5 to 19, the headline is on 6 and the list on 7 to 18.
  SetRect(rect, Left, Top, Right, Top + rows + 2);
  ScreenWindow window;
  window.Open(rect, DoubleTopBox, Settings.FrameColor);
  WriteAt(Left + 2, Top + 1, Fit(summary.Headline(), static_cast<std::size_t>(Right - Left - 3)), Settings.TextColor);
  // Without lines the frame's bottom is already on row 7, where the list would start.
  if (rows == 0) {
    SetCursor(Left + 2, Top + 1);
    TakeKey();
    return;
  }
  ScreenRect listRect;
  SetRect(listRect, Left + 1, Top + 2, Right - 1, Top + 1 + rows);
  PickList list(listRect, Settings.SelectBarColor, Settings.TextColor);
  for (const std::string& line : summary.Lines) list.Add(" " + line);
  list.Draw();
  KeyCode key;
  do {
    list.HandleKey(key);
  } while (key.Char == 1 || list.Moved);
}
