#pragma once
// F6: a file, its database record and its DESCRIPT.ION line moved from the
// listed area to another one. The steps are ordered so that a failure, or
// the death of the program, at any point leaves the file whole in one of the
// two areas at least, never a partial file under its name and never a record
// of a file that is not whole: the file first (whole under both names), then
// the target's database and DESCRIPT.ION, then the listed area's database,
// then the original goes. A failed step undoes the ones before it; a move cut
// short completes when it is made again.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Outcome.h"

class DosTargetNames;
class ListerCore;
struct FileArea;

// Moves the current entry to target; row 1 says what was done or went wrong.
Outcome MoveEntry(ListerCore& app, const FileArea& target);

// The same move for many entries in the same order, phase by phase: Queue
// checks the current entry and places its file whole in the target (both
// names); Settle then writes the target's database once and its
// DESCRIPT.ION once for every queued entry, the listed database once, and
// only then removes the originals. A move of one entry is a run of one.
class MoveRun {
 public:
  // many: the files of a batch share one flush of the target directory.
  MoveRun(ListerCore& app, const FileArea& target, bool many);
  MoveRun(const MoveRun&) = delete;
  MoveRun& operator=(const MoveRun&) = delete;
  ~MoveRun();
  // The current entry's outcome when it is refused or failed at once (row 1
  // said so), nothing when it waits for Settle. The entry stays listed.
  std::optional<Outcome> Queue();
  // Whether Settle must run before the next Queue: each queued file is held
  // open until its original goes.
  bool Full() const;
  // Every queued entry's outcome, in the order queued; the moved ones have
  // left the listing.
  std::vector<Outcome> Settle();

 private:
  struct Pending;
  struct Target;
  using Batch = std::vector<std::unique_ptr<Pending>>;
  // The target's database and DESCRIPT.ION written for the batch: nothing,
  // or the outcome of every entry when one failed.
  std::optional<Outcome> WriteTarget(const Batch& pending);
  // A write for the batch failed: every file of it is taken back, each
  // whole in the listed area with its record there; outcomeOf says so.
  static std::vector<Outcome> TakeBackAll(const Batch& pending,
                                          const std::function<Outcome(const Pending&)>& outcomeOf);
  // The original of a moved entry goes, once the listed database is written.
  Outcome FinishEntry(Pending& entry, bool listedWritten);
  ListerCore& app_;
  const FileArea& target_;
  const bool many_;
  std::unique_ptr<Target> read_;
  // The target directory's names, read once a batch.
  std::unique_ptr<DosTargetNames> names_;
  Batch pending_;
};
