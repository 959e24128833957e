// Entries from records and from the directory search, and the merge of the two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/DosDir.h"
#include "filelist/Listing.h"

namespace {

// Checks how listing entries are built from database records and from directory search results,
// and how the two are joined by name. The two small builders use different default sizes and times
// (10 and 0x30000000 for a record, 99 and 0x40000000 for a found file), so each checked value
// shows which source it came from. Single-entry tests call EntryFromRecord and MergeDirEntry
// directly. The list tests load the records first and then run MergeDirectory over a directory set
// up with DosDir, since found files are matched against entries already in the list.
AreaFileRecord Record(const std::string& name, std::int32_t size = 10, PackedTime when = 0x30000000) {
  AreaFileRecord r;
  r.FileName = name;
  r.FileSize = size;
  r.WhenUp = when;
  return r;
}

DosFindData Found(const std::string& name, std::uint8_t attr, std::int32_t size = 99, PackedTime time = 0x40000000) {
  DosFindData f;
  f.Name = name;
  f.Attr = attr;
  f.Size = size;
  f.Time = time;
  return f;
}

TEST(EntryFromRecord, NameLowerCaseWithoutTrailingBlanks) {
  struct Case {
    const char* stored;
    const char* name;
    const char* why;
  };
  const Case cases[] = {
      {"demo.zip", "demo.zip", "already as the listing keeps it"},
      {"DEMO.ZIP", "demo.zip", "capitals"},
      {"Demo.Zip   ", "demo.zip", "trailing blanks"},
      {" lead.zip", " lead.zip", "leading blanks stay"},
      {"\x8E"
       "X.ZIP",
       "\x8E"
       "x.zip",
       "only A to Z change case"},
      {"", "", "an empty name"},
  };
  for (const Case& c : cases) {
    ListEntry e;
    // Size and time differ from the defaults of Record, so the checks below prove that both are
    // copied from this record.
    AreaFileRecord r = Record(c.stored, 1234, 0x2A2A2A2A);
    r.Uploader = "BOB";
    EntryFromRecord(e, r);
    EXPECT_EQ(e.Name.View(), c.name) << c.why;
    EXPECT_EQ(e.Record.FileName.View(), c.name) << c.why << ": the record is written back so";
    EXPECT_EQ(e.Flags, InDatabase) << c.why;
    EXPECT_EQ(e.Time, 0x2A2A2A2A) << c.why;
    EXPECT_EQ(e.Size, 1234) << c.why;
    // Attributes come only from the directory search, so an entry made from a record alone has
    // none.
    EXPECT_EQ(e.Attr, 0) << c.why;
    EXPECT_EQ(e.Record.Uploader.View(), "BOB") << c.why;
  }
}

TEST(MergeDirEntry, WhatTheSearchFoundIsRecorded) {
  struct Case {
    const char* why;
    bool withRecord;
    DosFindData found;
    const char* name;
    PackedTime time;
  };
  const Case cases[] = {
      {"a file is lower case", false, Found("ReadMe.TXT", AttrArchive), "readme.txt", 0x40000000},
      {"a directory is upper case", false, Found("Docs", AttrDirectory), "DOCS", 0x40000000},
      {"a record keeps its WhenUp", true, Found("demo.zip", AttrArchive | AttrReadOnly), "demo.zip", 0x30000000},
      {"only letters change case", false, Found("\x81-1.ZIP", 0), "\x81-1.zip", 0x40000000},
  };
  for (const Case& c : cases) {
    ListEntry e;
    // Without a record the entry starts empty and takes its name and time from the search. With
    // one it already holds a name, a time and InDatabase, which the merge must respect.
    if (c.withRecord) EntryFromRecord(e, Record("demo.zip"));
    MergeDirEntry(e, c.found);
    EXPECT_EQ(e.Name.View(), c.name) << c.why;
    EXPECT_EQ(e.Time, c.time) << c.why;
    // For the case with a record, the 10 loaded from it is replaced by 99.
    EXPECT_EQ(e.Size, 99) << c.why << ": the size on disk, in every case";
    EXPECT_EQ(e.Attr, c.found.Attr) << c.why;
    EXPECT_TRUE(e.Flags & OnDisk) << c.why;
    // The merge adds OnDisk to the flags and leaves InDatabase as it was, so the flags still tell
    // where an entry came from.
    EXPECT_EQ(static_cast<bool>(e.Flags & InDatabase), c.withRecord) << c.why;
  }
}

TEST(NewEntry, AllZeroWithItsOrder) {
  auto e = NewEntry(17);
  EXPECT_EQ(e->Order, 17);
  EXPECT_EQ(e->Flags, 0);
  EXPECT_EQ(e->Status, 0);
  EXPECT_TRUE(e->Name.Empty());
  EXPECT_TRUE(e->Line.Empty());
}

struct Listed {
  std::string name;
  std::uint8_t flags;
};

// Runs a whole load the way the list tests need it: one entry per record in the given order, then
// the search for mask in dir. The result is copied out as names and flags because the entry list
// ends with this function.
std::vector<Listed> Merge(const DosDir& dir, const std::vector<AreaFileRecord>& records, const std::string& mask,
                          std::int16_t* totalOut = nullptr) {
  EntryList<ListEntry> entries(20, 20);
  std::int16_t total = 0;
  for (const AreaFileRecord& r : records) {
    // total is both the count so far and the next free Order: the first record gets 0, and
    // MergeDirectory carries on from the value left here.
    auto e = NewEntry(total++);
    EntryFromRecord(*e, r);
    entries.Append(std::move(e));
  }
  EXPECT_TRUE(MergeDirectory(dir.Dos() + mask, entries, total));
  std::vector<Listed> out;
  entries.ForEach([&](const ListEntry& e) { out.push_back({e.Name.Str(), e.Flags}); });
  int i = 0;
  // One counter runs across both sources, so a gap or a repeat where the records end and the found
  // files begin would show here.
  entries.ForEach([&](const ListEntry& e) { EXPECT_EQ(e.Order, i++) << "Order is the creation order"; });
  if (totalOut) *totalOut = total;
  return out;
}

constexpr std::uint8_t Both = InDatabase | OnDisk;

bool operator==(const Listed& a, const Listed& b) { return a.name == b.name && a.flags == b.flags; }
// The flags are cast to int because a std::uint8_t would be streamed as a character, which makes a
// failure message unreadable.
void PrintTo(const Listed& l, std::ostream* os) { *os << l.name << "/" << int(l.flags); }

TEST(MergeDirectory, RecordsInFileOrderThenTheDirectoryInSearchOrder) {
  DosDir dir;
  dir.File("zeta.zip");
  dir.File("alpha.zip");
  dir.File("DEMO.ZIP");
  dir.SubDir("docs");
  std::int16_t total = 0;
  // The records take Orders 0 and 1. DEMO.ZIP joins entry 1, and the other five names found take 2
  // to 6, which leaves total at 7. The files are created out of alphabetical order, so the
  // expected list does not simply repeat the order of creation.
  auto listed = Merge(dir, {Record("gone.zip"), Record("Demo.Zip  ")}, "*.*", &total);
  EXPECT_EQ(listed, (std::vector<Listed>{{"gone.zip", InDatabase},
                                         {"demo.zip", Both},
                                         {".", OnDisk},
                                         {"..", OnDisk},
                                         {"alpha.zip", OnDisk},
                                         {"DOCS", OnDisk},
                                         {"zeta.zip", OnDisk}}));
  EXPECT_EQ(total, 7);
}

TEST(MergeDirectory, Cases) {
  // A mask of "*.*" also finds "." and "..", so the case that uses it must expect both; the other
  // cases use narrower masks. Names are matched after their change of case: a directory becomes
  // upper case and misses a lower-case record, unless it has no letters, as with 2024.
  struct Case {
    const char* why;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::vector<std::string> records;
    std::string mask;
    std::vector<Listed> expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"a record in capitals with blanks merges with its file", {"demo.zip"}, {}, {"DEMO.ZIP   "}, "*.ZIP",
       {{"demo.zip", Both}}},
      {"a file in capitals on the host merges with a lower-case record", {"UP.ZIP"}, {}, {"up.zip"}, "*.*",
       {{"up.zip", Both}, {".", OnDisk}, {"..", OnDisk}}},
      {"two records of one name both merge, and no third entry appears", {"dup.zip"}, {}, {"dup.zip", "dup.zip"},
       "*.ZIP", {{"dup.zip", Both}, {"dup.zip", Both}}},
      {"a directory never merges with a lower-case record", {}, {"stuff"}, {"stuff"}, "STUFF",
       {{"stuff", InDatabase}, {"STUFF", OnDisk}}},
      {"a name pattern hides other files; their records stay without the disk", {"a.zip", "b.txt"}, {},
       {"b.txt", "a.zip"}, "*.ZIP", {{"b.txt", InDatabase}, {"a.zip", Both}}},
      {"a pattern of one file lists it with every record", {"one.zip", "two.zip"}, {}, {"two.zip"}, "ONE.ZIP",
       {{"two.zip", InDatabase}, {"one.zip", OnDisk}}},
      {"a record with a digit-only name and a directory of the same digits merge", {}, {"2024"}, {"2024"}, "2024",
       {{"2024", Both}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A fresh directory for each case keeps the files of one case out of the search of the next.
    DosDir dir;
    for (const auto& f : c.files) dir.File(f);
    for (const auto& d : c.dirs) dir.SubDir(d);
    std::vector<AreaFileRecord> records;
    for (const auto& r : c.records) records.push_back(Record(r));
    EXPECT_EQ(Merge(dir, records, c.mask), c.expected) << c.why;
  }
}

TEST(MergeDirectory, HiddenAndSystemFilesAreNotListed) {
  DosDir dir;
  dir.File("shown.zip");
  dir.File("hidden.zip");
  dir.File("system.zip");
  // Asserted, because the check below would mean nothing if the attributes had not been set.
  ASSERT_EQ(DosSetAttributes(dir.Dos() + "HIDDEN.ZIP", AttrHidden | AttrArchive), DosOk);
  ASSERT_EQ(DosSetAttributes(dir.Dos() + "SYSTEM.ZIP", AttrSystem), DosOk);
  EXPECT_EQ(Merge(dir, {}, "*.ZIP"), (std::vector<Listed>{{"shown.zip", OnDisk}}));
}

TEST(MergeDirectory, AtTheLimitWhatFitsIsListedAndTheShortfallReported) {
  DosDir dir;
  dir.File("a.zip");
  dir.File("b.zip");
  dir.File("c.zip");
  EntryList<ListEntry> entries(20, 20);
  std::int16_t total = 0;
  AreaFileRecord r = Record("b.zip");
  // Fills all places but one with entries of the same name. The search then brings a.zip, which
  // takes the last place, b.zip, which needs no new place, and c.zip, which finds none and makes
  // the result false.
  for (int i = 0; i < EntryListLimit - 1; ++i) {
    auto e = NewEntry(total++);
    EntryFromRecord(*e, r);
    entries.Append(std::move(e));
  }
  EXPECT_FALSE(MergeDirectory(dir.Dos() + "*.ZIP", entries, total));
  // The indexes below rely on this count, so the test stops here if it is wrong.
  ASSERT_EQ(entries.Count(), EntryListLimit);
  EXPECT_EQ(entries.At(EntryListLimit - 1)->Name.View(), "a.zip");
  EXPECT_TRUE(entries.At(0)->Flags & OnDisk) << "merges into existing entries go on at the limit";
  // The last of the b.zip records is checked as well as the first: one found file marks every
  // entry of its name.
  EXPECT_TRUE(entries.At(EntryListLimit - 2)->Flags & OnDisk);
}

TEST(MergeDirectory, NothingFoundLeavesTheRecords) {
  DosDir dir;
  // Merge also expects MergeDirectory to return true, so a search that matches nothing counts as
  // success.
  EXPECT_EQ(Merge(dir, {Record("x.zip")}, "*.ZIP"), (std::vector<Listed>{{"x.zip", InDatabase}}));
}

}  // namespace
