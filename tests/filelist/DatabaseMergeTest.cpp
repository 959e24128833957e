// The write back's merge of the area database with what other programs
// wrote meanwhile: a table of what the listing and another program each did
// to a record, and what the file holds afterwards.
#include "filelist/DatabaseMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

AreaFileRecord Make(const std::string& name, const std::string& uploader, const std::string& path = "C:\\UP\\") {
  AreaFileRecord r;
  r.FileName = name;
  r.Path = path;
  r.Uploader = uploader;
  return r;
}

std::string Bytes(const std::vector<AreaFileRecord>& records) {
  std::string bytes;
  for (const AreaFileRecord& r : records) {
    char b[AreaFileRecordSize];
    RecordToBytes(r, b);
    bytes.append(b, AreaFileRecordSize);
  }
  return bytes;
}

// "name=uploader" of every record of a file.
std::vector<std::string> Contents(const std::string& bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + AreaFileRecordSize <= bytes.size(); at += AreaFileRecordSize) {
    AreaFileRecord r;
    RecordFromBytes(r, bytes.data() + at);
    out.push_back(r.FileName.Str() + "=" + r.Uploader.Str());
  }
  return out;
}

// A listing loaded from records: one entry per record, with its snapshot.
struct Loaded {
  explicit Loaded(const std::vector<AreaFileRecord>& records) {
    std::int16_t order = 0;
    for (const AreaFileRecord& r : records) {
      auto e = NewEntry(order++);
      EntryFromRecord(*e, r);
      e->DatabaseIndex = static_cast<std::int32_t>(snapshot.Records.size());
      snapshot.Records.push_back(SnapshotOf(e->Record));
      entries.Append(std::move(e));
    }
  }
  ListEntry& At(int i) { return *entries.At(i); }
  DatabaseSnapshot snapshot;
  EntryList<ListEntry> entries{20, 20};
};

const std::vector<AreaFileRecord> Three = {Make("a.zip", "ANN"), Make("b.zip", "BOB"), Make("c.zip", "CID")};

struct MergeCase {
  const char* why;
  std::vector<AreaFileRecord> now;            // the file at the write back
  void (*ours)(Loaded&);                      // what the listing did
  std::vector<std::string> expected;          // the file afterwards
  std::vector<std::string> changedElsewhere;  // names reported
};

void Nothing(Loaded&) {}
void ChangeA(Loaded& l) { l.At(0).Record.Uploader = "OURS"; }
void ChangeB(Loaded& l) { l.At(1).Record.Uploader = "OURS"; }
void DeleteA(Loaded& l) { l.At(0).Flags &= static_cast<std::uint8_t>(~InDatabase); }
void AddD(Loaded& l) {
  auto e = NewEntry(9);
  e->Flags |= InDatabase;
  e->Record = Make("d.zip", "NEW");
  l.entries.Append(std::move(e));
}

// clang-format off
const MergeCase MergeCases[] = {
    {"nothing changed anywhere: the listing's records", Three, Nothing, {"a.zip=ANN", "b.zip=BOB", "c.zip=CID"}, {}},
    {"the listing changed a record", Three, ChangeA, {"a.zip=OURS", "b.zip=BOB", "c.zip=CID"}, {}},
    {"another program appended a record: kept after ours",
     {Make("a.zip", "ANN"), Make("b.zip", "BOB"), Make("c.zip", "CID"), Make("n.zip", "NODE")},
     ChangeA, {"a.zip=OURS", "b.zip=BOB", "c.zip=CID", "n.zip=NODE"}, {}},
    {"each changed another record: both changes",
     {Make("a.zip", "ANN"), Make("b.zip", "THEIRS"), Make("c.zip", "CID")}, ChangeA,
     {"a.zip=OURS", "b.zip=THEIRS", "c.zip=CID"}, {}},
    {"both changed one record: ours, and named",
     {Make("a.zip", "THEIRS"), Make("b.zip", "BOB"), Make("c.zip", "CID")}, ChangeA,
     {"a.zip=OURS", "b.zip=BOB", "c.zip=CID"}, {"a.zip"}},
    {"the listing deleted one the other did not touch: gone", Three, DeleteA, {"b.zip=BOB", "c.zip=CID"}, {}},
    {"the listing deleted one another program changed: kept, and named",
     {Make("a.zip", "THEIRS"), Make("b.zip", "BOB"), Make("c.zip", "CID")}, DeleteA,
     {"b.zip=BOB", "c.zip=CID", "a.zip=THEIRS"}, {"a.zip"}},
    {"another program deleted one the listing did not touch: gone", {Make("b.zip", "BOB"), Make("c.zip", "CID")},
     ChangeB, {"b.zip=OURS", "c.zip=CID"}, {}},
    {"another program deleted one the listing changed: ours, and named", {Make("b.zip", "BOB"), Make("c.zip", "CID")},
     ChangeA, {"a.zip=OURS", "b.zip=BOB", "c.zip=CID"}, {"a.zip"}},
    {"a record the listing added goes in list order", Three, AddD,
     {"a.zip=ANN", "b.zip=BOB", "c.zip=CID", "d.zip=NEW"}, {}},
    {"another program reordered the file: the listing's order", {Make("c.zip", "CID"), Make("a.zip", "ANN"),
                                                                 Make("b.zip", "BOB")},
     Nothing, {"a.zip=ANN", "b.zip=BOB", "c.zip=CID"}, {}},
    {"a name rewritten in capitals is the same record, kept as the other program wrote it",
     {Make("A.ZIP   ", "ANN"), Make("b.zip", "THEIRS"), Make("c.zip", "CID")}, Nothing,
     {"A.ZIP   =ANN", "b.zip=THEIRS", "c.zip=CID"}, {}},
    {"the file is gone: the listing's records", {}, Nothing, {}, {}},
};
// clang-format on

