// The conference and area picker: two pick lists side by side in a window;
// Enter switches the listing to the chosen area's directory.
#include "bbs/AreaPicker.h"

#include <string>

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "filelist/Listing.h"
#include "platform/dos/Dos.h"
#include "platform/console/Keyboard.h"
#include "screen/KeyCode.h"
#include "screen/PickList.h"
#include "screen/Screen.h"
#include "screen/ScreenWindow.h"

namespace {

constexpr std::uint8_t MessageAttr = 0x0F;
constexpr int PathLineWidth = 59;

void WaitForAnyKey() {
  while (!KeyPressed()) {
  }
  if (ReadKey() == 0) ReadKey();
}

void ShowNothingToPick() {
  WriteAt(12, 5, "No selections avaiable ...", MessageAttr);
  if (Settings.ConfigBbsMissing) {
    std::string full;
    std::string expected = Settings.BbsHome.Str() + "Config.BBS";
    if (DosFullPath(expected, full) != DosOk) full = expected;
    WriteAt(12, 7, "Config file not found \"" + full + "\"", MessageAttr);
    WriteAt(12, 8, "Run Oblivion/2 to create one", MessageAttr);
  }
  WaitForAnyKey();
}

void FillAreas(PickList& list, const Conference& conference) {
  list.Clear();
  conference.Areas.ForEach([&](const FileArea& area) { list.Add(area.Record.AreaName.View()); });
}

std::string PathLine(const FileArea* area) {
  std::string text = area ? area->Record.AreaPath.Str() : std::string();
  text.resize(PathLineWidth, ' ');
  return text;
}

}  // namespace

void PickArea(ListerCore& app) {
  ScreenRect frame;
  SetRect(frame, 10, 4, 70, 21);
  ScreenWindow window;
  window.Open(frame, SingleBox, Settings.FrameColor);
  if (app.Conferences.Count() == 0) {
    ShowNothingToPick();
    window.Close();
    return;
  }

  ScreenRect confRect, areaRect;
  SetRect(confRect, 11, 5, 38, 19);
  SetRect(areaRect, 41, 5, 69, 19);
  PickList confList, areaList;
  confList.Init(confRect, Settings.SelectBarColor, Settings.SelectColor);
  areaList.Init(areaRect, Settings.SelectBarColor, Settings.SelectColor);
  PickList* focus = &confList;

  Conference* shownConf = app.CurrentConference;
  FileArea* shownArea = app.CurrentArea;
  if (!shownConf) {
    shownConf = app.Conferences.At(0);
    shownArea = shownConf->Areas.At(0);
  }
  app.Conferences.ForEach([&](const Conference& c) { confList.Add(c.Record.ConfName.View()); });
  FillAreas(areaList, *shownConf);
  confList.Current = static_cast<std::int16_t>(app.Conferences.IndexOf(shownConf));
  areaList.Current = static_cast<std::int16_t>(shownArea ? shownConf->Areas.IndexOf(shownArea) : 0);
  areaList.Draw();

  bool chosen = false;
  for (bool looking = true; looking;) {
    focus->Draw();
    WriteAt(11, 20, PathLine(shownArea), MessageAttr);
    KeyCode key;
    focus->HandleKey(key);
    if (key.Char == 0 && key.Scan == Scan::Right) focus = &areaList;
    else if (key.Char == 0 && key.Scan == Scan::Left) focus = &confList;
    else if (key.Char == Char::Tab) focus = focus == &confList ? &areaList : &confList;
    else if ((key.Char == 0 && key.Scan == Scan::F10) || key.Char == Char::Escape) looking = false;
    // A conference without areas has nothing to choose: Enter does nothing.
    else if (key.Char == Char::Enter && shownArea) { chosen = true; looking = false; }

    if (confList.Moved) {
      shownConf->LastAreaIndex = static_cast<std::int16_t>(shownArea ? areaList.Current : 0);
      shownConf = app.Conferences.At(confList.Current);
      FillAreas(areaList, *shownConf);
      areaList.Current = shownConf->LastAreaIndex;
      areaList.Draw();
      shownArea = shownConf->Areas.At(areaList.Current);
    }
    if (focus == &areaList && areaList.Moved) shownArea = shownConf->Areas.At(areaList.Current);
  }
  CountedString<67> before = app.Directory;
  bool switched = chosen && SetPath(app, shownArea->Record.AreaPath.View());
  if (chosen && !switched) {
    // The listing still belongs to the previous area (or to none): the chosen
    // area must not become current, or the old records would later be written
    // into its database.
    WriteAt(11, 20, PathLine(nullptr), MessageAttr);
    std::string message = "Cannot list " + shownArea->Record.AreaPath.Str();
    message.resize(PathLineWidth, ' ');
    WriteAt(11, 20, message.substr(0, PathLineWidth), MessageAttr);
    WaitForAnyKey();
  }
  confList.Done();
  areaList.Done();
  window.Close();
  if (!switched) return;

  FileArea* previousArea = app.CurrentArea;
  app.CurrentArea = shownArea;
  app.CurrentConference = shownConf;
  // Reload when the directory changed, and also when another area shares the
  // listed directory: the entries on screen carry the previous area's records.
  if (!(app.Directory == before) || previousArea != shownArea) LoadListing(app);
  app.RedrawList = 1;
}
