#pragma once
// The write back of an area database that another program may have changed
// since the listing read it: the file as it is now, merged record by record
// with the listing's changes.
//
// A record is known by its path and file name; of several records with the
// same path and name, the first now in the file is the first read, and so on.
// Per record read at the load:
//   - changed by the listing only: the listing's bytes;
//   - changed by another program only: that program's bytes;
//   - changed by both: the listing's, and its name is reported;
//   - deleted by the listing: deleted, unless another program changed it
//     meanwhile (then kept, and reported);
//   - deleted by another program: deleted, unless the listing changed it (then
//     the listing's is written, and reported).
// Records other programs added are kept, after the listing's own, in the
// order of the file. With nothing changed by others, the result is the
// listing's records in list order, as a plain rewrite gives them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/AreaFileRecord.h"
#include "core/DatabaseSnapshot.h"
#include "core/EntryList.h"
#include "core/ListEntry.h"

// A record's identity: its path in capitals, then its file name as the
// listing spells it.
std::string RecordKey(const AreaFileRecord& record);
// A hash of the record's 533 bytes.
std::uint64_t RecordHash(const AreaFileRecord& record);
// A record of the file as the listing holds it (EntryFromRecord's form).
AreaFileRecord ListingRecord(const char* bytes);
// The snapshot entry of a record read from the file.
SnapshotRecord SnapshotOf(const AreaFileRecord& listingRecord);

struct DatabaseMerge {
  std::string Bytes;         // the file to write, whole records
  DatabaseSnapshot Written;  // what the file holds once Bytes are written
  // For each entry in list order: its DatabaseIndex in Written, or -1 when it
  // is no longer in the database (another program deleted its record).
  std::vector<std::int32_t> Indexes;
  // For each entry in list order: whether it takes another program's version
  // of its record (Adopted holds it then).
  std::vector<bool> Adopts;
  std::vector<AreaFileRecord> Adopted;
  // Names of records both changed (or one deleted and the other changed).
  std::vector<std::string> ChangedElsewhere;
};

// current: the database's bytes now (a trailing fragment is no record).
DatabaseMerge MergeDatabase(std::string_view current, const DatabaseSnapshot& loaded,
                            const EntryList<ListEntry>& entries);
