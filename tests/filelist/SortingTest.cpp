// The five orders and the sort.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filelist/Listing.h"
#include "filelist/Sorting.h"

namespace {

// Checks SortList with its five comparisons: name, extension, size, time and load order. Lists are
// built with Order equal to the starting position, so reading the Orders back after a sort shows
// where each entry went, and sorting by Order brings the starting list back. Entries with equal
// keys do not keep their relative order; their exact final order is compared with a plain
// reference quicksort, so a change of sorting method can fail here even when the keys come out
// sorted.
struct Item {
  std::string name;
  std::int32_t size = 0;
  PackedTime time = 0;
};

EntryList<ListEntry> MakeList(const std::vector<Item>& items) {
  EntryList<ListEntry> list(20, 20);
  std::int16_t order = 0;
  for (const Item& item : items) {
    auto e = NewEntry(order++);
    // The name is set directly, without EntryFromRecord, so capitals such as DOCS stay and can
    // stand for directories.
    e->Name = item.name;
    e->Size = item.size;
    e->Time = item.time;
    e->Line = "line of " + item.name;
    list.Append(std::move(e));
  }
  return list;
}

std::vector<std::string> Names(const EntryList<ListEntry>& list) {
  std::vector<std::string> names;
  list.ForEach([&](const ListEntry& e) { names.push_back(e.Name.Str()); });
  return names;
}

std::vector<int> Orders(const EntryList<ListEntry>& list) {
  std::vector<int> orders;
  list.ForEach([&](const ListEntry& e) { orders.push_back(e.Order); });
  return orders;
}

TEST(Sorting, ByNameInByteOrder) {
  auto list = MakeList({{"zeta.zip"},
                        {"DOCS"},
                        {".."},
                        {"alpha.zip"},
                        {"1st.txt"},
                        {"."},
                        {"BIN"},
                        {"alpha"},
                        {"\xE9t\xE9.txt"},
                        {"_under"}});
  SortList(list, LessByName);
  // The bytes must compare as unsigned: as a signed char 0xE9 would be negative and come first
  // instead of last. The underscore (0x5F) falls between the capitals and the small letters.
  EXPECT_EQ(Names(list), (std::vector<std::string>{".", "..", "1st.txt", "BIN", "DOCS", "_under", "alpha", "alpha.zip",
                                                   "zeta.zip", "\xE9t\xE9.txt"}))
      << "dots first, digits before letters, upper-case directories before lower-case files, a proper prefix "
         "first, bytes from 0x80 last";
}

TEST(Sorting, ExtensionIsTheTextAfterTheFirstDotCutToFour) {
  struct Case {
    const char* name;
    const char* ext;
    const char* why;
  };
  const Case cases[] = {
      {"readme", "", "no dot"},
      {".", "", "the dot is the last character"},
      {"..", ".", "the text after the first dot"},
      {"a.txt", "txt", "an ordinary extension"},
      {"b.tar.gz", "tar.", "everything after the first dot, cut to 4"},
      {"c.markdown", "mark", "a long extension is cut to 4"},
      {"d.", "", "a trailing dot"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameExtension(c.name), c.ext) << c.why;
}

TEST(Sorting, ByExtension) {
  auto list = MakeList({{"b.tar.gz"}, {"a.txt"}, {".."}, {"c.zip"}, {"readme"}, {"x.tarball"}, {"d.arj"}});
  SortList(list, LessByExt);
  std::vector<std::string> exts;
  list.ForEach([&](const ListEntry& e) { exts.emplace_back(NameExtension(e.Name.View())); });
  // The keys are compared, not the names. After the cut to four, "tar." comes before "tarb"
  // because the dot (0x2E) is lower than b.
  EXPECT_EQ(exts, (std::vector<std::string>{"", ".", "arj", "tar.", "tarb", "txt", "zip"}));
}

TEST(Sorting, ByTimeAndSizeAsSignedNumbersWithDatabaseOnlyEntries) {
  EntryList<ListEntry> list(20, 20);
  std::int16_t total = 0;
  const std::vector<std::pair<std::int32_t, PackedTime>> records = {
      {500, 0x30000000}, {-1, 0x10000000}, {70000, static_cast<PackedTime>(0x90000000u)}, {0, 0}};
  // The entries are built from records only, so the sort keys are the FileSize and WhenUp that
  // EntryFromRecord copied. Each name carries the index of its record, f0 to f3.
  for (auto [size, when] : records) {
    AreaFileRecord r;
    r.FileName = "f" + std::to_string(total) + ".zip";
    r.FileSize = size;
    r.WhenUp = when;
    auto e = NewEntry(total++);
    EntryFromRecord(*e, r);
    list.Append(std::move(e));
  }
  SortList(list, LessBySize);
  // The size -1 of f1 comes before the 0 of f3; compared as unsigned it would come last.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"f1.zip", "f3.zip", "f0.zip", "f2.zip"}));
  SortList(list, LessByTime);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"f2.zip", "f3.zip", "f1.zip", "f0.zip"}))
      << "a time with the top bit set is negative as a signed number";
}

