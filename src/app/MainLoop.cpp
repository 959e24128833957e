// The main loop: a non-blocking keyboard poll that runs the cursor and tag
// keys as they are read, the command table's row for every other key, and
// the per-entry command loop over the tagged entries.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Commands.h"
#include "app/ConfirmQuit.h"
#include "app/ListerApp.h"
#include "app/RunSummary.h"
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

// Each visited entry's name and what came of it, in the order visited; a
// queued one's comes when its batch is settled.
class Visits {
 public:
  explicit Visits(const EntryBatch* batch) : batch_(batch) {}
  void Add(std::string name, std::optional<Outcome> outcome) {
    if (!outcome) waiting_.push_back(visited_.size());
    visited_.emplace_back(std::move(name), std::move(outcome));
  }
  bool Full() const { return batch_ && batch_->Full && batch_->Full(); }
  // Settles the waiting entries; false when none waited.
  bool Settle(ListerCore& app) {
    if (!batch_ || waiting_.empty()) return false;
    std::vector<Outcome> outcomes = batch_->Settle(app);
    for (std::size_t k = 0; k < waiting_.size() && k < outcomes.size(); ++k)
      visited_[waiting_[k]].second = std::move(outcomes[k]);
    waiting_.clear();
    return true;
  }
  void SumUp(RunSummary& summary) const {
    for (const auto& [name, outcome] : visited_) summary.Add(name, outcome ? *outcome : Outcome::Done());
  }

 private:
  const EntryBatch* batch_;
  std::vector<std::pair<std::string, std::optional<Outcome>>> visited_;
  std::vector<std::size_t> waiting_;
};

// Whether an entry of a run is drawn as it is visited. An entry a quiet
// batch queues is done in a moment and no frame is shown before the next
// one: the list is drawn a few times a second then, not once an entry.
class PaintPace {
 public:
  explicit PaintPace(bool batched) : batched_(batched) {}
  bool Due() {
    if (!batched_) return true;
    const std::int64_t now = MonotonicMs();
    if (paintedAt_ >= 0 && now - paintedAt_ < EveryMs) return false;
    paintedAt_ = now;
    return true;
  }

 private:
  static constexpr std::int64_t EveryMs = 100;
  bool batched_;
  std::int64_t paintedAt_ = -1;
};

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
  if (RepaintPending()) RepaintNow();
}

void ListerApp::ApplyToEntries(const Command& row) { ApplyToEntries(row, row.PerEntry); }

void ListerApp::ApplyToEntries(const Command& row, const EntryAction& action) {
  EntryVisit visit;
  if (action) visit = [&action](ListerCore& core) -> std::optional<Outcome> { return action(core); };
  RunOverEntries(row, visit, nullptr);
}

void ListerApp::ApplyToEntries(const Command& row, const EntryBatch& batch) {
  RunOverEntries(row, batch.Queue, &batch);
}

void ListerApp::RunOverEntries(const Command& row, const EntryVisit& action, const EntryBatch* batch) {
  // An empty list has no entry to start from; nothing to visit.
  if (!CurrentEntry()) return;
  StopBatch = false;
  ListEntry* start = CurrentEntry();
  for (ListEntry& e : Entries) e.Done = 0;
  RunSummary summary;
  if (row.DoneVerb) summary.Verb = row.DoneVerb;
  summary.Tagged = TaggedCount();
  Visits visits(batch);
  int i = 0;
  PaintPace pace(batch && batch->Quiet);
  const auto visit = [&](int index) {
    // The name first: the action may remove the entry.
    std::string name = Entries.At(index)->Name.Str();
    visits.Add(std::move(name), VisitEntry(index, row, action, pace.Due()));
    // A batch removes entries above the walk: it starts again at the top,
    // where only untagged entries are left.
    if (visits.Full() && visits.Settle(*this)) i = 0;
  };
  if (TaggedCount() == 0) {
    if (!PendingTermination()) visit(CurrentIndex());
  } else {
    // One walk down the list: an action removes at most the entry it runs
    // on and tags none, so every tagged entry left lies at or below the walk.
    while (TaggedCount() > 0 && !StopBatch && !PendingTermination()) {
      while (i < Entries.Count() && !Entries.At(i)->Tagged) ++i;
      if (i >= Entries.Count()) break;
      visit(i);
    }
  }
  // What was queued is settled even when the run was stopped: its files
  // are placed and wait for their records.
  visits.Settle(*this);
  visits.SumUp(summary);
  summary.LeftTagged = TaggedCount();
  // Back on the start entry; when it left the list, where the batch ended.
  // Only the start entry's address is compared then, never followed.
  const int startIndex = Entries.IndexOf(start);
  SelectIndex(startIndex >= 0 ? startIndex : CurrentIndex());
  RepaintNow();
  // The last entry's editor or dialog may have left its own key labels and
  // a stale counter: the summary opens over the listing as it now stands.
  DrawKeyBar(1);
  DrawStatusLine();
  // A run over one entry leaves its word on row 1, as a single entry does;
  // a longer one is summed up. A termination signal ends the program
  // without waiting for a key.
  if (row.DoneVerb && summary.Tagged > 1 && !PendingTermination()) ShowRunSummary(summary);
}

std::optional<Outcome> ListerApp::VisitEntry(int index, const Command& row, const EntryVisit& action, bool paint) {
  SelectIndex(index);
  if (paint) RepaintNow();
  else RequestRepaint();
  ListEntry& entry = *CurrentEntry();
  Untag(entry);
  entry.Done = 1;
  if (paint) DrawStatusLine();
  if (!action) return Outcome::Done();
  if (row.Applies && !row.Applies(*this))
    return Outcome::Refused(row.NotApplicable ? row.NotApplicable : "not for this entry");
  if (entry.Flags & NoDosForm) {
    RefuseNoDosForm(entry);
    return Outcome::Refused("no DOS form");
  }
  return action(*this);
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
