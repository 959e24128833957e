// Quick find: letters and digits typed in the list jump to a name, row 1
// shows the text, Backspace shortens it, a command key or a pause ends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/AppFixture.h"
#include "platform/console/Keyboard.h"
#include "platform/dos/Process.h"

namespace {

class QuickFindTest : public AppFixture {
 protected:
  // ".", "..", then the files in byte order.
  void StartWithFiles() {
    // "b2.txt" sorts before "beta.txt" because digits come before letters in byte order. A lone
    // "b" typed from the top therefore lands on b2.txt, and a second letter is needed to reach
    // beta.txt or bravo.txt.
    MakeFiles({"alpha.txt", "b2.txt", "beta.txt", "bravo.txt", "charlie.txt"});
    Start();
    ASSERT_EQ(Names(),
              (std::vector<std::string>{".", "..", "alpha.txt", "b2.txt", "beta.txt", "bravo.txt", "charlie.txt"}));
  }
  // The keys from the first entry on, then F10.
  void RunFromTop(const std::vector<BiosKey>& keys) {
    // Home puts the highlight on "." whatever the previous case left behind, and the F10 at the
    // end makes Run return. The keys are all queued before Run starts taking them.
    console.PushExtended(Scan::Home);
    for (BiosKey k : keys) console.PushKey(k);
    console.PushExtended(Scan::F10);
    app->Run();
  }
};

std::vector<BiosKey> Typed(const std::string& text) {
  std::vector<BiosKey> keys;
  // The cast to an unsigned byte keeps a character above 127 from turning negative where char is
  // signed.
  for (char c : text) keys.push_back(CharKey(static_cast<std::uint8_t>(c)));
  return keys;
}

// The left list is taken by value and extended, so several parts can be chained in one expression
// without changing the vectors passed in.
std::vector<BiosKey> operator+(std::vector<BiosKey> a, const std::vector<BiosKey>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(QuickFindTest, KeySequences) {
  StartWithFiles();
  const struct Case {
    std::vector<BiosKey> keys;
    const char* current;
    const char* shown;  // row 1 from column 2 in some frame, or ""
    const char* why;
  } cases[] = {
      {Typed("b"), "b2.txt", "Find: b", "the next name with the letter"},
      {Typed("br"), "bravo.txt", "Find: br", "a longer text narrows it"},
      {Typed("bE"), "beta.txt", "Find: bE", "without regard to case"},
      {Typed("bb"), "b2.txt", "No name starts with bb", "a character no name continues with is not taken"},
      {Typed("br") + std::vector<BiosKey>{CharKey(8)}, "bravo.txt", "Find: b ",
       "Backspace shortens, the highlight stays"},
      {Typed("c") + std::vector<BiosKey>{CharKey(27)} + Typed("a"), "alpha.txt", "Find: a",
       "Escape ends only the find; a new one starts at the highlight and wraps"},
      {Typed("b") + std::vector<BiosKey>{CharKey(' ')}, "beta.txt", "", "Space tags and moves on, as always"},
      {Typed("b") + std::vector<BiosKey>{ExtendedKey(Scan::Down)}, "beta.txt", "", "a cursor key ends it and moves"},
      {Typed("2"), ".", "No name starts with 2", "a name matches from its start only: the highlight stays"},
  };
  for (const Case& c : cases) {
    // Frames pile up over the whole test. Counting from here keeps a "Find: b" drawn by an earlier
    // case from satisfying this one.
    const std::size_t first = console.Frames().size();
    RunFromTop(c.keys);
    ASSERT_NE(app->CurrentEntry(), nullptr) << c.why;
    EXPECT_EQ(app->CurrentEntry()->Name.Str(), c.current) << c.why;
    if (*c.shown) {
      EXPECT_TRUE(Shown(2, 1, c.shown, -1, first)) << c.why;
    }
    EXPECT_FALSE(app->Find.Active()) << "F10 ends it: " << c.why;
    // One application serves all the cases and the Space case leaves b2.txt tagged, so the tags
    // are cleared before the next round.
    for (ListEntry& e : app->Entries) app->Untag(e);
  }
}

// Names hold more than letters and digits, and typing the highlighted
// entry's name stays on it.
TEST_F(QuickFindTest, EveryCharacterOfANameIsFound) {
  // The two tarpack names differ only at their tenth character, so the find has to go on narrowing
  // after the dot.
  MakeFiles({"b2.txt", "beta.txt", "bravo.txt", "my-file_1.txt", "tarpack.tgz", "tarpack.txz", "x~1!.($)"});
  Start();
  const struct Case {
    const char* from;
    std::string typed;
    const char* current;
    const char* why;
  } cases[] = {
      {".", "tarpack.tgz", "tarpack.tgz", "the dot is taken: the extension decides"},
      {".", "tarpack.txz", "tarpack.txz", "the other extension"},
      {".", "my-file_1", "my-file_1.txt", "a dash and an underscore"},
      {".", "x~1!.($", "x~1!.($)", "the other characters of a DOS name"},
      {"beta.txt", "b", "beta.txt", "a find starts at the highlighted entry"},
      {"tarpack.txz", "tarpack.txz", "tarpack.txz", "typing the highlighted name stays on it"},
      {"bravo.txt", "b2", "b2.txt", "down from the highlight, wrapping at the end"},
      {"b2.txt", "..", "..", "the parent directory's name"},
  };
  for (const Case& c : cases) {
    const ListEntry* from = app->Entries.FirstThat([&](const ListEntry& e) { return e.Name == c.from; });
    ASSERT_NE(from, nullptr) << c.from;
    app->SelectIndex(app->Entries.IndexOf(from));
    // The keys go straight to the find, without Run, and each must be reported as taken. From
    // bravo.txt, "b" stays there because the search includes the highlighted entry. "b2" no longer
    // fits it, so the search goes down past the last name and wraps to b2.txt.
    for (char ch : c.typed) ASSERT_TRUE(app->Find.Key(*app, static_cast<std::uint8_t>(ch))) << c.why << ": " << ch;
    ASSERT_NE(app->CurrentEntry(), nullptr);
    EXPECT_EQ(app->CurrentEntry()->Name.Str(), c.current) << c.why;
    // "Find: " is six characters long and starts in column 2, so for "b2" eight characters are
    // compared.
    EXPECT_EQ(VideoRow(1).substr(1, 6 + c.typed.size()), "Find: " + c.typed) << c.why;
    // Without this the next case's characters would be added to the text already typed.
    app->Find.End(*app);
  }
  // The keys that are commands stay commands.
  for (std::uint8_t ch : {std::uint8_t{' '}, Char::Enter, Char::Tab, Char::Escape, std::uint8_t{0}})
    EXPECT_FALSE(IsQuickFindChar(ch)) << int{ch};
  for (char ch : std::string("\\/:*?"))
    EXPECT_FALSE(IsQuickFindChar(static_cast<std::uint8_t>(ch))) << "no name with a DOS form holds " << ch;
}

// A name that exists nowhere says so on row 1, and the pause takes the
// header back.
TEST_F(QuickFindTest, NoMatchIsSaidOnRowOne) {
  MakeFiles({"alpha.txt"});
  Start();
  DosDateTime now{2026, 12, 23, 21, 0, 0, 0};
  // The test sets the clock itself, so the pause passes without any waiting.
  SetDosClock(&now);
  const std::string header = VideoRow(1).substr(1, 20);
  app->SelectIndex(0);
  ASSERT_TRUE(app->Find.Key(*app, 'q'));
  EXPECT_EQ(VideoRow(1).substr(1, 21), "No name starts with q");
  EXPECT_TRUE(app->Find.Active()) << "row 1 is the find's until the pause";
  EXPECT_EQ(app->CurrentEntry()->Name.Str(), ".");
  now.Second = 2;
  SetDosClock(&now);
  // Run is not active in this test, so Idle is called directly to let the find notice the pause.
  app->Find.Idle(*app);
  EXPECT_FALSE(app->Find.Active());
  EXPECT_EQ(VideoRow(1).substr(1, 20), header);
}

TEST_F(QuickFindTest, APauseEndsTheFindAndTheHeaderComesBack) {
  StartWithFiles();
  DosDateTime now{2026, 12, 23, 21, 0, 0, 0};
  SetDosClock(&now);
  const std::string header = VideoRow(1).substr(1, 20);
  app->SelectIndex(0);
  ASSERT_TRUE(app->Find.Key(*app, 'c'));
  EXPECT_EQ(VideoRow(1).substr(1, 7), "Find: c");
  // The limit is tested from both sides: 0.90 seconds after the key the find is still active, at
  // 1.10 seconds it has ended.
  now.Hundredths = 90;
  SetDosClock(&now);
  app->Find.Idle(*app);
  EXPECT_TRUE(app->Find.Active()) << "under a second";
  now.Second = 1;
  now.Hundredths = 10;
  SetDosClock(&now);
  app->Find.Idle(*app);
  EXPECT_FALSE(app->Find.Active());
  EXPECT_EQ(VideoRow(1).substr(1, 20), header);
  // Ending the find by a pause gives row 1 back but leaves the highlight on the name that was
  // found.
  EXPECT_EQ(app->CurrentEntry()->Name.Str(), "charlie.txt");
}

}  // namespace
