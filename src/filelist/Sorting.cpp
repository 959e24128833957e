// The orders of the listing: byte order of names and extensions, signed
// time and size, and the order of the last load.
#include "filelist/Sorting.h"

bool LessByName(const ListEntry& a, const ListEntry& b) { return a.Name.View() < b.Name.View(); }

std::string_view NameExtension(std::string_view name) {
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1, 4);
}

bool LessByExt(const ListEntry& a, const ListEntry& b) {
  return NameExtension(a.Name.View()) < NameExtension(b.Name.View());
}

bool LessByTime(const ListEntry& a, const ListEntry& b) { return a.Time < b.Time; }
bool LessBySize(const ListEntry& a, const ListEntry& b) { return a.Size < b.Size; }

void SortRange(EntryList<ListEntry>& entries, EntryLess less, int first, int last) {
  // The two halves of a partition are sorted apart, so the order in which
  // they are done does not change the result: the smaller is done by
  // recursion and the larger by the loop, which bounds the depth.
  while (first < last) {
    int i = first;
    int j = last;
    // The pivot is this entry wherever the exchanges move it.
    const ListEntry* pivot = entries.At((first + last) / 2);
    do {
      while (less(*entries.At(i), *pivot)) ++i;
      while (less(*pivot, *entries.At(j))) --j;
      if (i <= j) {
        entries.Swap(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - first < last - i) {
      if (first < j) SortRange(entries, less, first, j);
      first = i;
    } else {
      if (i < last) SortRange(entries, less, i, last);
      last = j;
    }
  }
}

void SortList(EntryList<ListEntry>& entries, EntryLess less) {
  if (entries.Count() >= 1 && less) SortRange(entries, less, 0, entries.Count() - 1);
}
