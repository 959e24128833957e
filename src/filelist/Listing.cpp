// The listing of a directory: its path, its file area, and the load that
// merges the area database with the directory search.
#include "filelist/Listing.h"

#include <algorithm>
#include <climits>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "core/Conference.h"
#include "core/ListerCore.h"
#include "core/Notice.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "filelist/DatabaseMerge.h"
#include "filelist/DatabaseWritable.h"
#include "filelist/Descriptions.h"
#include "filelist/InParts.h"
#include "filelist/ListLine.h"
#include "filelist/NameIndex.h"
#include "screen/Screen.h"

namespace {

constexpr std::size_t HeaderWidth = 55;
// Records read by one DOS read; the load shows its progress per record all
// the same. Their entries are made by a few threads side by side.
constexpr std::size_t RecordsPerRead = 4096;
constexpr std::size_t RecordsPerPart = 1024;
// Directory entries merged by one thread at least.
constexpr std::size_t MergedPerPart = 2048;

}  // namespace

std::string HeaderText(const ListerCore& app) {
  std::string header;
  if (app.ListingIncomplete) header = "Incomplete listing! ";
  else if (!app.DatabaseNotWritable.empty()) header = "Read-only database! ";
  if (app.CurrentConference && app.CurrentArea)
    header += app.CurrentConference->Record.ConfName.Str() + " | " + app.CurrentArea->Record.AreaName.Str();
  else header += app.Directory.Str();
  return header;
}

void DrawHeader(const ListerCore& app) { WriteAt(2, 1, Fit(HeaderText(app), HeaderWidth), Settings.InfoColor); }

bool DatabaseIncomplete(const ListerCore& app) { return (app.ListingIncomplete & IncompleteDatabase) != 0; }

std::string AreaDatabasePath(const FileArea& area) { return Settings.AreaDataDir.Str() + area.Record.AreaDbName.Str(); }

bool AreaDatabaseNameValid(const FileArea& area) { return IsPlainFileName(area.Record.AreaDbName.View()); }

bool IsListedArea(const ListerCore& app, const FileArea& area) {
  std::string full;
  if (app.Directory.Empty() || DosFullPath(area.Record.AreaPath.View(), full) != DosOk) return false;
  if (!full.empty() && full.back() != '\\') full += '\\';
  return full == app.Directory.View();
}

bool SetPath(ListerCore& app, std::string_view path) {
  std::string full;
  if (DosFullPath(path, full) != DosOk || full.empty()) return false;
  if (full.back() != '\\') {
    std::uint8_t attr = 0;
    if (DosGetAttributes(full, attr) == DosOk && (attr & AttrDirectory)) full += '\\';
  }
  std::size_t slash = full.rfind('\\');
  if (slash == std::string::npos) return false;
  std::string directory = full.substr(0, slash + 1);
  // A directory that does not fit is refused: cut, it would name another one.
  if (directory.size() > decltype(app.Directory)::Capacity()) return false;
  std::string rest = full.substr(slash + 1);
  std::size_t dot = rest.find('.');
  std::string name = rest.substr(0, dot).substr(0, 8);
  std::string ext = dot == std::string::npos ? std::string() : rest.substr(dot, 4);
  if (name.empty()) name = "*";
  if (ext.empty()) ext = ".*";
  std::string mask = directory + name + ext;
  if (mask.size() > decltype(app.PathMask)::Capacity()) return false;

  DosFindData found;
  if (DosFindFirst(mask, ListingSearchAttr, found) != DosOk) return false;
  found = DosFindData();
  // The old listing goes to the old directory and area; when that fails the
  // listing stays, so that its changes are neither lost nor written elsewhere.
  if (!FlushListing(app)) return false;
  app.PathMask = mask;
  app.Directory = directory;
  return true;
}

void FindCurrentArea(ListerCore& app) {
  app.CurrentConference = nullptr;
  app.CurrentArea = nullptr;
  app.Conferences.FirstThat([&](Conference& conference) {
    FileArea* area = conference.Areas.FirstThat([&](const FileArea& a) { return IsListedArea(app, a); });
    if (!area) return false;
    app.CurrentConference = &conference;
    app.CurrentArea = area;
    return true;
  });
}

