#include "filelist/DatabaseMerge.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace {

// The records of the file now: their bytes and their listing form.
struct CurrentRecord {
  std::string_view Bytes;
  AreaFileRecord Listing;
  std::int32_t Loaded = -1;  // the snapshot record it is
};

// What the listing holds for each snapshot record: the entry standing for it.
std::vector<const ListEntry*> OursBySnapshot(const DatabaseSnapshot& loaded, const EntryList<ListEntry>& entries) {
  std::vector<const ListEntry*> ours(loaded.Records.size(), nullptr);
  entries.ForEach([&](const ListEntry& e) {
    const auto j = static_cast<std::size_t>(e.DatabaseIndex);
    if ((e.Flags & InDatabase) && e.DatabaseIndex >= 0 && j < ours.size() && !ours[j] &&
        loaded.Records[j].Carried.empty())
      ours[j] = &e;
  });
  return ours;
}

// Reads the current records and pairs each with the snapshot record of the
// same key and occurrence.
std::vector<CurrentRecord> MatchCurrent(std::string_view current, const DatabaseSnapshot& loaded,
                                        std::vector<std::int32_t>& matchOf) {
  std::unordered_map<std::string, std::deque<std::int32_t>> byKey;
  for (std::size_t j = 0; j < loaded.Records.size(); ++j)
    byKey[loaded.Records[j].Key].push_back(static_cast<std::int32_t>(j));
  matchOf.assign(loaded.Records.size(), -1);
  std::vector<CurrentRecord> records(current.size() / AreaFileRecordSize);
  for (std::size_t c = 0; c < records.size(); ++c) {
    CurrentRecord& r = records[c];
    r.Bytes = current.substr(c * AreaFileRecordSize, AreaFileRecordSize);
    r.Listing = ListingRecord(r.Bytes.data());
    auto it = byKey.find(RecordKey(r.Listing));
    if (it == byKey.end() || it->second.empty()) continue;
    r.Loaded = it->second.front();
    it->second.pop_front();
    matchOf[static_cast<std::size_t>(r.Loaded)] = static_cast<std::int32_t>(c);
  }
  return records;
}

class Writer {
 public:
  explicit Writer(DatabaseMerge& merge) : merge_(merge) {}
  // Appends a record in the listing's form; returns its place.
  std::int32_t Listing(const AreaFileRecord& record) {
    char bytes[AreaFileRecordSize];
    RecordToBytes(record, bytes);
    merge_.Bytes.append(bytes, AreaFileRecordSize);
    merge_.Written.Records.push_back(SnapshotOf(record));
    return static_cast<std::int32_t>(merge_.Written.Records.size() - 1);
  }
  // Appends another program's record as it stands in the file, for an entry
  // that takes it; returns its place.
  std::int32_t Theirs(const CurrentRecord& record) {
    merge_.Bytes.append(record.Bytes);
    merge_.Written.Records.push_back(SnapshotOf(record.Listing));
    return static_cast<std::int32_t>(merge_.Written.Records.size() - 1);
  }
  // Appends another program's record as it stands in the file, carried.
  void Carried(const CurrentRecord& record) {
    merge_.Bytes.append(record.Bytes);
    SnapshotRecord s = SnapshotOf(record.Listing);
    s.Carried.assign(record.Bytes);
    merge_.Written.Records.push_back(std::move(s));
  }

 private:
  DatabaseMerge& merge_;
};

}  // namespace

std::string RecordKey(const AreaFileRecord& record) {
  return UpperCase(record.Path.View()) + '\n' + record.FileName.Str();
}

std::uint64_t RecordHash(const AreaFileRecord& record) {
  unsigned char bytes[AreaFileRecordSize];
  RecordToBytes(record, bytes);
  // FNV-1a over 8-byte words, then the tail: fast enough for 16380 records at
  // every load, and 64 bits make a false "unchanged" vanishingly rare.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= sizeof bytes; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, 8);
    hash = (hash ^ word) * 0x100000001b3ULL;
    hash ^= hash >> 29;
  }
  for (; i < sizeof bytes; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  return hash;
}

