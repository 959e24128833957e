#include "core/ListerCore.h"

ListerCore::ListerCore() {
  Conferences.Create(10, 5);
  Entries.Create(20, 20);
  EntryTotal = 0;
  TaggedCount = 0;
  SetRect(ListPanel, 1, 11, 80, 25);
}

ListerCore::~ListerCore() {
  Entries.Clear();
  Conferences.Clear();
}