namespace {

// The entries of records [begin, end) of a read, and what the snapshot
// takes of each (when taken is given).
void MakeEntries(const std::string& buffer, std::size_t begin, std::size_t end,
                 std::vector<std::unique_ptr<ListEntry>>& made, std::vector<SnapshotRecord>* taken) {
  for (std::size_t r = begin; r < end; ++r) {
    AreaFileRecord record;
    RecordFromBytes(record, buffer.data() + r * AreaFileRecordSize);
    made[r] = NewEntry(0);
    EntryFromRecord(*made[r], record);
    if (taken) (*taken)[r] = SnapshotOf(made[r]->Record);
  }
}

}  // namespace

bool ReadAreaDatabase(std::string_view path, EntryList<ListEntry>& entries, std::int16_t& entryTotal,
                      const std::function<void(int read, int total)>& progress, DatabaseSnapshot* snapshot) {
  DosHandle handle;
  DosResult rc = OpenShared(path, AreaFileRecordSize, handle);
  // A database that does not exist yet holds no records; one that exists but
  // cannot be read must not be taken for empty.
  if (rc == DosFileNotFound || rc == DosPathNotFound) return true;
  if (rc != DosOk) return false;
  std::int64_t size = 0;
  if (DosFileSize(handle.Get(), size) != DosOk) return false;
  const int total = static_cast<int>(std::min<std::int64_t>(size / AreaFileRecordSize, INT32_MAX));
  std::string buffer(RecordsPerRead * AreaFileRecordSize, '\0');
  // The entries of one read, made side by side: each record is its own.
  std::vector<std::unique_ptr<ListEntry>> made(RecordsPerRead);
  std::vector<SnapshotRecord> taken(snapshot ? RecordsPerRead : 0);
  bool complete = true;
  int read = 0;
  for (;;) {
    std::size_t done = 0;
    if (DosRead(handle.Get(), buffer.data(), buffer.size(), done) != DosOk) {
      complete = false;
      break;
    }
    // A trailing fragment of less than a record is no record: it is ignored.
    const std::size_t records = done / AreaFileRecordSize;
    InParts(records, RecordsPerPart, [&](std::size_t, std::size_t begin, std::size_t end) {
      MakeEntries(buffer, begin, end, made, snapshot ? &taken : nullptr);
    });
    for (std::size_t r = 0; r < records; ++r) {
      if (entries.Full()) {
        complete = false;
        break;
      }
      made[r]->Order = entryTotal++;
      if (snapshot) {
        made[r]->DatabaseIndex = static_cast<std::int32_t>(snapshot->Records.size());
        snapshot->Records.push_back(std::move(taken[r]));
      }
      entries.Append(std::move(made[r]));
      ++read;
      if (progress) progress(read, total);
    }
    if (!complete || done < buffer.size()) break;
  }
  return complete;
}

std::vector<DosFindData> SearchDirectory(std::string_view pathMask, std::size_t keepAtMost) {
  std::vector<DosFindData> found;
  DosFindData one;
  for (DosResult rc = DosFindFirst(pathMask, ListingSearchAttr, one); rc == DosOk && found.size() < keepAtMost;
       rc = DosFindNext(one)) {
    // The entry without the search, which stays in one: the next find
    // fills its name anew.
    DosFindData& kept = found.emplace_back();
    kept.Attr = one.Attr;
    kept.Time = one.Time;
    kept.Size = one.Size;
    kept.Name = std::move(one.Name);
  }
  return found;
}

