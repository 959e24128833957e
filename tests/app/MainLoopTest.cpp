// The main loop: navigation, tagging and markers, the per-entry loop and its
// visiting order, StopBatch, Enter on a directory, Ctrl-F9 and the quit keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/AppFixture.h"
#include "platform/console/Keyboard.h"

namespace {

class MainLoopTest : public AppFixture {
 protected:
  // ".", "..", then five files: seven entries.
  void StartWithFiles() {
    MakeFiles({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    Start();
    ASSERT_EQ(Names(), (std::vector<std::string>{".", "..", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  }
  void RunKeys(std::initializer_list<BiosKey> keys) {
    for (BiosKey k : keys) console.PushKey(k);
    console.PushExtended(Scan::F10);
    app->Run();
  }
  ListEntry& At(int i) { return *app->Entries.At(i); }
};

std::vector<std::string> Visited;
Outcome RecordVisit(ListerCore& app) {
  Visited.push_back(app.CurrentEntry()->Name.Str());
  return Outcome::Done();
}
Outcome StopAtFirst(ListerCore& app) {
  Visited.push_back(app.CurrentEntry()->Name.Str());
  app.StopBatch = 1;
  return Outcome::Done();
}

TEST_F(MainLoopTest, HighlightStopsAtBothEndsWithoutWrapping) {
  StartWithFiles();
  struct Case {
    std::vector<BiosKey> keys;
    int index;
    const char* why;
  } cases[] = {
      {{}, 6, "a load leaves the cursor on the last entry"},
      {{ExtendedKey(Scan::Down)}, 6, "Down past the last entry stays on it"},
      {{ExtendedKey(Scan::PgDn)}, 6, "PgDn past the last entry stays on it"},
      {{ExtendedKey(Scan::Home), ExtendedKey(Scan::Up)}, 0, "Up on the first entry stays on it"},
      {{ExtendedKey(Scan::Home), ExtendedKey(Scan::PgUp)}, 0, "PgUp before the first entry"},
      {{ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down)}, 2, "Down moves by one"},
      {{ExtendedKey(Scan::Home), ExtendedKey(Scan::End)}, 6, "End goes to the last entry"},
  };
  for (const Case& c : cases) {
    for (BiosKey k : c.keys) console.PushKey(k);
    console.PushExtended(Scan::F10);
    app->Run();
    EXPECT_EQ(app->CurrentIndex(), c.index) << c.why;
    EXPECT_EQ(app->CurrentEntry(), app->Entries.At(c.index)) << c.why;
  }
}

TEST_F(MainLoopTest, SpaceTagsMovesOnAndShowsTheMarker) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), CharKey(' '), CharKey(' ')});
  EXPECT_EQ(app->TaggedCount(), 2);
  EXPECT_TRUE(At(0).Tagged && At(1).Tagged);
  EXPECT_EQ(app->CurrentIndex(), 2);
  EXPECT_EQ(console.Last().CharAt(1, 11), 0x10);
  EXPECT_EQ(console.Last().CharAt(1, 12), 0x10);
  EXPECT_EQ(console.Last().CharAt(1, 13), ' ');

  // Space on the last entry tags it and the highlight stays there.
  RunKeys({ExtendedKey(Scan::End), CharKey(' ')});
  EXPECT_TRUE(At(6).Tagged);
  EXPECT_EQ(app->CurrentIndex(), 6);
  EXPECT_EQ(app->TaggedCount(), 3);

  // Space on a tagged entry untags it; no run has handled it, so a blank.
  RunKeys({CharKey(' ')});
  EXPECT_FALSE(At(6).Tagged);
  EXPECT_EQ(app->TaggedCount(), 2);
  EXPECT_EQ(At(6).Line[0], ' ');
}

TEST_F(MainLoopTest, UntaggingAnEntryHandledByTheLastRunShowsTheDoneMark) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::CtrlF9)});  // marks "." done
  EXPECT_TRUE(At(0).Done);
  RunKeys({ExtendedKey(Scan::Home), CharKey(' '), ExtendedKey(Scan::Up), CharKey(' ')});
  EXPECT_FALSE(At(0).Tagged);
  EXPECT_EQ(static_cast<std::uint8_t>(At(0).Line[0]), 0xFA);
}

