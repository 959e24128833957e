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
std::optional<Outcome> Erase(ListEntry& entry, const std::string& path) {
  const DosResult result = EraseShared(path);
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
  const FileArea* area = app.LoadedArea ? app.LoadedArea : app.CurrentArea;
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
    if (std::optional<Outcome> failed = Erase(*entry, path)) return *failed;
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

DosResult DeleteRun::RemoveRecords(const std::vector<Pending>& pending, std::vector<bool>& kept,
                                   std::vector<std::string>& removed) {
  const std::vector<SnapshotRecord>& loaded = app_.LoadedDatabase.Records;
  // Each entry's record as the listing read it: its place among the
  // records of its identity, which the file now has in the same order.
  std::unordered_map<std::int32_t, std::size_t> queuedAt;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    const std::int32_t at = pending[k].Entry->DatabaseIndex;
    if ((pending[k].Flags & InDatabase) && at >= 0 && static_cast<std::size_t>(at) < loaded.size()) queuedAt[at] = k;
  }
  if (queuedAt.empty()) return DosOk;
  std::unordered_set<std::string_view> keys;
  for (const auto& [at, k] : queuedAt) keys.insert(loaded[static_cast<std::size_t>(at)].Key);
  struct Wanted {
    std::size_t Queued;
    std::uint64_t Hash;
  };
  std::unordered_map<std::string, std::unordered_map<int, Wanted>> wanted;
  std::unordered_set<std::string_view> names;
  for (const std::string_view key : keys) names.emplace(key.substr(key.find('\n') + 1));
  std::unordered_map<std::string_view, int> seen;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (!keys.contains(loaded[i].Key)) continue;
    const int occurrence = seen[loaded[i].Key]++;
    auto it = queuedAt.find(static_cast<std::int32_t>(i));
    if (it != queuedAt.end()) wanted[loaded[i].Key][occurrence] = {it->second, loaded[i].Hash};
  }
  return EditDatabase(DatabasePath(app_), [&](std::string& bytes) {
    std::fill(kept.begin(), kept.end(), false);
    std::fill(removed.begin(), removed.end(), std::string());
    std::unordered_map<std::string, int> now;
    // The records that stay move down over those that go, in place.
    std::size_t keptAt = 0;
    const auto keep = [&](std::size_t at) {
      if (keptAt != at) std::memmove(bytes.data() + keptAt, bytes.data() + at, AreaFileRecordSize);
      keptAt += AreaFileRecordSize;
    };
    const std::size_t whole = bytes.size() - bytes.size() % AreaFileRecordSize;
    for (std::size_t at = 0; at < whole; at += AreaFileRecordSize) {
      // Most records are no queued entry's: their name alone says so.
      AreaFileRecord named{};
      std::memcpy(&named.FileName, bytes.data() + at, sizeof named.FileName);
      NormalizeFileName(named);
      if (!names.contains(named.FileName.View())) {
        keep(at);
        continue;
      }
      const AreaFileRecord record = ListingRecord(bytes.data() + at);
      const std::string key = RecordKey(record);
      auto it = wanted.find(key);
      if (it != wanted.end()) {
        auto w = it->second.find(now[key]++);
        if (w != it->second.end() && RecordHash(record) == w->second.Hash) {
          removed[w->second.Queued] = bytes.substr(at, AreaFileRecordSize);
          continue;
        }
        if (w != it->second.end()) kept[w->second.Queued] = true;
      }
      keep(at);
    }
    const bool changed = keptAt != whole;
    bytes.resize(keptAt);
    return changed;
  });
}

std::optional<Outcome> DeleteRun::Queue() {
  ListEntry* entry = app_.CurrentEntry();
  if (!entry) return Outcome::Refused("nothing listed");
  Pending pending;
  if (std::optional<Outcome> refused = Refusal(app_, *entry, pending.Path)) return *refused;
  pending.Entry = entry;
  pending.Flags = entry->Flags;
  pending_.push_back(std::move(pending));
  return std::nullopt;
}

std::vector<Outcome> DeleteRun::Settle() {
  std::vector<Pending> pending = std::move(pending_);
  pending_.clear();
  std::vector<Outcome> outcomes(pending.size(), Outcome::Done());
  if (pending.empty()) return outcomes;
  // The first entry on disk of each name owns the name's DESCRIPT.ION line
  // (case variants share a name); its line goes with its file.
  std::unordered_map<std::string_view, int> firstOfName;
  for (const Pending& p : pending)
    if (!p.Path.empty()) firstOfName.emplace(p.Entry->Name.View(), p.Entry->Order);
  app_.Entries.ForEach([&](const ListEntry& e) {
    auto it = firstOfName.find(e.Name.View());
    if (it != firstOfName.end() && (e.Flags & OnDisk) && e.Order < it->second) it->second = e.Order;
  });

  // The records go first, in one write: no record ever names a file that
  // is gone. When they cannot go, neither do the files.
  std::vector<bool> kept(pending.size(), false);
  std::vector<std::string> removed(pending.size());
  if (Settings.DeleteRecord) {
    if (DosResult r = RemoveRecords(pending, kept, removed)) {
      const std::string cause = DosErrorText(r, r.Cause());
      ShowNotice("Not deleted: the area database (" + cause + ")");
      for (Outcome& outcome : outcomes) outcome = Outcome::Failed("area database not written: " + cause);
      return outcomes;
    }
  }

  // Then the files, one by one. A file that stays keeps its record.
  std::unordered_set<std::string> dropped;
  std::string putBack;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    Pending& p = pending[k];
    ListEntry& entry = *p.Entry;
    if (kept[k]) {
      outcomes[k] = Notify(Outcome::Failed("changed elsewhere, kept", "Changed elsewhere, kept: " + entry.Name.Str()));
      continue;
    }
    if (!p.Path.empty()) {
      if (std::optional<Outcome> failed = Erase(entry, p.Path)) {
        outcomes[k] = *failed;
        putBack += removed[k];
        continue;
      }
      if (firstOfName[entry.Name.View()] == entry.Order) dropped.insert(UpperCase(entry.Name.View()));
    }
    if (Settings.DeleteRecord) DropRecord(entry);
  }
  // Should this fail, the file stays without its record: listed, and no
  // record names a file that is gone.
  if (!putBack.empty()) {
    if (DosResult r = EditDatabase(DatabasePath(app_), [&](std::string& bytes) {
          bytes += putBack;
          return true;
        }))
      ShowNotice(std::string("Not written: the area database (") + DosErrorText(r, r.Cause()) + ")");
  }

  // The erased files' lines last, in one write; should it fail, the lines
  // name no file, and the listing's next write drops them.
  if (!dropped.empty()) {
    if (DosResult r = EditDescriptionLines(app_.Directory.Str(), dropped, {})) {
      app_.DescriptionsDirty = 1;
      ShowNotice(std::string("Not written: DESCRIPT.ION (") + DosErrorText(r, r.Cause()) + ")");
    }
  }

  if (Settings.DeleteRecord) {
    std::unordered_set<const ListEntry*> queued;
    for (const Pending& p : pending) queued.insert(p.Entry);
    app_.RemoveEntries(
        [&](const ListEntry& e) { return (e.Flags & (OnDisk | InDatabase)) == 0 && queued.contains(&e); });
  }
  app_.RequestRepaint();
  return outcomes;
}
