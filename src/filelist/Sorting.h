#pragma once
// The five orders of the listing and the sort.
#include <string_view>

#include "core/EntryList.h"
#include "core/ListEntry.h"

class ListerCore;

bool LessByName(const ListEntry& a, const ListEntry& b);
bool LessByExt(const ListEntry& a, const ListEntry& b);
bool LessByTime(const ListEntry& a, const ListEntry& b);
bool LessBySize(const ListEntry& a, const ListEntry& b);
// The text after a name's first dot, at most 4 characters.
std::string_view NameExtension(std::string_view name);

// Sorts Entries by SortOrder, then redraws the list panel.
void SortEntries(ListerCore& app);
// The sort itself: a quicksort that moves the entries (not copies of them),
// not stable, on positions first to last of the list.
void SortRange(EntryList<ListEntry>& entries, EntryLess less, int first, int last);
// The whole list; an empty list or no test leaves it as it is.
void SortList(EntryList<ListEntry>& entries, EntryLess less);
