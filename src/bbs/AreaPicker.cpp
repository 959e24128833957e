// The conference and area picker: two pick lists side by side in a window;
// Enter switches the listing to the chosen area's directory.
#include "bbs/AreaPicker.h"

#include <optional>
#include <string>

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "filelist/Listing.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/Dos.h"
#include "screen/KeyCode.h"
#include "screen/PickList.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr std::uint8_t MessageAttr = 0x0F;
constexpr int PathLineWidth = 59;

void WaitForAnyKey() {
  while (!KeyPressed()) {}
  if (ReadKey() == 0) ReadKey();
}

void ShowNothingToPick() {
  WriteAt(12, 5, "No selections avaiable ...", MessageAttr);
  if (Settings.ConfigBbsMissing) {
    std::string full;
    std::string expected = Settings.BbsHome.Str() + "Config.BBS";
    if (DosFullPath(expected, full) != DosOk) full = expected;
    // The frame's inside ends at column 69: a long path keeps its end there.
    constexpr std::size_t Room = 69 - 12 + 1;
    std::string line = "Config file not found \"" + full + "\"";
    if (line.size() > Room) line = "Config file not found \"..." + line.substr(line.size() - (Room - 26));
    WriteAt(12, 7, line, MessageAttr);
    WriteAt(12, 8, "Run Oblivion/2 to create one", MessageAttr);
  }
  WaitForAnyKey();
}

// What marks the listed area in a picker that chooses where its entries go.
constexpr std::string_view ListedMark = " (listed)";

// The areas of conference; with listing, the listed one is marked.
void FillAreas(PickList& list, const Conference& conference, const ListerCore* listing) {
  list.Clear();
  conference.Areas.ForEach([&](const FileArea& area) {
    if (listing && IsListedArea(*listing, area))
      list.Add(Fit(area.Record.AreaName.View(), list.Rect.Width - ListedMark.size()) + std::string(ListedMark));
    else list.Add(area.Record.AreaName.View());
  });
}

// The area's directory, and a warning when its database name is refused.
std::string PathLine(const FileArea* area) {
  if (area && !AreaDatabaseNameValid(*area))
    return Fit(area->Record.AreaPath.Str() + "  (database name refused)", PathLineWidth);
  return Fit(area ? area->Record.AreaPath.View() : std::string_view(), PathLineWidth);
}

// One of the picker's two lists, side by side from row top to row 19.
ScreenRect ListRect(int left, int top, int right) {
  ScreenRect rect;
  SetRect(rect, left, top, right, 19);
  return rect;
}

// Where the lists of a picker lie. A picker that chooses where the listed
// entries go has a heading row over them and a column before each for the
// mark of the choice in the list without the focus.
struct PickerLayout {
  int Top = 5;
  int ConfLeft = 11;
  int AreaLeft = 41;
};
constexpr PickerLayout AreaPickerLayout{};
constexpr PickerLayout TargetPickerLayout{6, 12, 42};
constexpr std::uint8_t ChoiceMark = 0x10;  // the right-pointing triangle

// The two lists and what they show while the picker is open. The lists keep
// pointers to their own items, so the picker never moves once opened. A
// target picker (forTarget) shows which list has the focus and refuses the
// listed area; the plain one shows neither.
class Picker {
 public:
  Picker(ListerCore& app, bool forTarget)
      : app_(app),
        forTarget_(forTarget),
        layout_(forTarget ? TargetPickerLayout : AreaPickerLayout),
        confList_(ListRect(layout_.ConfLeft, layout_.Top, 38), Settings.SelectBarColor, Settings.SelectColor),
        areaList_(ListRect(layout_.AreaLeft, layout_.Top, 69), Settings.SelectBarColor, Settings.SelectColor) {}
  Picker(const Picker&) = delete;
  Picker& operator=(const Picker&) = delete;

  // The lists, on the current conference and area or else the first ones.
  void Open() {
    ShownConf = app_.CurrentConference;
    ShownArea = app_.CurrentArea;
    if (!ShownConf) {
      ShownConf = app_.Conferences.At(0);
      ShownArea = ShownConf->Areas.At(0);
    }
    app_.Conferences.ForEach([&](const Conference& c) { confList_.Add(c.Record.ConfName.View()); });
    FillAreas(areaList_, *ShownConf, Listing());
    confList_.Current = static_cast<std::int16_t>(app_.Conferences.IndexOf(ShownConf));
    areaList_.Current = static_cast<std::int16_t>(ShownArea ? ShownConf->Areas.IndexOf(ShownArea) : 0);
    DrawOther(areaList_);
  }

  // Reads keys until the sysop chooses (true) or leaves (false).
  bool Choose() {
    for (;;) {
      DrawFocus();
      WriteAt(11, 20, refusal_.empty() ? PathLine(ShownArea) : Fit(refusal_, PathLineWidth), MessageAttr);
      KeyCode key;
      focus_->HandleKey(key);
      if (key.Char != 1) refusal_.clear();
      PickList* before = focus_;
      if (const std::optional<bool> ended = Act(key)) return *ended;
      FollowMoves();
      if (forTarget_ && focus_ != before) DrawOther(*before);
    }
  }

  Conference* ShownConf = nullptr;
  FileArea* ShownArea = nullptr;

