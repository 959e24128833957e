// A load large enough that its records, its merge, its DESCRIPT.ION lines
// and its list lines are made by several threads: every rule of the merge
// must come out as it does for a handful of entries, wherever the parts of
// the work are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/Descriptions.h"
#include "filelist/ListingFixture.h"

namespace {

constexpr const char* BigArea = "C:\\FILES\\BIG\\";
// Several thousand entries: every step is cut into more than one part.
constexpr int NameCount = 9000;

std::string NameOf(int i) { return "f" + std::to_string(100000 + i).substr(1) + ".zip"; }
std::string UpperOf(int i) { return "F" + std::to_string(100000 + i).substr(1) + ".ZIP"; }

// What each name of the area is: a file with its record, the record twice,
// two host spellings of the name, a record without its file, or a file
// without a record.
enum class Kind { Online, TwoRecords, CaseVariants, RecordOnly, DiskOnly };
Kind KindOf(int i) {
  if (i % 97 == 0) return Kind::CaseVariants;
  if (i % 89 == 0) return Kind::TwoRecords;
  if (i % 103 == 0) return Kind::RecordOnly;
  if (i % 101 == 0) return Kind::DiskOnly;
  return Kind::Online;
}

class LargeLoad : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    TestArea& area = bbs.Conference("Main", 1).Area("Big", BigArea, "BIG.DAT");
    for (int i = 0; i < NameCount; ++i) {
      TestFile f{.Name = NameOf(i), .Size = 100 + i, .Desc = {"Record " + std::to_string(i)}, .Contents = "x"};
      switch (KindOf(i)) {
        case Kind::Online: area.Online(f); break;
        case Kind::TwoRecords:
          area.Online(f);
          area.RecordOnly(f);
          break;
        case Kind::CaseVariants:
          f.HostName = UpperOf(i);
          area.Online(f);
          area.DiskOnly({.Name = NameOf(i), .Contents = "y"});
          break;
        case Kind::RecordOnly: area.RecordOnly(f); break;
        case Kind::DiskOnly: area.DiskOnly(f); break;
      }
    }
    area.DiskOnly({.Name = "a long name.zip", .Contents = "z"});
    area.DiskOnly({.Name = "what?.zip", .Contents = "w"});
    // Every seventh name has a line before its last one: the last counts.
    for (int i = 0; i < NameCount; i += 7) area.Describe(NameOf(i), "Stale " + std::to_string(i));
    for (int i = 0; i < NameCount; ++i)
      if (i % 3 != 0) area.Describe(NameOf(i), "Line " + std::to_string(i));
    area.DescriptIon.push_back("\"a long name.zip\" Quoted");
    Start();
  }

  // The entries of a name in list order.
  std::vector<const ListEntry*> EntriesOf(const std::string& name) const {
    std::vector<const ListEntry*> found;
    core->Entries.ForEach([&](const ListEntry& e) {
      if (e.Name == name) found.push_back(&e);
    });
    return found;
  }
};

// The text a name's line gives, "" without one (every third name, except the
// seventh ones, which keep their stale line).
std::string LineText(int i) {
  if (i % 3 != 0) return "Line " + std::to_string(i);
  if (i % 7 == 0) return "Stale " + std::to_string(i);
  return "";
}

