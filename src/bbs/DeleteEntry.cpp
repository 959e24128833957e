#include "bbs/DeleteEntry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "bbs/AreaFileEdit.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseMerge.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Listing.h"
#include "filelist/WriteFailure.h"
#include "screen/Screen.h"

namespace {

// Why the entry is not deleted at all, or nothing; path gets the file to
// erase (empty when the settings keep it).
std::optional<Outcome> Refusal(ListerCore& app, const ListEntry& entry, std::string& path) {
  if (entry.Attr & AttrDirectory) return Outcome::Refused("a directory");
  const bool eraseFile = Settings.DeleteFileOnDisk && (entry.Flags & OnDisk);
  if (!eraseFile && !Settings.DeleteRecord) return Outcome::Refused("nothing to delete by the settings");
  // Removing a record from a database the listing does not hold whole would
  // lose the records it left out, and from one that cannot be written it
  // would come back; the file stays too, so nothing is half done.
  if (Settings.DeleteRecord && RefuseDatabaseChange(app, "Listing incomplete: nothing deleted"))
    return DatabaseChangeRefused(app);
  path.clear();
  if (eraseFile && !EntryPath(app.Directory.View(), entry, path)) return Outcome::Refused("no path for the name");
  return std::nullopt;
}

// Erases the entry's file; a failure is the entry's outcome (row 1 says it).
// A file that is still there keeps its entry, its DESCRIPT.ION line and its
// record. A file another node removed meanwhile is gone, which is what the
// sysop asked for: that counts as erased.
std::optional<Outcome> Erase(ListEntry& entry, const std::string& path, DosEraser& eraser) {
  const DosResult result = EraseShared(path, eraser);
  if (result == DosOk || result == DosFileNotFound) {
    entry.Flags &= static_cast<std::uint8_t>(~OnDisk);
    entry.Status = StatusNotFound;
    return std::nullopt;
  }
  const std::string cause = DosErrorText(result, result.Cause());
  return Notify(Outcome::Failed(cause, "Not erased: " + entry.Name.Str() + " (" + cause + ")"));
}

// The listed area's database: the one its entries were loaded from.
std::string DatabasePath(const ListerCore& app) {
  const FileArea* area = app.EntriesArea();
  return area ? AreaDatabasePath(*area) : std::string();
}

void DropRecord(ListEntry& entry) {
  entry.Flags &= static_cast<std::uint8_t>(~InDatabase);
  entry.Status = StatusNotOnline;
}

}  // namespace

Outcome DeleteEntry(ListerCore& app) {
  ListEntry* entry = app.CurrentEntry();
  if (!entry) return Outcome::Refused("nothing listed");
  std::string path;
  if (std::optional<Outcome> refused = Refusal(app, *entry, path)) return *refused;
  if (!path.empty()) {
    DosEraser eraser;
    if (std::optional<Outcome> failed = Erase(*entry, path, eraser)) return *failed;
    app.DescriptionsDirty = 1;
  }
  if (Settings.DeleteRecord) {
    DropRecord(*entry);
    app.AreaDirty = 1;
    app.RequestRepaint();
    if ((entry->Flags & (OnDisk | InDatabase)) == 0) app.RemoveEntry(*entry);
  }
  return Outcome::Done();
}

struct DeleteRun::Pending {
  ListEntry* Entry = nullptr;
  std::string Path;     // the file to erase; empty: only the record goes
  bool Kept = false;    // its record another program changed since: it stays, and its file
  std::string Removed;  // its record's bytes as taken out of the database
};

