#pragma once
// Alt-R: the area report of the whole BBS in a window to scroll through.
class AreaIndex;
class ListerCore;

void ShowAreaReport(ListerCore& app, AreaIndex& index);
