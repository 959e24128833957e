#pragma once
#include <string_view>

#include "platform/CountedString.h"

class ListerCore;
struct FileArea;
struct Conference;
// F2 and Alt-C: choose a conference and a file area and list its directory.
void PickArea(ListerCore& app);
// The same window to choose where the listed entries go (F6 moves them
// there): the title in its frame, a heading over each list with the one that
// has the focus lit and the other list's choice marked, and the listed
// area marked and refused. True with the chosen area, false when the sysop
// left it. The listing does not change.
bool ChooseArea(ListerCore& app, std::string_view title, Conference*& conference, FileArea*& area);
// After a SetPath to area's directory that succeeded (before: the listed
// directory until then): area becomes the current one and the listing is
// loaded again unless it already shows that area.
void EnterArea(ListerCore& app, const CountedString<67>& before, Conference& conference, FileArea& area);
