// The main loop: a non-blocking keyboard poll, the navigation and tag keys,
// one key table for every other key, and the per-entry command loop over the
// tagged entries.
#include <cstdint>
#include <string>

#include "app/ConfirmQuit.h"
#include "app/ListerApp.h"
#include "bbs/AreaPicker.h"
#include "bbs/CreditDialog.h"
#include "bbs/DeleteEntry.h"
#include "bbs/MoveEntry.h"
#include "external/AddToBbs.h"
#include "external/ChildRunner.h"
#include "external/ViewFile.h"
#include "filelist/DescriptionEditor.h"
#include "filelist/Listing.h"
#include "filelist/RecordEditor.h"
#include "filelist/Sorting.h"
#include "platform/Platform.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/Process.h"

namespace {

using EntryAction = void (*)(ListerCore& app);
// Whether a per-entry action applies to the current entry; one it refuses is
// still untagged and marked done.
using EntryTest = bool (*)(const ListerCore& app);

void NoAction(ListerCore&) {}

// Enter: the record editor on a record, else add while an area is listed,
// else view.
void EnterAction(ListerCore& app) {
  if (app.CurrentEntry->Flags & InDatabase) EditRecord(app);
  else if (app.CurrentArea) AddToBbs(app);
  else ViewFile(app);
}

bool EntryOnDisk(const ListerCore& app) { return app.CurrentEntry->Flags & OnDisk; }
bool EntryInDatabase(const ListerCore& app) { return app.CurrentEntry->Flags & InDatabase; }
bool ConferenceChosen(const ListerCore& app) { return app.CurrentConference != nullptr; }

// Enter on a directory lists it, unless entries are tagged; otherwise it is
// the per-entry Enter action.
void EnterKey(ListerApp& app) {
  if (app.TaggedCount == 0 && app.CurrentEntry && (app.CurrentEntry->Attr & AttrDirectory)) {
    const ListEntry& entry = *app.CurrentEntry;
    std::string path;
    // "." and ".." name the listed directory and its parent, on purpose.
    if (entry.Name == ".") path = app.Directory.Str() + ".";
    else if (entry.Name == "..") path = app.Directory.Str() + "..";
    else if (!EntryPath(app.Directory.View(), entry, path)) return;
    SetPath(app, path);
    FindCurrentArea(app);
    LoadListing(app);
    app.RedrawList = 1;
  } else {
    app.ApplyToEntries(EnterAction);
  }
}

template <EntryLess Order>
void SortBy(ListerApp& app) {
  app.SortOrder = Order;
  SortEntries(app);
}

void PickAreaKey(ListerApp& app) { PickArea(app); }

bool FileOnDisk(const ListerCore& app) {
  return (app.CurrentEntry->Flags & OnDisk) && !(app.CurrentEntry->Attr & AttrDirectory);
}

// F6: the target area first, once, then every tagged entry (or the current
// one) moves there.
void MoveKey(ListerApp& app) {
  Conference* conference = nullptr;
  FileArea* area = nullptr;
  const bool chosen = ChooseArea(app, conference, area);
  app.DrawList();
  if (!chosen || !area) return;
  SetMoveTarget(area);
  app.ApplyToEntries(MoveEntry);
  SetMoveTarget(nullptr);
}
void ShellKey(ListerApp& app) { RunCommandLine(app, ""); }
void ChangeDirectoryKey(ListerApp& app) { app.ChangeDirectory(); }

// What a key does: a per-entry action run on every tagged entry (or the
// current one), a command on the whole listing, or the end of the loop.
struct KeyCommand {
  std::uint8_t Char;  // 0: an extended key, named by Scan
  std::uint8_t Scan;
  EntryAction PerEntry;
  EntryTest Applies;  // null: every entry
  void (*Command)(ListerApp& app);
  bool Quits;
};

// clang-format off
constexpr KeyCommand KeyCommands[] = {
    {Char::Enter, 0, EnterAction, nullptr, EnterKey, false},
    {Char::Tab, 0, EditDescription, EntryOnDisk, nullptr, false},
    {Char::Escape, 0, nullptr, nullptr, nullptr, true},
    {0, Scan::F1, EditDescription, nullptr, nullptr, false},
    {0, Scan::F2, nullptr, nullptr, PickAreaKey, false},
    {0, Scan::AltC, nullptr, nullptr, PickAreaKey, false},
    {0, Scan::F3, ViewFile, nullptr, nullptr, false},
    {0, Scan::F4, EditRecord, EntryInDatabase, nullptr, false},
    {0, Scan::F5, AddToBbs, ConferenceChosen, nullptr, false},
    {0, Scan::F6, MoveEntry, FileOnDisk, MoveKey, false},
    {0, Scan::F7, CreditDialog, nullptr, nullptr, false},
    {0, Scan::F8, DeleteEntry, nullptr, nullptr, false},
    {0, Scan::CtrlF9, NoAction, nullptr, nullptr, false},
    {0, Scan::F10, nullptr, nullptr, nullptr, true},
    {0, Scan::AltX, nullptr, nullptr, nullptr, true},
    {0, Scan::AltJ, nullptr, nullptr, ShellKey, false},
    {0, Scan::AltF1, nullptr, nullptr, ChangeDirectoryKey, false},
    {0, Scan::CtrlF3, nullptr, nullptr, SortBy<LessByName>, false},
    {0, Scan::CtrlF4, nullptr, nullptr, SortBy<LessByExt>, false},
    {0, Scan::CtrlF5, nullptr, nullptr, SortBy<LessByTime>, false},
    {0, Scan::CtrlF6, nullptr, nullptr, SortBy<LessBySize>, false},
    {0, Scan::CtrlF7, nullptr, nullptr, SortBy<LessByOrder>, false},
};
// clang-format on

const KeyCommand* FindKeyCommand(std::uint8_t ch, std::uint8_t scan) {
  for (const KeyCommand& k : KeyCommands)
    if (k.Char == ch && (ch != 0 || k.Scan == scan)) return &k;
  return nullptr;
}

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
  InputEvent = 0;
  std::uint8_t shift = ShiftFlags();
  if (shift != ShiftState) {
    InputEvent = 1;
    ShiftState = shift;
  }
  if (Find.Active() ? KeyWithinFindPause() : KeyPressed()) {
    LastChar = ReadKey();
    InputEvent = 1;
    if (LastChar == 0) {
      LastScan = ReadKey();
      const int height = ListPanel.Height;
      switch (LastScan) {
        case Scan::Up:
          CurrentIndex = static_cast<std::int16_t>(CurrentIndex - 1);
          RedrawList = 1;
          break;
        case Scan::Down:
          CurrentIndex = static_cast<std::int16_t>(CurrentIndex + 1);
          RedrawList = 1;
          break;
        case Scan::PgUp:
          CurrentIndex = static_cast<std::int16_t>(CurrentIndex - height);
          RedrawList = 1;
          break;
        case Scan::PgDn:
          CurrentIndex = static_cast<std::int16_t>(CurrentIndex + height);
          RedrawList = 1;
          break;
        case Scan::Home:
          CurrentIndex = 0;
          RedrawList = 1;
          break;
        case Scan::End:
          CurrentIndex = static_cast<std::int16_t>(Entries.Count() - 1);
          RedrawList = 1;
          break;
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

void ListerApp::ApplyToEntries(EntryAction action) {
  // An empty list has no entry to start from; nothing to visit.
  if (!CurrentEntry) return;
  // The key that started the batch decides which entries the action takes.
  const KeyCommand* key = FindKeyCommand(LastChar, LastScan);
  const EntryTest applies = key ? key->Applies : nullptr;
  StopBatch = 0;
  ListEntry* start = CurrentEntry;
  Entries.ForEach([](ListEntry& e) { e.Done = 0; });
  if (TaggedCount == 0) TaggedCount = 1;
  while (TaggedCount > 0 && !StopBatch && !PendingTermination()) {
    ListEntry* entry = Entries.FirstThat([](const ListEntry& e) { return e.Tagged != 0; });
    // The delete command may have removed the start entry: only its address
    // is compared then, never followed.
    if (!entry && Entries.IndexOf(start) < 0) break;
    if (!entry) entry = start;
    CurrentIndex = static_cast<std::int16_t>(Entries.IndexOf(entry));
    DrawList();
    entry->Tagged = 0;
    entry->Done = 1;
    if (action && CurrentEntry && (!applies || applies(*this))) {
      if (CurrentEntry->Flags & NoDosForm) RefuseNoDosForm(*CurrentEntry);
      else action(*this);
    }
    --TaggedCount;
  }
  int startIndex = Entries.IndexOf(start);
  if (startIndex >= 0) CurrentIndex = static_cast<std::int16_t>(startIndex);
  DrawList();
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
    if (const KeyCommand* key = FindKeyCommand(LastChar, LastScan)) {
      if (key->Quits) running = !ConfirmQuit(*this);
      else if (key->Command) key->Command(*this);
      else ApplyToEntries(key->PerEntry);
    }
    DrawKeyBar(1);
  }
}
