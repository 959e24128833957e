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
    if ((e.Flags & InDatabase) && e.DatabaseIndex >= 0 && j < ours.size() && !ours[j] && loaded.Records[j].Carried.empty())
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

DatabaseMerge MergeDatabase(std::string_view current, const DatabaseSnapshot& loaded,
                            const EntryList<ListEntry>& entries) {
  DatabaseMerge merge;
  Writer write(merge);
  const std::vector<const ListEntry*> ours = OursBySnapshot(loaded, entries);
  std::vector<std::int32_t> matchOf;
  const std::vector<CurrentRecord> now = MatchCurrent(current, loaded, matchOf);
  auto theirs = [&](std::size_t j) { return matchOf[j] < 0 ? nullptr : &now[static_cast<std::size_t>(matchOf[j])]; };
  auto othersChanged = [&](std::size_t j) { return theirs(j) && RecordHash(theirs(j)->Listing) != loaded.Records[j].Hash; };

  // The listing's records, in list order.
  entries.ForEach([&](const ListEntry& e) {
    std::int32_t index = -1;
    bool adopts = false;
    const auto j = static_cast<std::size_t>(e.DatabaseIndex);
    const bool known = (e.Flags & InDatabase) && e.DatabaseIndex >= 0 && j < ours.size() && ours[j] == &e;
    if (!(e.Flags & InDatabase)) {
      // not in the database
    } else if (!known) {
      index = write.Listing(e.Record);  // added by the listing
    } else {
      const bool changed = RecordHash(e.Record) != loaded.Records[j].Hash;
      if (!theirs(j)) {
        // Another program deleted it: gone, unless the listing changed it.
        if (changed) {
          index = write.Listing(e.Record);
          merge.ChangedElsewhere.push_back(e.Record.FileName.Str());
        }
      } else if (othersChanged(j) && !changed) {
        index = write.Listing(theirs(j)->Listing);
        merge.Bytes.replace(merge.Bytes.size() - AreaFileRecordSize, AreaFileRecordSize, theirs(j)->Bytes);
        adopts = true;
        merge.Adopted.push_back(theirs(j)->Listing);
      } else {
        if (othersChanged(j)) merge.ChangedElsewhere.push_back(e.Record.FileName.Str());
        index = write.Listing(e.Record);
      }
    }
    merge.Indexes.push_back(index);
    merge.Adopts.push_back(adopts);
  });

  // Then what only the file holds, in its order: records others added, the
  // ones carried before, and the ones the listing deleted but others changed.
  for (const CurrentRecord& r : now) {
    if (r.Loaded < 0) {
      write.Carried(r);
      continue;
    }
    const auto j = static_cast<std::size_t>(r.Loaded);
    if (ours[j]) continue;
    if (!loaded.Records[j].Carried.empty()) {
      write.Carried(r);
    } else if (othersChanged(j)) {
      write.Carried(r);
      merge.ChangedElsewhere.push_back(r.Listing.FileName.Str());
    }
  }
  return merge;
}