TEST_F(MainLoopTest, PerEntryLoopVisitsTheHighlightedEntryWhenNothingIsTagged) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down)});
  Visited.clear();
  app->ApplyToEntries(*FindCommand(0, Scan::F3), RecordVisit);
  EXPECT_EQ(Visited, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(app->CurrentIndex(), 2);
  EXPECT_EQ(static_cast<std::uint8_t>(At(2).Line[0]), 0xFA);
  EXPECT_EQ(app->TaggedCount(), 0);
}

TEST_F(MainLoopTest, PerEntryLoopVisitsTaggedEntriesInListOrderAndReturnsToTheStart) {
  StartWithFiles();
  // Tag e.txt, c.txt and a.txt from the bottom up, then highlight d.txt.
  RunKeys({ExtendedKey(Scan::End), CharKey(' '), ExtendedKey(Scan::Up), ExtendedKey(Scan::Up), CharKey(' '),
           ExtendedKey(Scan::Up), ExtendedKey(Scan::Up), ExtendedKey(Scan::Up), CharKey(' '), ExtendedKey(Scan::Down),
           ExtendedKey(Scan::Down)});
  ASSERT_EQ(app->TaggedCount(), 3);
  ASSERT_EQ(app->CurrentEntry()->Name.Str(), "d.txt");
  Visited.clear();
  console.PushChar(27);  // closes the run's summary
  app->ApplyToEntries(*FindCommand(0, Scan::F3), RecordVisit);
  EXPECT_EQ(Visited, (std::vector<std::string>{"a.txt", "c.txt", "e.txt"}));
  EXPECT_EQ(app->TaggedCount(), 0);
  for (int i : {2, 4, 6}) {
    EXPECT_FALSE(At(i).Tagged);
    EXPECT_EQ(static_cast<std::uint8_t>(At(i).Line[0]), 0xFA) << At(i).Name.Str();
  }
  EXPECT_EQ(app->CurrentEntry()->Name.Str(), "d.txt");
}

// A run over one tagged entry is a single entry's run: its notice on row 1,
// no summary window waiting for a key (the scripted console would end the
// test if one did).
TEST_F(MainLoopTest, ARunOverOneTaggedEntryEndsWithoutASummary) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down), CharKey(' ')});
  ASSERT_EQ(app->TaggedCount(), 1);
  Visited.clear();
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F3), [](ListerCore& core) {
    Visited.push_back(core.CurrentEntry()->Name.Str());
    return Outcome::Refused("a reason");
  });
  EXPECT_EQ(Visited, std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(Shown(5, 6, "Viewed 0 of 1.", -1, first));
  EXPECT_EQ(console.PendingEvents(), 0u);
}

TEST_F(MainLoopTest, StopBatchEndsTheRunAndTheRestKeepTheirTags) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down), CharKey(' '), CharKey(' '),
           CharKey(' ')});
  ASSERT_EQ(app->TaggedCount(), 3);
  Visited.clear();
  // F4 applies only to entries with a record; give them one.
  for (int i : {2, 3, 4}) At(i).Flags |= InDatabase;
  console.PushChar(27);  // closes the run's summary
  app->ApplyToEntries(*FindCommand(0, Scan::F4), StopAtFirst);
  EXPECT_EQ(Visited, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(app->TaggedCount(), 2);
  EXPECT_TRUE(At(3).Tagged && At(4).Tagged);
}

TEST_F(MainLoopTest, ConditionsSkipEntriesButStillMarkThemDone) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down), CharKey(' '), CharKey(' ')});
  At(3).Flags |= InDatabase;  // only b.txt has a record
  Visited.clear();
  console.PushChar(27);  // closes the run's summary
  app->ApplyToEntries(*FindCommand(0, Scan::F4), RecordVisit);
  EXPECT_EQ(Visited, std::vector<std::string>{"b.txt"});
  EXPECT_TRUE(At(2).Done && At(3).Done);
  EXPECT_EQ(app->TaggedCount(), 0);
}

