// Construction and destruction of the application object: the whole
// start-up (settings, conferences, the directory to list, the first screen
// and listing) and the shut-down (write back, free, exit image).
#include "app/ListerApp.h"

#include <cstring>

#include "app/ExitImage.h"
#include "app/Lifecycle.h"
#include "bbs/AreaPicker.h"
#include "bbs/Conferences.h"
#include "config/Settings.h"
#include "filelist/Listing.h"
#include "filelist/Sorting.h"
#include "platform/Video.h"
#include "screen/Screen.h"

namespace {
std::string UnwrittenReport;
}

const std::string& UnwrittenChangesReport() { return UnwrittenReport; }

ListerCore::ListerCore() {
  UnwrittenReport.clear();
  ReadSettings();
  Conferences.Create(10, 5);
  Entries.Create(20, 20);
  SortOrder = LessByOrder;
  EntryTotal = 0;
  TaggedCount = 0;
  SetRect(ListPanel, 1, 11, 80, 25);
  LoadConferences(*this);
}

ListerCore::~ListerCore() {
  if (!FlushListing(*this)) UnwrittenReport = LastWriteFailure.empty() ? "changes could not be written" : LastWriteFailure;
  Entries.Clear();
  Conferences.Clear();
}

ListerApp::ListerApp() {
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
  DrawList();
}

ListerApp::~ListerApp() {
  // The core part runs after this body, but the exit image must be the last
  // thing on the screen: write back first, then draw it.
  if (!FlushListing(*this)) UnwrittenReport = LastWriteFailure.empty() ? "changes could not be written" : LastWriteFailure;
  ClearScreen();
  std::memcpy(Video().Bytes, ExitImage, ExitImageBytes);
  SetCursor(1, 19);
}
