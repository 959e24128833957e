// The fixed main screen: header and status line (row 1), the record panel
// (rows 2-9), the key bar (row 10) and the list panel (rows 11-25).
#include "app/ScreenLayout.h"

#include <cstdio>
#include <string>

#include "app/Commands.h"
#include "app/ListerApp.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/ListLine.h"
#include "filelist/Listing.h"
#include "platform/console/Video.h"
#include "platform/dos/Process.h"
#include "screen/Screen.h"

namespace {

// The key bar has five label sets: the main screen's plain, Ctrl and Alt
// bars, drawn from the command table, and the record editor's plain and
// Ctrl bars.
constexpr int KeyLabelSets = 5;
constexpr int FirstRecordEditorSet = 4;
constexpr const char* Blank = "      ";
constexpr const char* RecordEditorLabels[2][10] = {
    {Blank, "Save  ", "DIZ   ", Blank, Blank, "Insert", Blank, "Delete", Blank, "Cancel"},
    {Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank},
};

constexpr const char* DigitRow = "1       2       3       4       5       6       7       8       9       10      ";
constexpr std::uint8_t BlankRowAttr = 0x07;

struct PanelLabel {
  int X, Y;
  const char* Text;
};
constexpr PanelLabel PanelLabels[] = {
    {1, 2, "Path    :"}, {1, 3, "FileName:"}, {1, 4, "WhenUp  :"},  {1, 5, "Uploader:"}, {1, 6, "Password:"},
    {1, 7, "SendTo  :"}, {1, 8, "# of DLs:"}, {17, 8, "Points  :"}, {1, 9, "FreeFile:"}, {17, 9, "Offline :"},
};

const char* YesNoText(std::uint8_t value) { return value ? "Yes  " : "No   "; }

// Whether the screen shows text at (x, y), every cell of it in attr.
bool Shows(int x, int y, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int cx = x + static_cast<int>(i);
    if (Video().CharAt(cx, y) != static_cast<std::uint8_t>(text[i]) || Video().AttrAt(cx, y) != attr) return false;
  }
  return true;
}

}  // namespace

std::string FreeMemoryText(unsigned long long bytes) {
  // Four digits and a unit letter. The kilobyte figure is the classic one;
  // hosts have far more memory than four digits of kilobytes can show, so
  // larger figures move on to megabytes and gigabytes in the same columns.
  unsigned long long value = bytes / 1024;
  char unit = 'k';
  if (value > 9999) {
    value /= 1024;
    unit = 'M';
  }
  if (value > 9999) {
    value /= 1024;
    unit = 'G';
  }
  if (value > 9999) value = 9999;
  char text[8];
  std::snprintf(text, sizeof text, "%4llu%c", value, unit);
  return text;
}

int ShownLabelSet(int set, unsigned shiftState) {
  if (shiftState & 0x03) return set;
  int shown = set;
  if (shiftState & 0x04) shown = set + 1;
  else if (shiftState & 0x08) shown = set + 2;
  // The record editor has no Alt set: it keeps its base set then.
  return shown >= 1 && shown <= KeyLabelSets ? shown : set;
}

void ListerApp::DrawLayout() {
  ClearScreen();
  FillCells(1, 1, 80, ' ', Settings.InfoColor);
  DrawHeader(*this);
  WriteAt(1, 10, DigitRow, Settings.KeyNumberColor);
  for (const PanelLabel& label : PanelLabels) WriteAt(label.X, label.Y, label.Text, Settings.TextColor);
  for (int line = 1; line <= 8; ++line)
    WriteAt(33, line + 1, std::string(1, static_cast<char>('0' + line)) + ":", Settings.TextColor);
}

