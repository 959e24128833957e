// Creating entries and filling them from a database record or from what a
// directory search found.
#include "core/ListEntry.h"

#include <string>

#include "core/Notice.h"
#include "core/TextHelpers.h"

std::unique_ptr<ListEntry> NewEntry(std::int16_t order) {
  auto entry = std::make_unique<ListEntry>();
  entry->Order = order;
  return entry;
}

// Normalizes the entry's own copy, so the caller's record stays as read. Name is taken after that
// step and is therefore already lower case and without trailing blanks.
void EntryFromRecord(ListEntry& entry, const AreaFileRecord& record) {
  entry.Flags |= InDatabase;
  entry.Record = record;
  NormalizeFileName(entry.Record);
  entry.Time = entry.Record.WhenUp;
  entry.Name = entry.Record.FileName;
  entry.Size = entry.Record.FileSize;
  entry.Attr = 0;
}

// For an entry with a record, EntryFromRecord must run first: its InDatabase flag protects the
// upload time here, while size, attributes and name give way to what is on disk.
void MergeDirEntry(ListEntry& entry, const DosFindData& found) {
  entry.Flags |= OnDisk;
  entry.Attr = found.Attr;
  // An entry with a record shows the record's upload time, not the file's.
  if (!(entry.Flags & InDatabase)) entry.Time = found.Time;
  entry.Size = found.Size;
  entry.Name = (found.Attr & AttrDirectory) ? UpperCase(found.Name) : LowerCase(found.Name);
  entry.HostName = found.Name;
  // "." and ".." are the listed directory and its parent, not names in it.
  const bool dotEntry = (found.Attr & AttrDirectory) && (found.Name == "." || found.Name == "..");
  if (!dotEntry && !HasDosForm(found.Name)) entry.Flags |= NoDosForm;
}

void RefuseNoDosForm(const ListEntry& entry) { ShowNotice("No DOS form, refused: " + entry.Name.Str()); }

const ListEntry& FirstOfName(const EntryList<ListEntry>& entries, const ListEntry& entry) {
  const ListEntry* first = &entry;
  entries.ForEach([&](const ListEntry& other) {
    // With orders 4, 7 and 2 under one name, the entry of order 2 is returned.
    if ((other.Flags & OnDisk) && other.Order < first->Order && other.Name == entry.Name) first = &other;
  });
  return *first;
}

// The keys are views of the entries' Name fields, so the map is valid only while those entries
// live and their names stay unchanged.
std::unordered_map<std::string_view, ListEntry*> NameOwners(const EntryList<ListEntry>& entries, bool* variants) {
  std::unordered_map<std::string_view, ListEntry*> owners;
  owners.reserve(static_cast<std::size_t>(entries.Count()) * 2 + 16);
  if (variants) *variants = false;
  entries.ForEach([&](ListEntry& entry) {
    if (!(entry.Flags & OnDisk) || (entry.Flags & NoDosForm)) return;
    auto [it, added] = owners.emplace(entry.Name.View(), &entry);
    if (added) return;
    if (variants) *variants = true;
    // The list may be sorted differently from the load, so the lower Order wins, not the first one
    // met.
    if (entry.Order < it->second->Order) it->second = &entry;
  });
  return owners;
}

bool EntryPath(std::string_view directory, const ListEntry& entry, std::string& path) {
  const std::string_view name = entry.HostName.empty() ? entry.Name.View() : std::string_view(entry.HostName);
  if (DosJoinName(directory, name, path) == DosOk) return true;
  // The notice is given here, so a caller only has to stop on false.
  RefuseNoDosForm(entry);
  return false;
}