TEST_F(MainLoopTest, CtrlF9UntagsEveryTaggedEntryAndMarksItDone) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), CharKey(' '), ExtendedKey(Scan::Down), CharKey(' '), ExtendedKey(Scan::CtrlF9)});
  EXPECT_EQ(app->TaggedCount(), 0);
  EXPECT_TRUE(At(0).Done && At(2).Done);
  EXPECT_FALSE(At(1).Done);
  EXPECT_EQ(static_cast<std::uint8_t>(console.Last().CharAt(1, 11)), 0xFA);
  EXPECT_EQ(static_cast<std::uint8_t>(console.Last().CharAt(1, 13)), 0xFA);
}

TEST_F(MainLoopTest, AKeyBarLabelShowsExactlyWhereAKeyHasACommand) {
  StartWithFiles();
  struct Bar {
    std::uint8_t shift;
    std::uint8_t firstScan;  // the bar's F1
    const char* name;
  } bars[] = {{0x00, Scan::F1, "plain"}, {0x04, 0x5E, "Ctrl"}, {0x08, Scan::AltF1, "Alt"}};
  for (const Bar& bar : bars) {
    app->ShiftState = bar.shift;
    app->DrawKeyBar(1);
    for (int k = 1; k <= 10; ++k) {
      const int x = k == 10 ? 75 : 8 * k - 6;
      const std::string shown = VideoRow(10).substr(static_cast<std::size_t>(x - 1), 6);
      const Command* row = FindCommand(0, static_cast<std::uint8_t>(bar.firstScan + k - 1));
      EXPECT_EQ(shown != "      ", row != nullptr) << bar.name << " F" << k << " shows \"" << shown << "\"";
      if (row && row->Label) {
        EXPECT_EQ(shown, row->Label) << bar.name << " F" << k;
      }
    }
  }
}

TEST_F(MainLoopTest, ALabelledKeyWithoutAnActionLeavesTheTags) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), CharKey(' '), ExtendedKey(Scan::AltF9)});
  EXPECT_EQ(app->TaggedCount(), 1);
  EXPECT_TRUE(At(0).Tagged);
  EXPECT_FALSE(At(0).Done);
}

TEST_F(MainLoopTest, AnActionCarriesItsOwnParameterThroughTheBatch) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down), CharKey(' '), CharKey(' ')});
  std::vector<std::string> seen;
  const std::string suffix = "!";
  console.PushChar(27);  // closes the run's summary
  app->ApplyToEntries(*FindCommand(0, Scan::F3), [&seen, &suffix](ListerCore& core) {
    seen.push_back(core.CurrentEntry()->Name.Str() + suffix);
    return Outcome::Done();
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt!", "b.txt!"}));
}

TEST_F(MainLoopTest, EnterOnParentListsTheParentUnlessEntriesAreTagged) {
  std::filesystem::create_directory(dir / "SUB");
  WriteHostFile(dir / "SUB/inner.txt", "x");
  ASSERT_EQ(chdir((dir / "SUB").c_str()), 0);
  Start();
  ASSERT_EQ(Names(), (std::vector<std::string>{".", "..", "inner.txt"}));

  // With a tag, Enter runs the Enter action on the tagged entries instead.
  // Here the Enter action views "." (no area, no record), which being a
  // directory shows nothing.
  RunKeys({ExtendedKey(Scan::Home), CharKey(' '), ExtendedKey(Scan::Up), CharKey(13)});
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "inner.txt"}));

  EXPECT_EQ(app->TaggedCount(), 0) << "the Enter action used the tag up";
  EXPECT_TRUE(At(0).Done);

  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), CharKey(13)});
  std::string expected;
  ASSERT_TRUE(DosPathOf(dir.Path(), expected));
  expected += "\\";
  EXPECT_EQ(app->Directory.Str(), expected);
  std::vector<std::string> names = Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "SUB"), names.end());
}