namespace {

// Every entry by name, so that each directory entry finds all entries of
// its name without a pass over the list.
NameIndex IndexByName(const EntryList<ListEntry>& entries) {
  NameIndex byName(static_cast<std::size_t>(entries.Count()));
  entries.ForEach([&](ListEntry& entry) { byName.Add(entry.Name.View(), &entry); });
  return byName;
}

// The directory entries of one share of the names merged with the entries
// of their name that are not on disk yet, in the order of the search; the
// places of those that merged.
std::vector<std::size_t> MergeShare(const std::vector<DosFindData>& found, const std::vector<std::string>& names,
                                    const std::vector<std::uint64_t>& hashes, const NameIndex& byName,
                                    std::size_t share, std::size_t shares) {
  std::vector<std::size_t> merged;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (NameIndex::HashShare(hashes[i], shares) != share) continue;
    bool any = false;
    byName.ForEachOf(names[i], hashes[i], [&](ListEntry* entry) {
      if (entry->Flags & OnDisk) return;
      MergeDirEntry(*entry, found[i]);
      any = true;
    });
    if (any) merged.push_back(i);
  }
  return merged;
}

// MergeFound with the index of the entries made already.
bool MergeIndexed(std::vector<DosFindData>& found, const NameIndex& byName, EntryList<ListEntry>& entries,
                  std::int16_t& entryTotal) {
  // DOS returns names in capitals; the host keeps its own spelling. A
  // directory is matched by its DOS name, so it never meets a record, whose
  // names are lower case.
  const std::size_t count = found.size();
  std::vector<std::string> names(count);
  std::vector<std::uint64_t> hashes(count);
  InParts(count, MergedPerPart, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      names[i] = (found[i].Attr & AttrDirectory) ? UpperCase(found[i].Name) : LowerCase(found[i].Name);
      hashes[i] = NameIndex::NameHash(names[i]);
    }
  });
  // Host names that differ only in case are files of their own, each an
  // entry: the records of a name merge with the first of them in byte
  // order (the upper-case spelling where it exists, the file a DOS name
  // reaches); the others are listed without a record. Each thread takes the
  // names of its share in the order of the search, so the first of a name
  // is still the one that merges, and no two threads meet at an entry.
  // Each thread notes what it merged in a list of its own: marks side by
  // side in one array would share its cache lines between the threads.
  std::vector<char> merged(count, 0);
  if (entries.Count() > 0) {
    const std::size_t shares = LoadParts(count, MergedPerPart);
    std::vector<std::vector<std::size_t>> mergedBy(shares);
    InParts(count, MergedPerPart, [&](std::size_t share, std::size_t, std::size_t) {
      mergedBy[share] = MergeShare(found, names, hashes, byName, share, shares);
    });
    for (const std::vector<std::size_t>& done : mergedBy)
      for (const std::size_t i : done) merged[i] = 1;
  }
  // The others are new entries, in the order of the search. A later one of
  // the same name finds the first on disk already, so it is one of its own.
  bool complete = true;
  for (std::size_t i = 0; i < count; ++i) {
    if (merged[i]) continue;
    if (entries.Full()) {
      complete = false;
      continue;
    }
    auto entry = NewEntry(entryTotal++);
    MergeDirEntry(*entry, found[i]);
    entries.Append(std::move(entry));
  }
  return complete;
}

}  // namespace

bool MergeFound(std::vector<DosFindData>& found, EntryList<ListEntry>& entries, std::int16_t& entryTotal) {
  return MergeIndexed(found, IndexByName(entries), entries, entryTotal);
}

bool MergeDirectory(std::string_view pathMask, EntryList<ListEntry>& entries, std::int16_t& entryTotal) {
  std::vector<DosFindData> found = SearchDirectory(pathMask);
  return MergeFound(found, entries, entryTotal);
}

namespace {

// The merge of a search into the listing: new entries take the load order
// numbers after the listed ones.
void MergeScan(ListerCore& app, std::vector<DosFindData>& found, const NameIndex& byName) {
  auto order = static_cast<std::int16_t>(app.Entries.Count());
  if (!MergeIndexed(found, byName, app.Entries, order)) app.ListingIncomplete |= IncompleteDirectory;
}

}  // namespace

