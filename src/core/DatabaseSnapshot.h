#pragma once
// What the area database held when the listing last read or wrote it, record
// by record, so that the write back can tell what other programs (BBS nodes,
// a second zirk) changed in the file meanwhile.
#include <cstdint>
#include <string>
#include <vector>

struct SnapshotRecord {
  // Which record it is: its path and file name as the listing holds them.
  std::string Key;
  // A hash of the record's 533 bytes as the listing holds them.
  std::uint64_t Hash = 0;
  // A record the listing has no entry for (another program added it and a
  // write back carried it): its bytes, written again as they are. Empty for a
  // record an entry stands for.
  std::string Carried;
};

struct DatabaseSnapshot {
  // In file order; an entry's DatabaseIndex is its place here.
  std::vector<SnapshotRecord> Records;
  void Clear() { Records.clear(); }
};
