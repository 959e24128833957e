#pragma once
// The 80-column display line of an entry and its status, and the size and
// date-and-time column formats.
#include <string>
#include <string_view>

#include "core/ListEntry.h"

class ListerCore;

void BuildLine(ListerCore& app, ListEntry& entry);
void BuildAllLines(ListerCore& app);
// Renews the description column (41-80) of the entry's line.
void RenewDescriptionColumn(ListEntry& entry);
// The size column's text: "1.234,567", right-aligned in 10 characters, 11
// from 100,000,000 up, cut there. The listing's sizes are 32-bit; an
// archive's member may be larger and follows the same rule.
std::string FormatSize(std::int64_t n);
std::string FormatDateTime(PackedTime t);

// BuildLine for an entry listed in directory. With deriveMissing an empty
// description is derived from the record; true when that happened (the
// description file is then to be rewritten).
bool BuildEntryLine(ListEntry& entry, std::string_view directory, bool deriveMissing);