TEST_F(MainLoopTest, HoldingCtrlShowsTheCtrlLabelsAtOnce) {
  StartWithFiles();
  console.PushShift(0x04);
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_EQ(VideoRow(10).substr(17, 6), "Name  ");
  console.PushShift(0x00);
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_EQ(VideoRow(10).substr(17, 6), "View  ");
}

TEST_F(MainLoopTest, F10AltXAndEscapeEndTheLoop) {
  StartWithFiles();
  for (BiosKey quit : {ExtendedKey(Scan::F10), ExtendedKey(Scan::AltX), CharKey(27)}) {
    console.PushKey(quit);
    app->Run();  // returns: the loop ended
    EXPECT_EQ(console.PendingEvents(), 0u);
  }
}

// Between two keys the main loop goes idle: it presents what the key
// changed, then finds nothing new to show, so on a terminal its check for a
// key sleeps (the script's idle moments are taken only then).
TEST_F(MainLoopTest, TheLoopGoesIdleAfterEachKey) {
  StartWithFiles();
  const DosDateTime noon{2024, 5, 17, 12, 0, 0, 0};
  SetDosClock(&noon);
  console.PushIdle();
  for (BiosKey key : {ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), CharKey(' ')}) {
    console.PushKey(key);
    console.PushIdle();
    console.PushIdle();
  }
  console.PushExtended(Scan::F10);
  app->Run();
  EXPECT_EQ(console.PendingEvents(), 0u);
  EXPECT_GE(console.IdleWaits(), 7);
}

// The batch form of a run: every tagged entry queued in list order, the
// queue settled whenever it is full and once at the end (also after the
// entries the batch removed), and each entry's outcome in the summary in
// the order visited, whether it came at once or with its batch.
TEST_F(MainLoopTest, ABatchRunSettlesFullQueuesAndSumsUpEveryEntry) {
  StartWithFiles();
  RunKeys({ExtendedKey(Scan::Home), ExtendedKey(Scan::Down), ExtendedKey(Scan::Down), CharKey(' '), CharKey(' '),
           CharKey(' '), CharKey(' '), CharKey(' ')});
  ASSERT_EQ(app->TaggedCount(), 5);
  std::vector<std::string> queued;
  std::vector<std::vector<std::string>> settled;
  EntryBatch batch{
      .Queue = [&](ListerCore& core) -> std::optional<Outcome> {
        const std::string name = core.CurrentEntry()->Name.Str();
        if (name == "b.txt") return Outcome::Refused("refused at once");
        queued.push_back(name);
        return std::nullopt;
      },
      .Full = [&] { return queued.size() == 2; },
      .Settle =
          [&](ListerCore& core) {
            std::vector<Outcome> outcomes;
            for (const std::string& name : queued) {
              ListEntry* entry = core.Entries.FirstThat([&](const ListEntry& e) { return e.Name == name; });
              core.RemoveEntry(*entry);
              outcomes.push_back(name == "d.txt" ? Outcome::Failed("failed in its batch") : Outcome::Done());
            }
            settled.push_back(queued);
            queued.clear();
            return outcomes;
          }};
  console.PushChar('x');  // closes the run's summary
  const std::size_t first = console.Frames().size();
  app->ApplyToEntries(*FindCommand(0, Scan::F3), batch);
  EXPECT_EQ(settled, (std::vector<std::vector<std::string>>{{"a.txt", "c.txt"}, {"d.txt", "e.txt"}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{".", "..", "b.txt"}));
  EXPECT_EQ(app->TaggedCount(), 0);
  EXPECT_TRUE(Shown(5, 6, "Viewed 3 of 5.", -1, first));
  EXPECT_TRUE(Shown(5, 7, "b.txt: refused at once", -1, first));
  EXPECT_TRUE(Shown(5, 8, "d.txt: failed in its batch", -1, first));
}

}  // namespace