 private:
  // What a key does besides a move in the list: the focus moves, or the
  // picker ends (true with a choice, false when left).
  std::optional<bool> Act(const KeyCode& key) {
    if (key.Char == 0 && key.Scan == Scan::Right) focus_ = &areaList_;
    else if (key.Char == 0 && key.Scan == Scan::Left) focus_ = &confList_;
    else if (key.Char == Char::Tab) focus_ = focus_ == &confList_ ? &areaList_ : &confList_;
    else if ((key.Char == 0 && key.Scan == Scan::F10) || key.Char == Char::Escape) return false;
    // A conference without areas has nothing to choose: Enter does nothing.
    else if (key.Char == Char::Enter && ShownArea) {
      if (!forTarget_ || !IsListedArea(app_, *ShownArea)) return true;
      refusal_ = "The entries are listed from this area: choose another";
    }
    return std::nullopt;
  }

  const ListerCore* Listing() const { return forTarget_ ? &app_ : nullptr; }

  // The list with the focus, with its bar. A target picker lights the
  // focused list's heading and clears its mark column.
  void DrawFocus() {
    focus_->Draw();
    if (!forTarget_) return;
    DrawHeadings();
    DrawMarks(*focus_, false);
  }

  // A list without the focus. In the plain picker it keeps its bar; in a
  // target picker its choice is drawn as an item with a mark before it, so
  // that the one bar on screen is where the keys go.
  void DrawOther(PickList& list) {
    if (!forTarget_) {
      list.Draw();
      return;
    }
    const std::uint8_t bar = list.HighlightColor;
    list.HighlightColor = list.NormalColor;
    list.Draw();
    list.HighlightColor = bar;
    DrawMarks(list, list.Count() != 0);
    // Draw put the cursor into that list; the focused one draws next.
  }

  // The column before list: blank, or with the mark at its choice.
  void DrawMarks(const PickList& list, bool marked) {
    const int x = list.Rect.X1 - 1;
    for (int y = list.Rect.Y1; y <= list.Rect.Y2; ++y) FillCells(x, y, 1, ' ', list.NormalColor);
    if (marked) FillCells(x, list.Rect.Y1 + list.Current - list.Top, 1, ChoiceMark, list.NormalColor);
  }

  void DrawHeadings() {
    const auto heading = [&](const PickList& list, std::string_view text) {
      WriteAt(list.Rect.X1, layout_.Top - 1, Fit(text, list.Rect.Width),
              &list == focus_ ? list.HighlightColor : list.NormalColor);
    };
    heading(confList_, "Conference");
    heading(areaList_, "File area");
  }

  // A new conference shows its areas at the one last shown there.
  void FollowMoves() {
    if (confList_.Moved) {
      ShownConf->LastAreaIndex = static_cast<std::int16_t>(ShownArea ? areaList_.Current : 0);
      ShownConf = app_.Conferences.At(confList_.Current);
      FillAreas(areaList_, *ShownConf, Listing());
      areaList_.Current = ShownConf->LastAreaIndex;
      if (focus_ == &areaList_) areaList_.Draw();
      else DrawOther(areaList_);
      ShownArea = ShownConf->Areas.At(areaList_.Current);
    }
    if (focus_ == &areaList_ && areaList_.Moved) ShownArea = ShownConf->Areas.At(areaList_.Current);
  }

  ListerCore& app_;
  const bool forTarget_;
  const PickerLayout layout_;
  PickList confList_, areaList_;
  PickList* focus_ = &confList_;
  std::string refusal_;  // why Enter chose nothing, on the path line until the next key
};

// The chosen area's directory could not become the listing's path: the
// listing still belongs to the previous area (or to none), so the chosen area
// must not become current, or the old records would later be written into
// its database.
void ShowCannotList(const FileArea& area) {
  WriteAt(11, 20, PathLine(nullptr), MessageAttr);
  WriteAt(11, 20, Fit("Cannot list " + area.Record.AreaPath.Str(), PathLineWidth), MessageAttr);
  WaitForAnyKey();
}

// Opens the picker's window; false (and the window closed again after a key)
// when there is nothing to pick.
bool OpenPickerWindow(const ListerCore& app, ScreenWindow& window) {
  ScreenRect frame;
  SetRect(frame, 10, 4, 70, 21);
  window.Open(frame, SingleBox, Settings.FrameColor);
  if (app.Conferences.Count() != 0) return true;
  ShowNothingToPick();
  window.Close();
  return false;
}

}  // namespace

bool ChooseArea(ListerCore& app, std::string_view title, Conference*& conference, FileArea*& area) {
  ScreenWindow window;
  if (!OpenPickerWindow(app, window)) return false;
  const std::string framed = " " + std::string(title) + " ";
  WriteAt(10 + (61 - static_cast<int>(framed.size())) / 2, 4, framed, Settings.FrameColor);
  Picker picker(app, true);
  picker.Open();
  const bool chosen = picker.Choose();
  conference = picker.ShownConf;
  area = picker.ShownArea;
  return chosen;
}

void PickArea(ListerCore& app) {
  ScreenWindow window;
  if (!OpenPickerWindow(app, window)) return;
  Picker picker(app, false);
  picker.Open();
  const bool chosen = picker.Choose();
  CountedString<67> before = app.Directory;
  const bool switched = chosen && SetPath(app, picker.ShownArea->Record.AreaPath.View());
  if (chosen && !switched) ShowCannotList(*picker.ShownArea);
  window.Close();
  if (!switched) return;
  EnterArea(app, before, *picker.ShownConf, *picker.ShownArea);
}

void EnterArea(ListerCore& app, const CountedString<67>& before, Conference& conference, FileArea& area) {
  FileArea* previousArea = app.CurrentArea;
  app.CurrentArea = &area;
  app.CurrentConference = &conference;
  // Reload when the directory changed, and also when another area shares the
  // listed directory: the entries on screen carry the previous area's records.
  if (!(app.Directory == before) || previousArea != &area) LoadListing(app);
  app.RequestRepaint();
}
