#pragma once
// A framed window over most of the screen that shows lines of text in a
// pick list: the cursor keys scroll, Escape and F10 close it. Used for
// what covers the whole BBS (the area report, the results of a search).
#include <string>
#include <string_view>
#include <vector>

// Shows lines under title until the sysop leaves; with choosing, Enter
// chooses the highlighted line, and its index is returned. -1: left
// without a choice (and always without choosing, where Enter closes too).
int ShowLines(std::string_view title, const std::vector<std::string>& lines, bool choosing);
