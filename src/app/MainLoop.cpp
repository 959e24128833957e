// The main loop: a non-blocking keyboard poll, the navigation and tag keys,
// one dispatch table for every other key, and the per-entry command loop
// over the tagged entries.
#include <cstdint>

#include "app/ListerApp.h"
#include "bbs/AreaPicker.h"
#include "bbs/CreditDialog.h"
#include "bbs/DeleteEntry.h"
#include "external/AddToBbs.h"
#include "external/ChildRunner.h"
#include "external/ViewFile.h"
#include "filelist/DescriptionEditor.h"
#include "filelist/Listing.h"
#include "filelist/RecordEditor.h"
#include "filelist/Sorting.h"
#include "platform/console/Keyboard.h"

namespace {

using EntryAction = void (*)(ListerCore& app);

void NoAction(ListerCore&) {}

// Enter: the record editor on a record, else add while an area is listed,
// else view.
void EnterAction(ListerCore& app) {
  if (app.CurrentEntry->Flags & InDatabase) EditRecord(app);
  else if (app.CurrentArea) AddToBbs(app);
  else ViewFile(app);
}

// The per-entry action of the key being dispatched; false for a key that
// has none.
bool PerEntryAction(std::uint8_t ch, std::uint8_t scan, EntryAction& action) {
  if (ch == Char::Enter) action = EnterAction;
  else if (ch == Char::Tab) action = EditDescription;
  else if (ch != 0) return false;
  else switch (scan) {
      case Scan::F1: action = EditDescription; break;
      case Scan::F3: action = ViewFile; break;
      case Scan::F4: action = EditRecord; break;
      case Scan::F5: action = AddToBbs; break;
      case Scan::F7: action = CreditDialog; break;
      case Scan::F8: action = DeleteEntry; break;
      case Scan::CtrlF9: action = NoAction; break;
      default: return false;
    }
  return true;
}

// Whether the action applies to the current entry; one that does not is
// still untagged and marked done.
bool ActionApplies(ListerCore& app, std::uint8_t ch, std::uint8_t scan) {
  const ListEntry& e = *app.CurrentEntry;
  if (ch == Char::Tab) return e.Flags & OnDisk;
  if (ch == 0 && scan == Scan::F4) return e.Flags & InDatabase;
  if (ch == 0 && scan == Scan::F5) return app.CurrentConference != nullptr;
  return true;
}

}  // namespace

void ListerApp::PollInput() {
  LastChar = 1;
  InputEvent = 0;
  std::uint8_t shift = ShiftFlags();
  if (shift != ShiftState) {
    InputEvent = 1;
    ShiftState = shift;
  }
  if (KeyPressed()) {
    LastChar = ReadKey();
    InputEvent = 1;
    if (LastChar == 0) {
      LastScan = ReadKey();
      const int height = ListPanel.Height;
      switch (LastScan) {
        case Scan::Up: CurrentIndex = static_cast<std::int16_t>(CurrentIndex - 1); RedrawList = 1; break;
        case Scan::Down: CurrentIndex = static_cast<std::int16_t>(CurrentIndex + 1); RedrawList = 1; break;
        case Scan::PgUp: CurrentIndex = static_cast<std::int16_t>(CurrentIndex - height); RedrawList = 1; break;
        case Scan::PgDn: CurrentIndex = static_cast<std::int16_t>(CurrentIndex + height); RedrawList = 1; break;
        case Scan::Home: CurrentIndex = 0; RedrawList = 1; break;
        case Scan::End: CurrentIndex = static_cast<std::int16_t>(Entries.Count() - 1); RedrawList = 1; break;
        default: break;
      }
    } else if (LastChar == ' ' && CurrentEntry) {
      ListEntry* entry = CurrentEntry;
      CurrentIndex = static_cast<std::int16_t>(CurrentIndex + 1);
      RedrawList = 1;
      entry->Tagged = entry->Tagged ? 0 : 1;
      TaggedCount = static_cast<std::int16_t>(TaggedCount + (entry->Tagged ? 1 : -1));
      entry->Line[0] = MarkerGlyph(*entry);
    }
  }
  if (RedrawList) DrawList();
}

void ListerApp::ApplyToEntries() {
  EntryAction action = nullptr;
  if (PerEntryAction(LastChar, LastScan, action)) ApplyToEntries(action);
}

void ListerApp::ApplyToEntries(EntryAction action) {
  // An empty list has no entry to start from; nothing to visit.
  if (!CurrentEntry) return;
  const std::uint8_t ch = LastChar, scan = LastScan;
  StopBatch = 0;
  ListEntry* start = CurrentEntry;
  Entries.ForEach([](ListEntry& e) { e.Done = 0; });
  if (TaggedCount == 0) TaggedCount = 1;
  while (TaggedCount > 0 && !StopBatch) {
    ListEntry* entry = Entries.FirstThat([](const ListEntry& e) { return e.Tagged != 0; });
    // The delete command may have removed the start entry: only its address
    // is compared then, never followed.
    if (!entry && Entries.IndexOf(start) < 0) break;
    if (!entry) entry = start;
    CurrentIndex = static_cast<std::int16_t>(Entries.IndexOf(entry));
    DrawList();
    entry->Tagged = 0;
    entry->Done = 1;
    if (action && CurrentEntry && ActionApplies(*this, ch, scan)) action(*this);
    --TaggedCount;
  }
  int startIndex = Entries.IndexOf(start);
  if (startIndex >= 0) CurrentIndex = static_cast<std::int16_t>(startIndex);
  DrawList();
}

void ListerApp::Run() {
  bool running = true;
  while (running) {
    PollInput();
    if (!InputEvent) {
      DrawStatusLine();
      continue;
    }
    if (LastChar == 0) {
      switch (LastScan) {
        case Scan::F2:
        case Scan::AltC: PickArea(*this); break;
        case Scan::F1:
        case Scan::F3:
        case Scan::F4:
        case Scan::F5:
        case Scan::F7:
        case Scan::F8:
        case Scan::CtrlF9: ApplyToEntries(); break;
        case Scan::F10:
        case Scan::AltX: running = false; break;
        case Scan::AltJ: RunCommandLine(*this, ""); break;
        case Scan::AltF1: ChangeDirectory(); break;
        case Scan::CtrlF3: SortOrder = LessByName; SortEntries(*this); break;
        case Scan::CtrlF4: SortOrder = LessByExt; SortEntries(*this); break;
        case Scan::CtrlF5: SortOrder = LessByTime; SortEntries(*this); break;
        case Scan::CtrlF6: SortOrder = LessBySize; SortEntries(*this); break;
        case Scan::CtrlF7: SortOrder = LessByOrder; SortEntries(*this); break;
        default: break;
      }
    } else if (LastChar == Char::Enter) {
      if (TaggedCount > 0) {
        ApplyToEntries();
      } else if (CurrentEntry && (CurrentEntry->Attr & AttrDirectory)) {
        std::string path = Directory.Str() + CurrentEntry->Name.Str();
        SetPath(*this, path);
        FindCurrentArea(*this);
        LoadListing(*this);
        RedrawList = 1;
      } else {
        ApplyToEntries();
      }
    } else if (LastChar == Char::Tab) {
      ApplyToEntries();
    } else if (LastChar == Char::Escape) {
      running = false;
    }
    DrawKeyBar(1);
  }
}
