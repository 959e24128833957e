#pragma once
// Pieces of the main screen that other commands reuse.
#include <string>

class ListerCore;

// The header text of row 1: conference and area name, or the directory.
std::string HeaderText(const ListerCore& app);
// Writes the header text at column 2 of row 1, padded or cut to 55.
void DrawHeader(const ListerCore& app);
// The free-memory field of the status line: five columns, "k", "M" or "G".
std::string FreeMemoryText(unsigned long long bytes);
// The label set shown for a base set under a shift state.
int ShownLabelSet(int set, unsigned shiftState);
