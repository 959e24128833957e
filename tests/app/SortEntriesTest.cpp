// The sort command on the running application: entries move, the cursor
// stays, and the list panel shows the new order.
#include <gtest/gtest.h>

#include "filelist/Sorting.h"
#include "fixtures/AppFixture.h"

namespace {

// The tests set a comparison function as the application's SortOrder, call SortEntries and check
// the list, the cursor index and the panel rows together. Entries carry their tags along, while
// the cursor keeps its position and so may point to another entry.
class SortEntriesTest : public AppFixture {};

TEST_F(SortEntriesTest, EntriesMoveTheCursorStaysAndThePanelIsRedrawn) {
  MakeFiles({"b.zip", "c.zip", "a.zip"});
  Start();
  ASSERT_EQ(Names(), (std::vector<std::string>{".", "..", "a.zip", "b.zip", "c.zip"}));
  app->SelectIndex(1);
  app->SortOrder = LessByName;
  app->Entries.At(4)->Tagged = 1;
  SortEntries(*app);
  EXPECT_EQ(app->CurrentIndex(), 1);
  EXPECT_EQ(app->CurrentEntry(), app->Entries.At(1));
  // Index 4 is drawn on row 11 + 4 = 15, with the tag mark in the first column.
  EXPECT_EQ(VideoRow(15).substr(0, 13),
            "\x10"
            "c.zip       ")
      << "the tag travels with its entry";
  // Swapping the arguments gives the exact reverse order, so the tagged c.zip goes from index 4 to
  // 0.
  app->SortOrder = [](const ListEntry& a, const ListEntry& b) { return LessByName(b, a); };
  SortEntries(*app);
  EXPECT_EQ(Names(), (std::vector<std::string>{"c.zip", "b.zip", "a.zip", "..", "."}));
  EXPECT_EQ(VideoRow(11).substr(0, 13),
            "\x10"
            "c.zip       ");
  EXPECT_EQ(app->CurrentIndex(), 1);
  EXPECT_EQ(app->CurrentEntry()->Name.View(), "b.zip") << "another entry stands under the cursor";
  app->SortOrder = LessByOrder;
  SortEntries(*app);
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "a.zip", "b.zip", "c.zip"}));
}

TEST_F(SortEntriesTest, AnEmptyListIsSortedAndDrawn) {
  Start();
  app->Entries.Clear();
  app->SelectIndex(0);
  app->SortOrder = LessByName;
  SortEntries(*app);
  EXPECT_EQ(app->Entries.Count(), 0);
  EXPECT_EQ(VideoRow(11), std::string(80, ' '));
}

}  // namespace