TEST_F(LargeLoad, EveryNameIsMergedAndDescribedAsInASmallListing) {
  Settings.AutoSnap = 0;
  ASSERT_TRUE(List(BigArea));
  for (int i = 0; i < NameCount; ++i) {
    SCOPED_TRACE(NameOf(i));
    const std::vector<const ListEntry*> entries = EntriesOf(NameOf(i));
    switch (KindOf(i)) {
      case Kind::Online:
      case Kind::DiskOnly:
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->Flags & (InDatabase | OnDisk), KindOf(i) == Kind::Online ? InDatabase | OnDisk : OnDisk);
        EXPECT_EQ(entries[0]->Description.Str(), LineText(i));
        EXPECT_EQ(entries[0]->LoadedDescription, LineText(i));
        break;
      case Kind::TwoRecords:
        // Both records stand for the one file.
        ASSERT_EQ(entries.size(), 2u);
        for (const ListEntry* e : entries) EXPECT_EQ(e->Flags & (InDatabase | OnDisk), InDatabase | OnDisk);
        EXPECT_EQ(entries[0]->Description.Str(), LineText(i)) << "the line goes to the first loaded";
        break;
      case Kind::CaseVariants:
        // The record merges with the upper-case spelling, the first in byte
        // order; the lower-case one is listed after the records, without
        // one, and keeps the line it was loaded with unwritten.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]->HostName, UpperOf(i));
        EXPECT_EQ(entries[0]->Flags & (InDatabase | OnDisk), InDatabase | OnDisk);
        EXPECT_EQ(entries[0]->Description.Str(), LineText(i));
        EXPECT_EQ(entries[1]->HostName, NameOf(i));
        EXPECT_EQ(entries[1]->Flags & (InDatabase | OnDisk), OnDisk);
        EXPECT_EQ(entries[1]->Description.Str(), "");
        EXPECT_EQ(entries[1]->LoadedDescription, LineText(i));
        EXPECT_GT(entries[1]->Order, entries[0]->Order);
        break;
      case Kind::RecordOnly:
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0]->Flags & (InDatabase | OnDisk), InDatabase);
        EXPECT_EQ(entries[0]->Status, StatusNotFound);
        EXPECT_EQ(entries[0]->Description.Str(), "") << "a record without its file takes no line";
        break;
    }
  }
  const std::vector<const ListEntry*> quoted = EntriesOf("a long name.zip");
  ASSERT_EQ(quoted.size(), 1u);
  EXPECT_EQ(quoted[0]->Description.Str(), "Quoted");
  const std::vector<const ListEntry*> noDos = EntriesOf("what?.zip");
  ASSERT_EQ(noDos.size(), 1u);
  EXPECT_TRUE(noDos[0]->Flags & NoDosForm);
  EXPECT_EQ(noDos[0]->Line.View().substr(13, 10), "  <NO DOS>");
  EXPECT_EQ(core->DescriptionsDirty, 0) << "no description derived without AutoSnap";
}

// The load order: the records in file order, then the files without a
// record in byte order of their host names, numbered on without a gap; each
// record at its place in the snapshot.
TEST_F(LargeLoad, TheOrderIsTheRecordsThenTheNewFiles) {
  ASSERT_TRUE(List(BigArea));
  int order = 0;
  int records = 0;
  std::string lastNew;
  bool pastRecords = false;
  core->Entries.ForEach([&](const ListEntry& e) {
    EXPECT_EQ(e.Order, order++);
    if (e.Flags & InDatabase) {
      EXPECT_FALSE(pastRecords) << e.Name.Str() << ": a record after the new files";
      EXPECT_EQ(e.DatabaseIndex, records++);
      return;
    }
    pastRecords = true;
    EXPECT_LT(lastNew, e.HostName) << "new files in byte order";
    lastNew = e.HostName;
  });
  EXPECT_EQ(static_cast<std::size_t>(records), core->LoadedDatabase.Records.size());
  EXPECT_EQ(core->ListingIncomplete, 0);
}

// With AutoSnap each entry without a line derives one from its record, in
// whichever part of the list it is, and the load marks the file to write.
TEST_F(LargeLoad, DerivedDescriptionsAreMadeInEveryPartOfTheList) {
  Settings.AutoSnap = 1;
  ASSERT_TRUE(List(BigArea));
  for (int i = 0; i < NameCount; ++i) {
    if (KindOf(i) != Kind::Online) continue;
    const ListEntry* e = EntriesOf(NameOf(i)).front();
    EXPECT_EQ(e->Description.Str(), LineText(i).empty() ? "Record " + std::to_string(i) : LineText(i)) << NameOf(i);
    EXPECT_EQ(e->Line.View().substr(40, e->Description.Size()), e->Description.View()) << NameOf(i);
  }
  EXPECT_EQ(core->DescriptionsDirty, 1);
}

}  // namespace
