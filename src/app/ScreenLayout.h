#pragma once
// Pieces of the main screen that other commands reuse.
#include <string>

class ListerCore;

// The free-memory field of the status line: five columns, "k", "M" or "G".
std::string FreeMemoryText(unsigned long long bytes);
// The label set shown for a base set under a shift state.
int ShownLabelSet(int set, unsigned shiftState);
