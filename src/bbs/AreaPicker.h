#pragma once
class ListerCore;
// F2 and Alt-C: choose a conference and a file area and list its directory.
void PickArea(ListerCore& app);
