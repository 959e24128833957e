#pragma once
// The five orders of the listing and the sort.
#include "filelist/ListEntry.h"

class ListerApp;

bool LessByName(const ListEntry& a, const ListEntry& b);
bool LessByExt(const ListEntry& a, const ListEntry& b);
bool LessByTime(const ListEntry& a, const ListEntry& b);
bool LessBySize(const ListEntry& a, const ListEntry& b);
bool LessByOrder(const ListEntry& a, const ListEntry& b);
// Sorts Entries by SortOrder, then redraws the list panel.
void SortEntries(ListerApp& app);
