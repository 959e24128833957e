// The conference and area picker: two pick lists side by side in a window;
// Enter switches the listing to the chosen area's directory.
#include "bbs/AreaPicker.h"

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

void FillAreas(PickList& list, const Conference& conference) {
  list.Clear();
  conference.Areas.ForEach([&](const FileArea& area) { list.Add(area.Record.AreaName.View()); });
}

// The area's directory, and a warning when its database name is refused.
std::string PathLine(const FileArea* area) {
  if (area && !AreaDatabaseNameValid(*area))
    return Fit(area->Record.AreaPath.Str() + "  (database name refused)", PathLineWidth);
  return Fit(area ? area->Record.AreaPath.View() : std::string_view(), PathLineWidth);
}

// One of the picker's two lists, side by side in rows 5-19.
ScreenRect ListRect(int left, int right) {
  ScreenRect rect;
  SetRect(rect, left, 5, right, 19);
  return rect;
}

// The two lists and what they show while the picker is open. The lists keep
// pointers to their own items, so the picker never moves once opened.
class Picker {
 public:
  explicit Picker(ListerCore& app)
      : app_(app),
        confList_(ListRect(11, 38), Settings.SelectBarColor, Settings.SelectColor),
        areaList_(ListRect(41, 69), Settings.SelectBarColor, Settings.SelectColor) {}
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
    FillAreas(areaList_, *ShownConf);
    confList_.Current = static_cast<std::int16_t>(app_.Conferences.IndexOf(ShownConf));
    areaList_.Current = static_cast<std::int16_t>(ShownArea ? ShownConf->Areas.IndexOf(ShownArea) : 0);
    areaList_.Draw();
  }

  // Reads keys until the sysop chooses (true) or leaves (false).
  bool Choose() {
    for (;;) {
      focus_->Draw();
      WriteAt(11, 20, PathLine(ShownArea), MessageAttr);
      KeyCode key;
      focus_->HandleKey(key);
      if (key.Char == 0 && key.Scan == Scan::Right) focus_ = &areaList_;
      else if (key.Char == 0 && key.Scan == Scan::Left) focus_ = &confList_;
      else if (key.Char == Char::Tab) focus_ = focus_ == &confList_ ? &areaList_ : &confList_;
      else if ((key.Char == 0 && key.Scan == Scan::F10) || key.Char == Char::Escape) return false;
      // A conference without areas has nothing to choose: Enter does nothing.
      else if (key.Char == Char::Enter && ShownArea) return true;
      FollowMoves();
    }
  }

  Conference* ShownConf = nullptr;
  FileArea* ShownArea = nullptr;

 private:
  // A new conference shows its areas at the one last shown there.
  void FollowMoves() {
    if (confList_.Moved) {
      ShownConf->LastAreaIndex = static_cast<std::int16_t>(ShownArea ? areaList_.Current : 0);
      ShownConf = app_.Conferences.At(confList_.Current);
      FillAreas(areaList_, *ShownConf);
      areaList_.Current = ShownConf->LastAreaIndex;
      areaList_.Draw();
      ShownArea = ShownConf->Areas.At(areaList_.Current);
    }
    if (focus_ == &areaList_ && areaList_.Moved) ShownArea = ShownConf->Areas.At(areaList_.Current);
  }

  ListerCore& app_;
  PickList confList_, areaList_;
  PickList* focus_ = &confList_;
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

bool ChooseArea(ListerCore& app, Conference*& conference, FileArea*& area) {
  ScreenWindow window;
  if (!OpenPickerWindow(app, window)) return false;
  Picker picker(app);
  picker.Open();
  const bool chosen = picker.Choose();
  conference = picker.ShownConf;
  area = picker.ShownArea;
  return chosen;
}

void PickArea(ListerCore& app) {
  ScreenWindow window;
  if (!OpenPickerWindow(app, window)) return;
  Picker picker(app);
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
  app.RedrawList = 1;
}
