#pragma once
#include "platform/CountedString.h"

class ListerCore;
struct FileArea;
struct Conference;
// F2 and Alt-C: choose a conference and a file area and list its directory.
void PickArea(ListerCore& app);
// The same window to choose an area for something else (F6 moves files
// there): true with the chosen area, false when the sysop left it. The
// listing does not change.
bool ChooseArea(ListerCore& app, Conference*& conference, FileArea*& area);
// After a SetPath to area's directory that succeeded (before: the listed
// directory until then): area becomes the current one and the listing is
// loaded again unless it already shows that area.
void EnterArea(ListerCore& app, const CountedString<67>& before, Conference& conference, FileArea& area);
