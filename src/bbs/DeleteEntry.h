#pragma once
// The delete command (F8): erases the current entry's file, removes its
// record from the area database, or both, as the DELETE settings say. There
// is no question; directories are never deleted.
#include <optional>
#include <string>
#include <vector>

#include "core/Outcome.h"

class ListerCore;
struct ListEntry;

// Acts on CurrentEntry. An entry left neither on disk nor in the database
// by the record's removal leaves the list; CurrentEntry is then null until
// the list is drawn again.
Outcome DeleteEntry(ListerCore& app);

// The same delete for the many entries of a run over tagged ones, with one
// write of each file for them all, in the order that keeps every record
// naming a file that is there: Queue checks the current entry (refused at
// once as DeleteEntry refuses it); Settle writes the listed database once
// without the queued entries' records, then erases their files, then takes
// their lines out of DESCRIPT.ION in one write. A file that could not be
// erased keeps its record (written back once more) and its line; when the
// database cannot be written, no file is erased.
class DeleteRun {
 public:
  explicit DeleteRun(ListerCore& app);
  DeleteRun(const DeleteRun&) = delete;
  DeleteRun& operator=(const DeleteRun&) = delete;
  ~DeleteRun();
  // The current entry's outcome when it is refused at once (row 1 said so),
  // nothing when it waits for Settle.
  std::optional<Outcome> Queue();
  // Every queued entry's outcome, in the order queued; the entries left
  // neither on disk nor in the database have left the listing.
  std::vector<Outcome> Settle();

  // A queued entry, as Settle finds it.
  struct Pending;

 private:
  ListerCore& app_;
  std::vector<Pending> pending_;
};
