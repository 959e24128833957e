// Construction and shut-down of the application object: the whole start-up
// (settings, conferences, the directory to list, the first screen and
// listing) and the shut-down (write back, exit image).
#include "app/ListerApp.h"

#include "app/ExitImage.h"
#include "bbs/AreaPicker.h"
#include "config/Settings.h"
#include "filelist/Listing.h"
#include "screen/Screen.h"

ListerApp::ListerApp() { SetRect(ListPanel, 1, 11, 80, 10 + ListRows); }

std::optional<StartupFailure> ListerApp::Start() {
  if (std::optional<StartupFailure> failure = StartCore(*this)) return failure;
  ClearScreen();
  SetPath(*this, "");
  FindCurrentArea(*this);
  DrawLayout();
  DrawKeyBar(1);
  DrawStatusLine();
  SetCursor(1, 11);
  if (!CurrentConference) {
    PickArea(*this);
    // Cancelled, or nothing to pick: the start directory without an area.
    if (!CurrentConference) LoadListing(*this);
  } else {
    LoadListing(*this);
  }
  RepaintNow();
  return std::nullopt;
}

void ListerApp::Shutdown() {
  // The exit image must be the last thing on the screen: write back first,
  // then draw it.
  UnwrittenReport = FinishCore(*this);
  ClearScreen();
  ShowExitImage(UnwrittenReport.empty());
  SetCursor(1, 19);
}