AreaFileRecord ListingRecord(const char* bytes) {
  AreaFileRecord record;
  RecordFromBytes(record, bytes);
  NormalizeFileName(record);
  return record;
}

SnapshotRecord SnapshotOf(const AreaFileRecord& listingRecord) {
  SnapshotRecord s;
  s.Key = RecordKey(listingRecord);
  s.Hash = RecordHash(listingRecord);
  return s;
}

namespace {

// One merge: the snapshot, the file now, and the listing's entries.
class Merger {
 public:
  Merger(std::string_view current, const DatabaseSnapshot& loaded, const EntryList<ListEntry>& entries)
      : loaded_(loaded),
        entries_(entries),
        ours_(OursBySnapshot(loaded, entries)),
        now_(MatchCurrent(current, loaded, matchOf_)),
        write_(merge_) {}

  DatabaseMerge Run() {
    entries_.ForEach([&](const ListEntry& e) { Entry(e); });
    FileOnly();
    return std::move(merge_);
  }

 private:
  const CurrentRecord* Theirs(std::size_t j) const {
    return matchOf_[j] < 0 ? nullptr : &now_[static_cast<std::size_t>(matchOf_[j])];
  }
  bool OthersChanged(std::size_t j) const {
    return Theirs(j) && RecordHash(Theirs(j)->Listing) != loaded_.Records[j].Hash;
  }
  bool Known(const ListEntry& e) const {
    const auto j = static_cast<std::size_t>(e.DatabaseIndex);
    return (e.Flags & InDatabase) && e.DatabaseIndex >= 0 && j < ours_.size() && ours_[j] == &e;
  }
  void Named(const AreaFileRecord& record) { merge_.ChangedElsewhere.push_back(record.FileName.Str()); }

  // The listing's record of one entry, in list order.
  void Entry(const ListEntry& e) {
    std::int32_t index = -1;
    bool adopts = false;
    if (!(e.Flags & InDatabase)) {
      // not in the database
    } else if (!Known(e)) {
      index = write_.Listing(e.Record);  // added by the listing
    } else {
      index = KnownEntry(e, static_cast<std::size_t>(e.DatabaseIndex), adopts);
    }
    merge_.Indexes.push_back(index);
    merge_.Adopts.push_back(adopts);
  }

  std::int32_t KnownEntry(const ListEntry& e, std::size_t j, bool& adopts) {
    const bool changed = RecordHash(e.Record) != loaded_.Records[j].Hash;
    const CurrentRecord* theirs = Theirs(j);
    if (!theirs) {
      // Another program deleted it: gone, unless the listing changed it.
      if (!changed) return -1;
      Named(e.Record);
      return write_.Listing(e.Record);
    }
    if (OthersChanged(j) && !changed) {
      adopts = true;
      merge_.Adopted.push_back(theirs->Listing);
      return write_.Theirs(*theirs);
    }
    if (OthersChanged(j)) Named(e.Record);
    return write_.Listing(e.Record);
  }

  // What only the file holds, in its order: records others added, the ones
  // carried before, and the ones the listing deleted but others changed.
  void FileOnly() {
    for (const CurrentRecord& r : now_) {
      if (r.Loaded < 0) {
        write_.Carried(r);
        continue;
      }
      const auto j = static_cast<std::size_t>(r.Loaded);
      if (ours_[j]) continue;
      if (!loaded_.Records[j].Carried.empty()) {
        write_.Carried(r);
      } else if (OthersChanged(j)) {
        write_.Carried(r);
        Named(r.Listing);
      }
    }
  }

  const DatabaseSnapshot& loaded_;
  const EntryList<ListEntry>& entries_;
  std::vector<const ListEntry*> ours_;
  std::vector<std::int32_t> matchOf_;
  std::vector<CurrentRecord> now_;
  DatabaseMerge merge_;
  Writer write_;
};

}  // namespace

DatabaseMerge MergeDatabase(std::string_view current, const DatabaseSnapshot& loaded,
                            const EntryList<ListEntry>& entries) {
  return Merger(current, loaded, entries).Run();
}
