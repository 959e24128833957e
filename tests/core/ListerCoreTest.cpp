// A bare core: SelectIndex keeps CurrentIndex, TopIndex and CurrentEntry
// agreeing without a screen, as the program's list panel has them, and the
// tag count follows the tags through tagging, removal and a new load.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/ListerCore.h"

namespace {

// A core listing count entries named "0", "1", ...
std::unique_ptr<ListerCore> CoreWith(int count) {
  auto core = std::make_unique<ListerCore>();
  for (int i = 0; i < count; ++i) {
    auto entry = std::make_unique<ListEntry>();
    entry->Name = std::to_string(i);
    core->Entries.Append(std::move(entry));
  }
  return core;
}

TEST(ListerCoreCursor, SelectIndexClampsScrollsAndPicksTheEntry) {
  struct Case {
    int count;
    int top;  // TopIndex before
    int index;
    int current, shownTop;
    const char* why;
  } cases[] = {
      {20, 0, 19, 19, 5, "the last entry scrolls the panel so that it is the bottom row"},
      {20, 0, 25, 19, 5, "past the end stays on the last entry"},
      {20, 5, -3, 0, 0, "before the start is the first entry, scrolled to the top"},
      {20, 5, 12, 12, 5, "within the shown rows the panel stays"},
      {20, 5, 4, 4, 4, "above the shown rows the panel scrolls up to it"},
      {20, 0, 15, 15, 1, "one below the panel scrolls by one"},
      {3, 0, 7, 2, 0, "a short list never scrolls"},
  };
  for (const Case& c : cases) {
    auto core = CoreWith(c.count);
    // The panel scrolled to c.top the way the program gets there: the
    // cursor down to that top's last row.
    core->SelectIndex(c.top > 0 ? c.top + ListerCore::ListRows - 1 : 0);
    ASSERT_EQ(core->TopIndex(), c.top) << c.why;
    core->SelectIndex(c.index);
    EXPECT_EQ(core->CurrentIndex(), c.current) << c.why;
    EXPECT_EQ(core->TopIndex(), c.shownTop) << c.why;
    ASSERT_NE(core->CurrentEntry(), nullptr) << c.why;
    EXPECT_EQ(core->CurrentEntry()->Name.Str(), std::to_string(c.current)) << c.why;
  }
}

TEST(ListerCoreCursor, AnEmptyListHasNoCurrentEntry) {
  auto core = CoreWith(1);
  core->SelectIndex(0);
  ASSERT_NE(core->CurrentEntry(), nullptr);
  core->Entries.Clear();
  core->SelectIndex(5);
  EXPECT_EQ(core->CurrentEntry(), nullptr);
  EXPECT_EQ(core->CurrentIndex(), 0);
  EXPECT_EQ(core->TopIndex(), 0);
}

TEST(ListerCoreTags, TheCountFollowsTheTagsThroughRemovalAndClearing) {
  auto core = CoreWith(4);
  ListEntry& first = *core->Entries.At(0);
  ListEntry& second = *core->Entries.At(1);
  core->Tag(first);
  core->Tag(first);  // tagged already: counted once
  core->Tag(second);
  core->Untag(*core->Entries.At(2));  // never tagged: nothing to count off
  EXPECT_EQ(core->TaggedCount(), 2);
  int tagged = 0;
  for (const ListEntry& e : core->Entries) tagged += e.Tagged;
  EXPECT_EQ(tagged, 2) << "the walk over the list sees the same tags";

  core->SelectIndex(1);
  core->RemoveEntry(second);
  EXPECT_EQ(core->TaggedCount(), 1) << "a removed tagged entry is counted off";
  EXPECT_EQ(core->EntryTotal(), 3);
  EXPECT_EQ(core->CurrentEntry(), nullptr) << "the removed entry is current no more";

  core->ClearEntries();
  EXPECT_EQ(core->TaggedCount(), 0);
  EXPECT_EQ(core->EntryTotal(), 0);
}

}  // namespace
