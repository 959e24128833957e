// The main loop: a non-blocking keyboard poll that runs the cursor and tag
// keys as they are read, the command table's row for every other key, and
// the per-entry command loop over the tagged entries.
#include <cstdint>

#include "app/Commands.h"
#include "app/ConfirmQuit.h"
#include "app/ListerApp.h"
#include "filelist/Listing.h"
#include "platform/Platform.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/Process.h"

namespace {

// While a quick find runs, the pause that ends it must be noticed: the idle
// check would sleep until the clock's next minute, so look every 50 ms.
bool KeyWithinFindPause() {
  if (KeyPressedNow()) return true;
  DosDelay(50);
  return KeyPressedNow();
}

}  // namespace

void ListerApp::PollInput() {
  LastChar = 1;
  InputEvent = false;
  // The shift state is read after the wait: what ended it may be a Ctrl or
  // Alt going down or up, which the key bar must show at once.
  const bool pressed = Find.Active() ? KeyWithinFindPause() : KeyPressed();
  const std::uint8_t shift = ShiftFlags();
  if (shift != ShiftState) {
    InputEvent = true;
    ShiftState = shift;
  }
  if (pressed) {
    LastChar = ReadKey();
    InputEvent = true;
    if (LastChar == 0) LastScan = ReadKey();
    const Command* row = FindCommand(LastChar, LastScan);
    if (row && row->OnRead) row->Run(*this, *row);
  }
  if (RedrawList) DrawList();
}

void ListerApp::ApplyToEntries(const Command& row) { ApplyToEntries(row, row.PerEntry); }

void ListerApp::ApplyToEntries(const Command& row, const EntryAction& action) {
  // An empty list has no entry to start from; nothing to visit.
  if (!CurrentEntry) return;
  StopBatch = false;
  ListEntry* start = CurrentEntry;
  for (ListEntry& e : Entries) e.Done = 0;
  if (TaggedCount() == 0) {
    if (!PendingTermination()) VisitEntry(CurrentIndex, row.Applies, action);
  } else {
    // One walk down the list: an action removes at most the entry it runs
    // on and tags none, so every tagged entry left lies at or below the walk.
    int i = 0;
    while (TaggedCount() > 0 && !StopBatch && !PendingTermination()) {
      while (i < Entries.Count() && !Entries.At(i)->Tagged) ++i;
      if (i >= Entries.Count()) break;
      VisitEntry(i, row.Applies, action);
    }
  }
  // Back on the start entry; when it left the list, where the batch ended.
  // Only the start entry's address is compared then, never followed.
  const int startIndex = Entries.IndexOf(start);
  SelectIndex(startIndex >= 0 ? startIndex : CurrentIndex);
  DrawList();
}

void ListerApp::VisitEntry(int index, EntryTest applies, const EntryAction& action) {
  SelectIndex(index);
  DrawList();
  ListEntry& entry = *CurrentEntry;
  Untag(entry);
  entry.Done = 1;
  if (action && (!applies || applies(*this))) {
    if (entry.Flags & NoDosForm) RefuseNoDosForm(entry);
    else action(*this);
  }
}

void ListerApp::Run() {
  bool running = true;
  // A termination signal ends the loop like a quit key; the write back follows.
  while (running && !PendingTermination()) {
    PollInput();
    if (!InputEvent) {
      Find.Idle(*this);
      DrawStatusLine();
      continue;
    }
    const bool typed = LastChar != 1;  // a shift change is no key
    if (typed && LastChar != 0 && Find.Key(*this, LastChar)) continue;
    if (typed && Find.Active()) {
      // Any other key ends the find; Escape only that.
      Find.End(*this);
      if (LastChar == Char::Escape) continue;
    }
    const Command* row = FindCommand(LastChar, LastScan);
    if (row && !row->OnRead) {
      if (row->Quits) running = !ConfirmQuit(*this);
      else if (row->Run) row->Run(*this, *row);
      else if (row->PerEntry) ApplyToEntries(*row);
    }
    DrawKeyBar(1);
  }
}
