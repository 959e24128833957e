#pragma once
// The one application object: the listing state of ListerCore, read from the
// settings and the conference tree at the start (Start); the start-up screen
// and the directory choice, the main loop, the main screen's repaints, and at
// the end (Shutdown) the write back and the exit image.
#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/QuickFind.h"
#include "bbs/AreaIndex.h"
#include "config/StartupFailure.h"
#include "core/ListerCore.h"
#include "screen/Screen.h"

class ListerApp : public ListerCore {
 public:
  ListerApp();
  // The start of the run: the settings and the conference tree, the first
  // screen, the directory to list (the area picker when the start directory
  // is no area) and its listing. Called once, before Run; on a failure
  // nothing is drawn, and the object is only to be destroyed.
  [[nodiscard]] std::optional<StartupFailure> Start();
  // The end of the run: writes the listing back (a failure leaves
  // UnwrittenChangesReport) and leaves the exit image on the screen, the
  // cursor below it. Called once, after Run; destroying the object only
  // frees it, so an object that never shuts down writes nothing.
  void Shutdown();
  // What Shutdown could not write back, for the program's exit: empty when
  // every pending change was written.
  const std::string& UnwrittenChangesReport() const { return UnwrittenReport; }

  // Main loop and dispatch.
  void Run();
  void PollInput();
  // Runs row's per-entry action on every tagged entry from the top down, or
  // on the current entry when none is tagged, on the entries row applies to.
  void ApplyToEntries(const Command& row);
  // The same with an action of the caller's (empty: only untags and marks
  // them done), for a row whose action carries a parameter chosen first.
  void ApplyToEntries(const Command& row, const EntryAction& action);
  // The same in batch form: the tagged entries are queued from the top
  // down and settled when the batch is full and at the end; the summary
  // gives each entry's outcome as the per-entry run would.
  void ApplyToEntries(const Command& row, const EntryBatch& batch);

  // Screen layout.
  void DrawLayout() override;
  void DrawStatusLine();
  void DrawKeyBar(int set) override;
  void DrawInfoPanel() override;

  // Change drive and directory (Alt-F1).
  void ChangeDirectory();

  // Typing a name's first characters jumps to it.
  QuickFind Find;
  // Every area's records, for the duplicate check, F9 and Alt-R; read when
  // first needed, renewed per database as the databases change.
  AreaIndex Index;

  // The key the last poll read (LastChar 1: none; 0: an extended key, named
  // by LastScan), whether it read a key or a change of the shift keys, and
  // the shift keys as last seen.
  std::uint8_t LastChar = 0;
  std::uint8_t LastScan = 0;
  bool InputEvent = false;
  std::uint8_t ShiftState = 0;
  // Rows 11-25: ListRows entries.
  ScreenRect ListPanel;

 protected:
  void DrawList() override;

 private:
  // One entry of a batch: highlighted, untagged and marked done, then the
  // action when the entry is one row applies to; what came of it.
  // Nothing when a batch queued the entry. paint: the list and the status
  // line drawn for it now (else only asked for).
  using EntryVisit = std::function<std::optional<Outcome>(ListerCore& app)>;
  std::optional<Outcome> VisitEntry(int index, const Command& row, const EntryVisit& action, bool paint);
  // The run over the entries; batch (null: none) settles what action queued.
  void RunOverEntries(const Command& row, const EntryVisit& action, const EntryBatch* batch);

  // The free memory the status line shows, as drawn.
  std::string ShownFreeMemory;
  std::string UnwrittenReport;
};