namespace {

using Batch = std::vector<DeleteRun::Pending>;

// A record to take out of the database: the queued entry it is of, and its
// hash as the listing read it. By identity, then by the record's place among
// the records of that identity, which the file now has in the same order.
struct Wanted {
  std::size_t Queued = 0;
  std::uint64_t Hash = 0;
};
struct WantedRecords {
  std::unordered_map<std::string, std::unordered_map<int, Wanted>> ByKey;
  std::unordered_set<std::string_view> Names;  // their file names, which tell most records apart
};

// The records of the queued entries that have one, found in the snapshot
// of the database the listing read.
WantedRecords RecordsWanted(const std::vector<SnapshotRecord>& loaded, const Batch& pending) {
  WantedRecords wanted;
  std::unordered_map<std::int32_t, std::size_t> queuedAt;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    const std::int32_t at = pending[k].Entry->DatabaseIndex;
    if ((pending[k].Entry->Flags & InDatabase) && at >= 0 && static_cast<std::size_t>(at) < loaded.size())
      queuedAt[at] = k;
  }
  std::unordered_set<std::string_view> keys;
  for (const auto& [at, k] : queuedAt) keys.insert(loaded[static_cast<std::size_t>(at)].Key);
  for (const std::string_view key : keys) wanted.Names.emplace(key.substr(key.find('\n') + 1));
  std::unordered_map<std::string_view, int> seen;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (!keys.contains(loaded[i].Key)) continue;
    const int place = seen[loaded[i].Key]++;
    auto it = queuedAt.find(static_cast<std::int32_t>(i));
    if (it != queuedAt.end()) wanted.ByKey[loaded[i].Key][place] = {it->second, loaded[i].Hash};
  }
  return wanted;
}

// Whether the record at bytes bears the name of a wanted one (names as the
// listing spells them): most records of a database do not.
bool NameWanted(const char* bytes, const WantedRecords& wanted) {
  AreaFileRecord named{};
  std::memcpy(&named.FileName, bytes, sizeof named.FileName);
  NormalizeFileName(named);
  return wanted.Names.contains(named.FileName.View());
}

// Takes the wanted records out of the database's bytes, the others moved
// down over them in place; false when none was there.
bool TakeOut(std::string& bytes, const WantedRecords& wanted, Batch& pending) {
  for (DeleteRun::Pending& p : pending) {
    p.Kept = false;
    p.Removed.clear();
  }
  std::unordered_map<std::string, int> seen;
  std::size_t keptAt = 0;
  const std::size_t whole = bytes.size() - bytes.size() % AreaFileRecordSize;
  for (std::size_t at = 0; at < whole; at += AreaFileRecordSize) {
    const Wanted* w = nullptr;
    AreaFileRecord record;
    if (NameWanted(bytes.data() + at, wanted)) {
      record = ListingRecord(bytes.data() + at);
      const std::string key = RecordKey(record);
      auto byPlace = wanted.ByKey.find(key);
      if (byPlace != wanted.ByKey.end()) {
        auto found = byPlace->second.find(seen[key]++);
        if (found != byPlace->second.end()) w = &found->second;
      }
    }
    if (w && RecordHash(record) == w->Hash) {
      pending[w->Queued].Removed = bytes.substr(at, AreaFileRecordSize);
      continue;
    }
    if (w) pending[w->Queued].Kept = true;
    if (keptAt != at) std::memmove(bytes.data() + keptAt, bytes.data() + at, AreaFileRecordSize);
    keptAt += AreaFileRecordSize;
  }
  bytes.resize(keptAt);
  return keptAt != whole;
}

// The queued entries' records out of the listed database in one write.
DosResult RemoveRecords(const ListerCore& app, Batch& pending) {
  const WantedRecords wanted = RecordsWanted(app.LoadedDatabase.Records, pending);
  if (wanted.ByKey.empty()) return DosOk;
  return EditDatabase(DatabasePath(app), [&](std::string& bytes) { return TakeOut(bytes, wanted, pending); });
}

// The queued entries now neither on disk nor in the database leave the
// list, in one pass.
void LeaveList(ListerCore& app, const Batch& pending) {
  std::unordered_set<const ListEntry*> queued;
  for (const DeleteRun::Pending& p : pending) queued.insert(p.Entry);
  app.RemoveEntries([&](const ListEntry& e) { return (e.Flags & (OnDisk | InDatabase)) == 0 && queued.contains(&e); });
}

// What the erases of a run leave to its two last writes.
struct Erased {
  DosEraser Eraser;                       // the listing's directory, resolved once for all its files
  std::unordered_set<std::string> Lines;  // the names whose lines go
  std::string PutBack;                    // the records of files that stay
  std::vector<ListEntry*> Stays;          // their entries
};