// The idle main loop draws the status line on every pass; it is drawn anew,
// and the free memory read, only when the counter or the clock's minute
// changed or something painted over it. So an idle program shows nothing
// new, and its check for a key sleeps.
void ListerApp::DrawStatusLine() {
  const std::string counter = ("[" + IntToText(TaggedCount()) + "/" + IntToText(EntryTotal()) + "]    ").substr(0, 9);
  const std::string clock = FormatDateTime(CurrentPackedTime());
  if (!ShownFreeMemory.empty() && Shows(49, 1, counter, Settings.InfoColor) &&
      Shows(58, 1, ShownFreeMemory, Settings.InfoColor) && Shows(65, 1, clock, Settings.InfoColor))
    return;
  ShownFreeMemory = FreeMemoryText(DosFreeMemory());
  WriteAt(49, 1, counter, Settings.InfoColor);
  WriteAt(58, 1, ShownFreeMemory, Settings.InfoColor);
  WriteAt(65, 1, clock, Settings.InfoColor);
}

void ListerApp::DrawKeyBar(int set) {
  int shown = ShownLabelSet(set, ShiftState);
  for (int k = 1; k <= 10; ++k) {
    int x = k == 10 ? 75 : 8 * k - 6;
    const std::string_view label = shown >= FirstRecordEditorSet
                                       ? RecordEditorLabels[shown - FirstRecordEditorSet][k - 1]
                                       : CommandLabel(shown, k);
    WriteAt(x, 10, label, Settings.KeyLabelColor);
  }
}

void ListerApp::DrawInfoPanel() {
  const std::uint8_t attr = Settings.EditColor;
  if (!CurrentEntry() || !(CurrentEntry()->Flags & InDatabase)) {
    for (int y = 2; y <= 7; ++y) FillCells(11, y, 22, ' ', attr);
    for (int y = 8; y <= 9; ++y) {
      FillCells(11, y, 5, ' ', attr);
      FillCells(27, y, 6, ' ', attr);
    }
    for (int y = 2; y <= 9; ++y) FillCells(36, y, 45, ' ', attr);
    return;
  }
  const AreaFileRecord& r = CurrentEntry()->Record;
  WriteAt(11, 2, Fit(r.Path.View(), 22), attr);
  WriteAt(11, 3, Fit(r.FileName.View(), 22), attr);
  WriteAt(11, 4, Fit(FormatDateTime(r.WhenUp), 22), attr);
  WriteAt(11, 5, Fit(r.Uploader.View(), 22), attr);
  // The download password is a secret: only its length shows.
  WriteAt(11, 6, Fit(std::string(r.Password.Size(), '*'), 22), attr);
  WriteAt(11, 7, Fit(r.SendTo.View(), 22), attr);
  WriteAt(11, 8, Fit(IntToText(r.Downloads), 5), attr);
  WriteAt(27, 8, Fit(IntToText(r.Points), 6), attr);
  WriteAt(11, 9, YesNoText(r.FreeFile), attr);
  WriteAt(27, 9, YesNoText(r.Offline), attr);
  for (int line = 0; line < 8; ++line) WriteAt(36, line + 2, Fit(r.DescLines[line].View(), 45), attr);
}

void ListerApp::DrawList() {
  const int height = ListPanel.Height;
  // An empty list has nothing to highlight: blank rows and a blank record
  // panel (SelectIndex left no current entry).
  SetCursor(1, ListPanel.Y1);
  for (int r = 0; r < height; ++r) {
    const int i = TopIndex() + r;
    const int y = ListPanel.Y1 + r;
    ListEntry* entry = Entries.At(i);
    if (!entry) {
      FillCells(1, y, 80, ' ', BlankRowAttr);
      continue;
    }
    entry->Line[0] = MarkerGlyph(*entry);
    if (entry->Line.Size() == 0) entry->Line.Length = 1;
    StatusColors pair = Settings.StatusPair(entry->Status);
    if (i == CurrentIndex()) {
      WriteAt(1, y, entry->Line.View(), pair.Bar);
      SetCursor(1, y);
    } else {
      WriteAt(1, y, entry->Line.View(), pair.Normal);
    }
  }
  DrawInfoPanel();
}
