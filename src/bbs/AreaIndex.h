#pragma once
// Every file area of the BBS at once: for each area of the conference tree
// the records of its database, held compactly (name, size, date, a few
// flags), so that a name can be looked up in every area and a pattern
// matched over the whole BBS without opening a file. A look-up passes over
// compact array of name keys (200,000 names in a fraction of a
// millisecond) rather than keep a sorted order, so that the first reading costs little more than reading
// the files. The databases are read
// in the deny-none mode; one that a node holds is skipped and named "in
// use" after a short wait, never waited on as the listing waits. A database
// is read again only when its identity, size or modification time changed,
// so that a second use costs one identity look-up per area.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Conference.h"
#include "core/EntryList.h"
#include "platform/dos/Dos.h"

// IndexedRecord flags.
constexpr std::uint8_t IndexOffline = 0x01;    // the file is off line
constexpr std::uint8_t IndexElsewhere = 0x02;  // the record's Path names another directory

// One record of an area database.
struct IndexedRecord {
  std::uint32_t NameAt = 0;  // where its name starts in the area's Names
  std::uint8_t NameLength = 0;
  std::uint8_t Flags = 0;
  std::int32_t Size = 0;  // FileSize
  PackedTime Time = 0;    // WhenUp
};

struct IndexedArea {
  const Conference* Conf = nullptr;
  const FileArea* Area = nullptr;
  // AreaDataDir + AreaDbName; empty when AreaDbName is no plain file name.
  std::string DatabasePath;
  // Why the database is not (wholly) in the index ("in use", "missing", ...);
  // empty when every record of it is.
  std::string Problem;
  // The names of the records, lower case and without trailing blanks, one
  // after another.
  std::string Names;
  std::vector<IndexedRecord> Records;  // in file order: a record's place is its place in the file
  // A short key of each record's name, by its place in Records: a look-up
  // passes over these and compares names only where the key matches.
  std::vector<std::uint32_t> NameKeys;
  // The Path of each record flagged IndexElsewhere, by its place in Records.
  std::vector<std::pair<std::uint32_t, std::string>> OtherPaths;

  std::string_view NameOf(const IndexedRecord& record) const {
    return std::string_view(Names).substr(record.NameAt, record.NameLength);
  }
  std::string_view AreaName() const { return Area->Record.AreaName.View(); }
  std::string_view ConfName() const { return Conf->Record.ConfName.View(); }

 private:
  friend class AreaIndex;
  FileIdentity Identity;  // of the database when it was last read
  bool Current = false;   // read whole at that identity
};

// A text from the BBS's files as a report may show it: control and high
// bytes as "?", so that none reaches the terminal.
std::string Printable(std::string_view text);

// A record found in the index.
struct IndexHit {
  const IndexedArea* Area = nullptr;
  const IndexedRecord* Record = nullptr;
};

class AreaIndex {
 public:
  // The databases are read on up to mostReaders threads at once; 1 reads
  // them all on the calling thread. A few by default: the other nodes'
  // programs share the machine.
  static constexpr unsigned DefaultReaders = 4;
  explicit AreaIndex(unsigned mostReaders = DefaultReaders) : mostReaders_(std::max(1U, mostReaders)) {}
  // Brings the index level with the areas of conferences: the areas are
  // taken once from the tree, which lives as long as the program; each
  // database whose identity changed since it was read is read again.
  void Renew(const EntryList<Conference>& conferences);
  std::span<const IndexedArea> Areas() const { return areas_; }
  // Conferences whose AreaDir file is missing or damaged: the file's name
  // and what is wrong with it.
  const std::vector<std::string>& AreaDirProblems() const { return areaDirProblems_; }
  // The records of name (compared as a DOS name: case does not matter) in
  // every area, in the tree's order.
  std::vector<IndexHit> Lookup(std::string_view name) const;
  // The records whose name matches the DOS wildcard pattern, in every area;
  // a name that is no DOS name matches nothing.
  std::vector<IndexHit> Matching(std::string_view pattern) const;
  // The first description line of each hit's record, read from its
  // database (the index keeps no descriptions); empty where it cannot be
  // read. Hits of one area follow each other, as Lookup and Matching give
  // them.
  std::vector<std::string> FirstLines(const std::vector<IndexHit>& hits) const;
  // How many databases the last Renew read (the others were current).
  int DatabasesRead() const { return databasesRead_; }

 private:
  // Reads the databases of changed, each into its area.
  void ReadAreas(const std::vector<IndexedArea*>& changed);
  // Reads area's database, opened in mode, a block at a time through
  // buffer.
  static void ReadArea(IndexedArea& area, std::uint8_t mode, std::string& buffer);
  // Takes record apart into area's place in Records and its name after
  // namesUsed bytes of Names.
  static void AddRecord(IndexedArea& area, std::string_view areaPath, const unsigned char* record, std::size_t place,
                        std::size_t& namesUsed);
  void CheckAreaDirs(const EntryList<Conference>& conferences);

  const EntryList<Conference>* tree_ = nullptr;
  std::vector<IndexedArea> areas_;
  std::vector<std::string> areaDirProblems_;
  unsigned mostReaders_;
  std::vector<std::string> buffers_;  // a block of each reader's database, kept for the next read
  int databasesRead_ = 0;
};