// One queued entry's file erased, its record already out of the database:
// its outcome, and what the last writes must do for it.
Outcome EraseQueued(DeleteRun::Pending& p, const std::unordered_map<std::string_view, ListEntry*>& owners,
                    Erased& erased) {
  ListEntry& entry = *p.Entry;
  if (p.Kept) return Notify(Outcome::Failed("changed elsewhere, kept", "Changed elsewhere, kept: " + entry.Name.Str()));
  if (!p.Path.empty()) {
    if (std::optional<Outcome> failed = Erase(entry, p.Path, erased.Eraser)) {
      erased.PutBack += p.Removed;
      if (!p.Removed.empty()) erased.Stays.push_back(&entry);
      return *failed;
    }
    if (auto owner = owners.find(entry.Name.View()); owner != owners.end() && owner->second == &entry)
      erased.Lines.insert(UpperCase(entry.Name.View()));
  }
  if (Settings.DeleteRecord) DropRecord(entry);
  return Outcome::Done();
}

// Where a file that stays had its record taken out, the record goes back
// (at the end). Should that write fail, the file stays without one for now
// (no record names a file that is gone) and the record is handed to the
// listing's next write back: the snapshot still holds it, so the merge
// would take it for one another program deleted; as the listing's own, the
// write back adds it.
void PutBack(ListerCore& app, const Erased& erased) {
  if (erased.PutBack.empty()) return;
  const DosResult r = EditDatabase(DatabasePath(app), [&](std::string& bytes) {
    bytes += erased.PutBack;
    return true;
  });
  if (!r) return;
  ShowNotice(std::string("Not written: the area database (") + DosErrorText(r, r.Cause()) + ")");
  for (ListEntry* entry : erased.Stays) entry->DatabaseIndex = -1;
  app.AreaDirty = 1;
}

// The erased files' lines leave DESCRIPT.ION in one write; should it fail,
// the lines name no file, and the listing's next write drops them. The
// listing read the directory when it was loaded and the run only took names
// out of it: the temporary files left beside DESCRIPT.ION are those that read
// found, and the names of a large area are not all read again for them.
void DropLines(ListerCore& app, const std::unordered_set<std::string>& names) {
  if (names.empty()) return;
  if (DosResult r = EditDescriptionLines(app.Directory.Str(), names, {}, TempCleanup::Known)) {
    app.DescriptionsDirty = 1;
    ShowNotice(std::string("Not written: DESCRIPT.ION (") + DosErrorText(r, r.Cause()) + ")");
  }
}

}  // namespace

DeleteRun::DeleteRun(ListerCore& app) : app_(app) {}

DeleteRun::~DeleteRun() = default;

std::optional<Outcome> DeleteRun::Queue() {
  ListEntry* entry = app_.CurrentEntry();
  if (!entry) return Outcome::Refused("nothing listed");
  Pending pending;
  if (std::optional<Outcome> refused = Refusal(app_, *entry, pending.Path)) return *refused;
  pending.Entry = entry;
  pending_.push_back(std::move(pending));
  return std::nullopt;
}

std::vector<Outcome> DeleteRun::Settle() {
  Batch pending = std::move(pending_);
  pending_.clear();
  std::vector<Outcome> outcomes(pending.size(), Outcome::Done());
  if (pending.empty()) return outcomes;
  // The owner of a name's DESCRIPT.ION line (case variants share a name):
  // its line goes with its file, and no sibling takes it over.
  const std::unordered_map<std::string_view, ListEntry*> owners = NameOwners(app_.Entries);

  // The records go first, in one write: no record ever names a file that
  // is gone. When they cannot go, neither do the files.
  if (Settings.DeleteRecord) {
    if (DosResult r = RemoveRecords(app_, pending)) {
      const std::string cause = DosErrorText(r, r.Cause());
      ShowNotice("Not deleted: the area database (" + cause + ")");
      for (Outcome& outcome : outcomes) outcome = Outcome::Failed("area database not written: " + cause);
      return outcomes;
    }
  }

  // Then the files, one by one. A file that stays keeps its record.
  Erased erased;
  for (std::size_t k = 0; k < pending.size(); ++k) outcomes[k] = EraseQueued(pending[k], owners, erased);
  PutBack(app_, erased);
  DropLines(app_, erased.Lines);

  if (Settings.DeleteRecord) LeaveList(app_, pending);
  app_.RequestRepaint();
  return outcomes;
}
