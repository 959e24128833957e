/*
 * Keeps the cursor, the panel's first row, the current entry and the tag count in step with the
 * entry list. Removing or clearing entries drops the current entry, so SelectIndex must run again
 * before CurrentEntry gives one.
 */
#include "core/ListerCore.h"

ListerCore::ListerCore() {
  Conferences.Create(10, 5);
  Entries.Create(20, 20);
}

void ListerCore::SelectIndex(int index) {
  const int count = Entries.Count();
  // In an empty list this gives -1, which the next line lifts to 0.
  if (index >= count) index = count - 1;
  if (index < 0) index = 0;
  currentIndex_ = index;
  // With 15 rows from 0 on, index 20 moves topIndex_ to 6.
  if (currentIndex_ < topIndex_) topIndex_ = currentIndex_;
  else if (currentIndex_ >= topIndex_ + ListRows) topIndex_ = currentIndex_ - ListRows + 1;
  currentEntry_ = Entries.At(currentIndex_);
}

void ListerCore::RepaintNow() {
  repaintPending_ = false;
  DrawList();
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
  currentEntry_ = nullptr;
  Entries.Remove(&entry);
}

void ListerCore::RemoveEntries(const std::function<bool(const ListEntry&)>& leaves) {
  currentEntry_ = nullptr;
  Entries.RemoveIf([&](const ListEntry& entry) {
    if (!leaves(entry)) return false;
    if (entry.Tagged) --taggedCount_;
    return true;
  });
}

void ListerCore::ClearEntries() {
  Entries.Clear();
  taggedCount_ = 0;
  currentEntry_ = nullptr;
  currentIndex_ = 0;
  topIndex_ = 0;
}
