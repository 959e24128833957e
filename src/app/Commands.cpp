// The rows of the command table and the commands on the whole listing.
#include "app/Commands.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ListerApp.h"
#include "bbs/AreaPicker.h"
#include "bbs/AreaReportWindow.h"
#include "bbs/CreditDialog.h"
#include "bbs/DeleteEntry.h"
#include "bbs/DuplicateCheck.h"
#include "bbs/FindFiles.h"
#include "bbs/MoveEntry.h"
#include "external/AddToBbs.h"
#include "external/ChildRunner.h"
#include "external/ViewFile.h"
#include "filelist/DescriptionEditor.h"
#include "filelist/Listing.h"
#include "filelist/RecordEditor.h"
#include "filelist/Sorting.h"
#include "platform/console/Keyboard.h"

namespace {

// The refusal of an entry the sysop kept out at the duplicate question
// (verb "Add" or "Move"); nothing when it may go on.
std::optional<Outcome> DuplicateRefusal(ListerApp& app, ListerCore& core, std::string_view verb) {
  if (PassesDuplicateCheck(core, app.Index, verb)) return std::nullopt;
  return Outcome::Refused("held by another area, skipped");
}

Outcome NoAction(ListerCore&) { return Outcome::Done(); }

// Enter: the record editor on a record, else add while an area is listed,
// else view.
Outcome EnterAction(ListerCore& app) {
  if (app.CurrentEntry()->Flags & InDatabase) return EditRecord(app);
  if (app.CurrentArea) return AddToBbs(app);
  return ViewFile(app);
}

bool EntryOnDisk(const ListerCore& app) { return app.CurrentEntry()->Flags & OnDisk; }
bool EntryInDatabase(const ListerCore& app) { return app.CurrentEntry()->Flags & InDatabase; }
bool ConferenceChosen(const ListerCore& app) { return app.CurrentConference != nullptr; }
bool FileOnDisk(const ListerCore& app) {
  return (app.CurrentEntry()->Flags & OnDisk) && !(app.CurrentEntry()->Attr & AttrDirectory);
}

// Enter on a directory lists it, unless entries are tagged; otherwise it is
// the per-entry Enter action.
void EnterKey(ListerApp& app, const Command& row) {
  if (app.TaggedCount() == 0 && app.CurrentEntry() && (app.CurrentEntry()->Attr & AttrDirectory)) {
    const ListEntry& entry = *app.CurrentEntry();
    std::string path;
    // "." and ".." name the listed directory and its parent, on purpose.
    if (entry.Name == ".") path = app.Directory.Str() + ".";
    else if (entry.Name == "..") path = app.Directory.Str() + "..";
    else if (!EntryPath(app.Directory.View(), entry, path)) return;
    SetPath(app, path);
    FindCurrentArea(app);
    LoadListing(app);
    app.RequestRepaint();
  } else {
    app.ApplyToEntries(row, [&app](ListerCore& core) {
      // Enter adds a file as F5 does, after the same check.
      const bool adds = !(core.CurrentEntry()->Flags & InDatabase) && core.CurrentArea;
      std::optional<Outcome> refused = adds ? DuplicateRefusal(app, core, "Add") : std::nullopt;
      return refused ? *refused : EnterAction(core);
    });
  }
}

// F6: the target area first, once, then every tagged entry (or the current
// one) moves there.
void MoveKey(ListerApp& app, const Command& row) {
  Conference* conference = nullptr;
  FileArea* area = nullptr;
  const bool chosen = ChooseArea(app, "Move to", conference, area);
  app.RepaintNow();
  if (!chosen || !area) return;
  if (app.TaggedCount() <= 1) {
    app.ApplyToEntries(row, [&app, area](ListerCore& core) {
      if (std::optional<Outcome> refused = DuplicateRefusal(app, core, "Move")) return *refused;
      return MoveEntry(core, *area);
    });
    return;
  }
  // Many entries share the writes: each database and DESCRIPT.ION once a batch.
  auto run = std::make_shared<MoveRun>(app, *area, true);
  app.ApplyToEntries(row, EntryBatch{.Queue = [&app, run](ListerCore& core) -> std::optional<Outcome> {
                                       if (std::optional<Outcome> refused = DuplicateRefusal(app, core, "Move"))
                                         return refused;
                                       return run->Queue();
                                     },
                                     .Full = [run] { return run->Full(); },
                                     .Settle = [run](ListerCore&) { return run->Settle(); }});
}

// F8: a run over many tagged entries deletes them with one write of each
// file; one entry is DeleteEntry's.
void DeleteKey(ListerApp& app, const Command& row) {
  if (app.TaggedCount() <= 1) return app.ApplyToEntries(row);
  auto run = std::make_shared<DeleteRun>(app);
  app.ApplyToEntries(row, EntryBatch{.Queue = [run](ListerCore&) { return run->Queue(); },
                                     .Full = nullptr,
                                     .Settle = [run](ListerCore&) { return run->Settle(); },
                                     .Quiet = true});
}

// F5: every tagged entry (or the current one) is added, each after the
// duplicate check.
void AddKey(ListerApp& app, const Command& row) {
  app.ApplyToEntries(row, [&app](ListerCore& core) {
    if (std::optional<Outcome> refused = DuplicateRefusal(app, core, "Add")) return *refused;
    return AddToBbs(core);
  });
}

void FindKey(ListerApp& app, const Command&) { FindFiles(app, app.Index); }
void AreaReportKey(ListerApp& app, const Command&) { ShowAreaReport(app, app.Index); }

template <EntryLess Order>
void SortBy(ListerApp& app, const Command&) {
  app.SortOrder = Order;
  SortEntries(app);
}

void PickAreaKey(ListerApp& app, const Command&) { PickArea(app); }
void ShellKey(ListerApp& app, const Command&) { RunCommandLine(app, ""); }
void ChangeDirectoryKey(ListerApp& app, const Command&) { app.ChangeDirectory(); }

// The cursor keys move the highlight; SelectIndex keeps it within the list.
void MoveCursor(ListerApp& app, int index) {
  app.SelectIndex(index);
  app.RequestRepaint();
}
void CursorUp(ListerApp& app, const Command&) { MoveCursor(app, app.CurrentIndex() - 1); }
void CursorDown(ListerApp& app, const Command&) { MoveCursor(app, app.CurrentIndex() + 1); }
void PageUp(ListerApp& app, const Command&) { MoveCursor(app, app.CurrentIndex() - ListerCore::ListRows); }
void PageDown(ListerApp& app, const Command&) { MoveCursor(app, app.CurrentIndex() + ListerCore::ListRows); }
void FirstEntry(ListerApp& app, const Command&) { MoveCursor(app, 0); }
void LastEntry(ListerApp& app, const Command&) { MoveCursor(app, app.Entries.Count() - 1); }

// Space tags or untags the current entry and moves on.
void ToggleTag(ListerApp& app, const Command&) {
  if (!app.CurrentEntry()) return;
  ListEntry* entry = app.CurrentEntry();
  MoveCursor(app, app.CurrentIndex() + 1);
  if (entry->Tagged) app.Untag(*entry);
  else app.Tag(*entry);
  entry->Line[0] = MarkerGlyph(*entry);
}

const std::vector<Command>& Table() {
  // Built on first use: the application object may be constructed before
  // this file's statics.
  static const std::vector<Command> rows = {
      {.Scan = Scan::Up, .Run = CursorUp, .OnRead = true},
      {.Scan = Scan::Down, .Run = CursorDown, .OnRead = true},
      {.Scan = Scan::PgUp, .Run = PageUp, .OnRead = true},
      {.Scan = Scan::PgDn, .Run = PageDown, .OnRead = true},
      {.Scan = Scan::Home, .Run = FirstEntry, .OnRead = true},
      {.Scan = Scan::End, .Run = LastEntry, .OnRead = true},
      {.Char = ' ', .Run = ToggleTag, .OnRead = true},
      {.Char = Char::Enter, .PerEntry = EnterAction, .DoneVerb = "Done", .Run = EnterKey},
      {.Char = Char::Tab,
       .Applies = EntryOnDisk,
       .NotApplicable = "not on disk",
       .PerEntry = EditDescription,
       .DoneVerb = "Described"},
      {.Char = Char::Escape, .Quits = true},
      {.Scan = Scan::F1, .Label = "Desc  ", .PerEntry = EditDescription, .DoneVerb = "Described"},
      {.Scan = Scan::F2, .Label = "ChConf", .Run = PickAreaKey},
      {.Scan = Scan::AltC, .Run = PickAreaKey},
      {.Scan = Scan::F3, .Label = "View  ", .PerEntry = ViewFile, .DoneVerb = "Viewed"},
      {.Scan = Scan::F4,
       .Label = "Edit  ",
       .Applies = EntryInDatabase,
       .NotApplicable = "not in the database",
       .PerEntry = EditRecord,
       .DoneVerb = "Edited"},
      {.Scan = Scan::F5,
       .Label = "Add   ",
       .Applies = ConferenceChosen,
       .NotApplicable = "no conference chosen",
       .DoneVerb = "Added",
       .Run = AddKey},
      {.Scan = Scan::F6,
       .Label = "Move  ",
       .Applies = FileOnDisk,
       .NotApplicable = "no file on disk",
       .DoneVerb = "Moved",
       .Run = MoveKey},
      {.Scan = Scan::F7, .Label = "Credit", .PerEntry = CreditDialog, .DoneVerb = "Credited"},
      {.Scan = Scan::F8, .Label = "Delete", .PerEntry = DeleteEntry, .DoneVerb = "Deleted", .Run = DeleteKey},
      {.Scan = Scan::F9, .Label = "Find  ", .Run = FindKey},
      {.Scan = Scan::AltR, .Run = AreaReportKey},
      {.Scan = Scan::F10, .Label = "Quit  ", .Quits = true},
      {.Scan = Scan::AltX, .Quits = true},
      {.Scan = Scan::AltJ, .Run = ShellKey},
      {.Scan = Scan::AltF1, .Label = "ChDrv ", .Run = ChangeDirectoryKey},
      {.Scan = Scan::AltF9, .Label = "Config"},
      {.Scan = Scan::CtrlF3, .Label = "Name  ", .Run = SortBy<LessByName>},
      {.Scan = Scan::CtrlF4, .Label = "Ext   ", .Run = SortBy<LessByExt>},
      {.Scan = Scan::CtrlF5, .Label = "Time  ", .Run = SortBy<LessByTime>},
      {.Scan = Scan::CtrlF6, .Label = "Size  ", .Run = SortBy<LessBySize>},
      {.Scan = Scan::CtrlF7, .Label = "UnSort", .Run = SortBy<LessByOrder>},
      {.Scan = Scan::CtrlF9, .Label = "Print ", .PerEntry = NoAction},
  };
  return rows;
}

// The key-bar place of an extended key: bar 1-3 and key 1-10, or false.
bool KeyBarPlace(std::uint8_t scan, int& set, int& key) {
  // The BIOS numbers F1-F10, Ctrl-F1-F10 and Alt-F1-F10 in runs of ten.
  constexpr std::uint8_t FirstKey[] = {Scan::F1, 0x5E, Scan::AltF1};
  for (int bar = 0; bar < 3; ++bar) {
    if (scan >= FirstKey[bar] && scan < FirstKey[bar] + 10) {
      set = bar + 1;
      key = scan - FirstKey[bar] + 1;
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const Command> Commands() { return Table(); }

const Command* FindCommand(std::uint8_t ch, std::uint8_t scan) {
  for (const Command& row : Table())
    if (row.Char == ch && (ch != 0 || row.Scan == scan)) return &row;
  return nullptr;
}

std::string_view CommandLabel(int set, int key) {
  for (const Command& row : Table()) {
    int rowSet = 0, rowKey = 0;
    if (row.Label && row.Char == 0 && KeyBarPlace(row.Scan, rowSet, rowKey) && rowSet == set && rowKey == key)
      return row.Label;
  }
  return "      ";
}
