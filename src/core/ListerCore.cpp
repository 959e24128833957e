#include "core/ListerCore.h"

ListerCore::ListerCore() {
  Conferences.Create(10, 5);
  Entries.Create(20, 20);
}

void ListerCore::SelectIndex(int index) {
  const int count = Entries.Count();
  if (index >= count) index = count - 1;
  if (index < 0) index = 0;
  CurrentIndex = static_cast<std::int16_t>(index);
  if (CurrentIndex < TopIndex) TopIndex = CurrentIndex;
  else if (CurrentIndex >= TopIndex + ListRows) TopIndex = static_cast<std::int16_t>(CurrentIndex - ListRows + 1);
  CurrentEntry = Entries.At(CurrentIndex);
}

ListerCore::~ListerCore() {
  Entries.Clear();
  Conferences.Clear();
}

void ListerCore::Tag(ListEntry& entry) {
  if (entry.Tagged) return;
  entry.Tagged = 1;
  ++taggedCount_;
}

void ListerCore::Untag(ListEntry& entry) {
  if (!entry.Tagged) return;
  entry.Tagged = 0;
  --taggedCount_;
}

void ListerCore::RemoveEntry(ListEntry& entry) {
  Untag(entry);
  CurrentEntry = nullptr;
  Entries.Remove(&entry);
}

void ListerCore::ClearEntries() {
  Entries.Clear();
  taggedCount_ = 0;
  CurrentEntry = nullptr;
  CurrentIndex = 0;
  TopIndex = 0;
}