bool LoadListing(ListerCore& app) {
  // Callers normally reach here through a SetPath that wrote everything; one
  // that did not (a refused path) must not lose the changes either.
  if ((app.AreaDirty || app.DescriptionsDirty) && !FlushListing(app)) return false;

  WriteAt(2, 1, Fit("Processing directory information ...", 56), Settings.InfoColor);
  app.AreaDirty = 0;
  app.ClearEntries();
  app.ListingIncomplete = 0;
  app.LoadedArea = app.CurrentArea;
  app.LoadedDatabase.Clear();

  const bool refusedName = app.CurrentArea && !AreaDatabaseNameValid(*app.CurrentArea);
  // With no record to match, every directory entry is a new one: one past
  // what the list holds tells that it is full, and the rest of a larger
  // directory is never read.
  FileIdentity database;
  const bool noRecords = !app.CurrentArea || refusedName ||
                         (DosFileIdentity(AreaDatabasePath(*app.CurrentArea), database) == DosOk &&
                          database.Size < static_cast<std::int64_t>(AreaFileRecordSize));
  const std::size_t keepAtMost = noRecords ? EntryListLimit + 1 : SIZE_MAX;
  // The directory is searched while the database is read: the search reads
  // nothing the database read writes. It may enter the directory to read the
  // entries' attributes by their bare names, so its thread takes a working
  // directory of its own first; where the host cannot give one, it waits
  // for the reads of this thread to end. Without a thread to be had, it
  // runs after the reads. (The future is declared first: should the reads
  // end early, the broken promise releases the waiting search before the
  // future waits for it.)
  std::future<std::vector<DosFindData>> search;
  std::promise<void> readsDone;
  const std::string pathMask(app.PathMask.View());
  try {
    search = std::async(std::launch::async, [pathMask, keepAtMost, done = readsDone.get_future()] {
      if (!DosOwnWorkingDirectory()) done.wait();
      return SearchDirectory(pathMask, keepAtMost);
    });
  } catch (const std::system_error&) {
    search =
        std::async(std::launch::deferred, [pathMask, keepAtMost] { return SearchDirectory(pathMask, keepAtMost); });
  }

  // The records of a refused database are missing from the listing, so
  // nothing may be written back in their place.
  if (refusedName) app.ListingIncomplete |= IncompleteDatabase;
  if (app.CurrentArea && !refusedName) {
    int shown = 0;
    auto progress = [&](int read, int total) {
      // The bar grows by 80/N columns per record, N the number of records.
      long long p = 80LL * read;
      if (total <= 0 || p <= total) return;
      int columns = static_cast<int>(std::min<long long>(p / total, 80));
      if (columns == shown) return;
      shown = columns;
      SetAttributes(1, 1, columns, Settings.ProgressColor);
    };
    std::int16_t order = 0;
    if (!ReadAreaDatabase(AreaDatabasePath(*app.CurrentArea), app.Entries, order, progress, &app.LoadedDatabase))
      app.ListingIncomplete |= IncompleteDatabase;
  }
  // DESCRIPT.ION is read while the search may still run; its lines are
  // given to the entries once the directory is merged.
  const DescriptionFileLines descriptions = ReadDescriptionLines(app);
  readsDone.set_value();
  // So is the index of the records by name the merge looks them up in.
  const NameIndex byName = IndexByName(app.Entries);
  std::vector<DosFindData> found = search.get();
  // Records a node wrote since the database was looked at: the search that
  // stopped early may have left out their files.
  if (found.size() >= keepAtMost && app.Entries.Count() > 0) found = SearchDirectory(app.PathMask.View());
  MergeScan(app, found, byName);
  TakeDescriptions(app, descriptions);
  BuildAllLines(app);
  // The cursor starts on the last entry.
  app.SelectIndex(app.Entries.Count());

  SetAttributes(1, 1, 80, Settings.InfoColor);
  DrawHeader(app);
  CheckDatabaseWritable(app);
  if (refusedName) ShowNotice("Database name refused: " + app.CurrentArea->Record.AreaDbName.Str());
  return true;
}