TEST(Sorting, UnSortRestoresTheLoadOrderExactly) {
  std::vector<Item> items;
  // The fixed seed gives the same items on every run. The small ranges (50 names, 30 sizes and 10
  // times for 500 items) force many equal keys, which the sorts shuffle among themselves.
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i)
    items.push_back({"n" + std::to_string(random() % 50), static_cast<std::int32_t>(random() % 30),
                     static_cast<PackedTime>(random() % 10)});
  auto list = MakeList(items);
  SortList(list, LessByName);
  SortList(list, LessBySize);
  SortList(list, LessByTime);
  // No name here has a dot, so all 500 extensions are empty and equal.
  SortList(list, LessByExt);
  // Each Order occurs once, so this sort has a single possible result whatever the earlier ones
  // did with equal keys.
  SortList(list, LessByOrder);
  std::vector<int> expected(items.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
  EXPECT_EQ(Orders(list), expected);
}

TEST(Sorting, TagsDoneMarksAndLinesTravelWithTheirEntries) {
  auto list = MakeList({{"c"}, {"a"}, {"b"}});
  list.At(0)->Tagged = 1;
  list.At(1)->Done = 1;
  // Taken before the sort to show that a pointer to an entry stays good while its place changes,
  // here from 0 to 2.
  ListEntry* c = list.At(0);
  SortList(list, LessByName);
  EXPECT_EQ(list.At(2), c) << "the entry itself moves";
  EXPECT_EQ(list.At(2)->Tagged, 1);
  EXPECT_EQ(list.At(0)->Done, 1);
  EXPECT_EQ(list.At(0)->Line.View(), "line of a");
}

TEST(Sorting, AnEmptyListOrNoTestChangesNothing) {
  EntryList<ListEntry> empty(20, 20);
  SortList(empty, LessByName);
  EXPECT_EQ(empty.Count(), 0);
  auto list = MakeList({{"b"}, {"a"}});
  // A null comparison means no sort, so b stays ahead of a.
  SortList(list, nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a"}));
}

// The quicksort as the sort command has always done it, recursing into both
// halves, on plain keys: the sort must give the very same order of equal keys.
void ReferenceSort(std::vector<std::pair<int, int>>& a, int l, int r) {
  int i = l, j = r;
  // A copy, since the swaps below may move the pivot element. The range must hold at least one
  // element, as this read comes before any check.
  std::pair<int, int> pivot = a[static_cast<std::size_t>((l + r) / 2)];
  do {
    while (a[static_cast<std::size_t>(i)].first < pivot.first) ++i;
    while (pivot.first < a[static_cast<std::size_t>(j)].first) --j;
    // Both scans stop at keys equal to the pivot, so equal elements are swapped too: (5,0), (5,1)
    // ends as (5,1), (5,0). When i and j meet, the swap changes nothing, but both must still step
    // past each other or the loop would not end.
    if (i <= j) {
      std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  // By now j is below i: keys up to j are not above the pivot, and keys from i on are not below
  // it. An element left between them is already in place.
  if (l < j) ReferenceSort(a, l, j);
  if (i < r) ReferenceSort(a, i, r);
}

TEST(Sorting, EqualKeysEndInTheOrderOfThePartitionSort) {
  std::mt19937 random(42);
  for (int round = 0; round < 40; ++round) {
    int n = 1 + static_cast<int>(random() % 300);
    // Between 1 and 20 different keys for up to 300 items, so ties are common; with one key the
    // whole result depends on how ties are handled.
    int keys = 1 + static_cast<int>(random() % 20);
    std::vector<Item> items;
    std::vector<std::pair<int, int>> reference;
    for (int i = 0; i < n; ++i) {
      int key = static_cast<int>(random() % static_cast<unsigned>(keys));
      items.push_back({"x", key, 0});
      // The second number is the starting index, the same value MakeList gives as Order, so the
      // two results can be compared directly.
      reference.emplace_back(key, i);
    }
    auto list = MakeList(items);
    SortList(list, LessBySize);
    ReferenceSort(reference, 0, n - 1);
    std::vector<int> expected;
    for (auto& p : reference) expected.push_back(p.second);
    ASSERT_EQ(Orders(list), expected) << "round " << round;
  }
}

TEST(Sorting, SortedAndReversedInputOfTheLimit) {
  std::vector<Item> items;
  // Sizes run from the limit down to 1, so sorting by size reverses the full list. The sort by
  // Order afterwards gets reversed input again and must turn it back.
  for (int i = 0; i < EntryListLimit; ++i) items.push_back({"x", EntryListLimit - i, 0});
  auto list = MakeList(items);
  SortList(list, LessBySize);
  for (int i = 0; i < EntryListLimit; ++i) ASSERT_EQ(list.At(i)->Size, i + 1);
  SortList(list, LessByOrder);
  EXPECT_EQ(list.At(0)->Order, 0);
  EXPECT_EQ(list.At(EntryListLimit - 1)->Order, EntryListLimit - 1);
}

}  // namespace