class Merging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merging, GivesTheExpectedFile) {
  const MergeCase& c = GetParam();
  Loaded listing(Three);
  c.ours(listing);
  DatabaseMerge merge = MergeDatabase(Bytes(c.now), listing.snapshot, listing.entries);
  EXPECT_EQ(Contents(merge.Bytes), c.expected);
  EXPECT_EQ(merge.ChangedElsewhere, c.changedElsewhere);
  EXPECT_EQ(merge.Written.Records.size(), c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(Records, Merging, ::testing::ValuesIn(MergeCases));

// The "file is gone" row reads as a delete by another program of every
// record the listing did not change: a missing database keeps only changes.
TEST(Merging, AFileGoneKeepsOnlyWhatTheListingChanged) {
  Loaded listing(Three);
  ChangeB(listing);
  DatabaseMerge merge = MergeDatabase("", listing.snapshot, listing.entries);
  EXPECT_EQ(Contents(merge.Bytes), (std::vector<std::string>{"b.zip=OURS"}));
  EXPECT_EQ(merge.Indexes, (std::vector<std::int32_t>{-1, 0, -1}));
}

// Of several records with one path and name, the first in the file now is
// the first read, and so on.
TEST(Merging, DuplicatesMatchByTheirOrder) {
  const std::vector<AreaFileRecord> twins = {Make("x.zip", "ONE"), Make("x.zip", "TWO")};
  Loaded listing(twins);
  listing.At(0).Record.Uploader = "OURS";
  DatabaseMerge merge =
      MergeDatabase(Bytes({Make("x.zip", "ONE"), Make("x.zip", "THEIRS")}), listing.snapshot, listing.entries);
  EXPECT_EQ(Contents(merge.Bytes), (std::vector<std::string>{"x.zip=OURS", "x.zip=THEIRS"}));
  EXPECT_TRUE(merge.ChangedElsewhere.empty());
}

// After a merge, the snapshot is what was written: a second write back with
// nothing changed meanwhile writes the same bytes, and another program's
// record stays carried.
TEST(Merging, ASecondWriteAfterAMergeKeepsTheCarriedRecord) {
  Loaded listing(Three);
  const std::string now =
      Bytes({Make("a.zip", "ANN"), Make("b.zip", "BOB"), Make("c.zip", "CID"), Make("n.zip", "NODE")});
  DatabaseMerge first = MergeDatabase(now, listing.snapshot, listing.entries);
  int i = 0;
  listing.entries.ForEach([&](ListEntry& e) { e.DatabaseIndex = first.Indexes[static_cast<std::size_t>(i++)]; });
  DatabaseMerge second = MergeDatabase(first.Bytes, first.Written, listing.entries);
  EXPECT_EQ(second.Bytes, first.Bytes);
  EXPECT_EQ(Contents(second.Bytes).back(), "n.zip=NODE");
}

// Bytes the listing does not interpret travel unchanged in every direction.
TEST(Merging, AnotherProgramsRecordIsWrittenByteForByte) {
  Loaded listing(Three);
  AreaFileRecord theirs = Make("B.ZIP", "THEIRS");
  theirs.SpareTail[3] = 0xA5;
  const std::string now = Bytes({Make("a.zip", "ANN"), theirs, Make("c.zip", "CID"), Make("n.zip", "NODE")});
  DatabaseMerge merge = MergeDatabase(now, listing.snapshot, listing.entries);
  EXPECT_EQ(merge.Bytes.substr(AreaFileRecordSize, AreaFileRecordSize),
            now.substr(AreaFileRecordSize, AreaFileRecordSize));
  EXPECT_EQ(merge.Bytes.substr(3 * AreaFileRecordSize), now.substr(3 * AreaFileRecordSize));
  ASSERT_TRUE(merge.Adopts[1]);
  EXPECT_EQ(merge.Adopted[0].Uploader.Str(), "THEIRS");
  EXPECT_EQ(merge.Adopted[0].FileName.Str(), "b.zip") << "the entry takes it in the listing's form";
}

}  // namespace
