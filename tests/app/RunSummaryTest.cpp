// The summary after a run over tagged entries: its headline and lines, the
// window scrolling a long list on the cursor keys, any other key closing it
// with the listing put back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunSummary.h"
#include "core/SettingsRecord.h"
#include "fixtures/AppFixture.h"
#include "platform/console/Keyboard.h"

namespace {

TEST(RunSummaryText, HeadlineAndOneLinePerEntryNotDone) {
  RunSummary summary;
  summary.Verb = "Moved";
  summary.Tagged = 5;
  summary.Add("a.zip", Outcome::Done("Moved to Old Files: a.zip"));
  summary.Add("b.zip", Outcome::Refused("exists in the target", "Not moved: b.zip exists in the target"));
  summary.Add("c.zip", Outcome::Failed({}, "Target database: access denied"));
  summary.Add("d.zip", Outcome::Failed({}));
  EXPECT_EQ(summary.Done, 1);
  EXPECT_EQ(summary.Headline(), "Moved 1 of 5.");
  const std::vector<std::string> expected = {
      "b.zip: exists in the target",            // the reason, not the longer notice
      "c.zip: Target database: access denied",  // no reason: the notice
      "d.zip: failed",                          // nothing said at all
  };
  EXPECT_EQ(summary.Lines, expected);
  summary.LeftTagged = 3;
  EXPECT_EQ(summary.Headline(), "Moved 1 of 5; stopped, 3 left tagged.") << "a stopped run counts what it left";
}

class RunSummaryWindow : public AppFixture {};

TEST_F(RunSummaryWindow, ALongListScrollsAndAnyOtherKeyClosesIt) {
  MakeFiles({"a.txt"});
  Start();
  const std::string row6 = VideoRow(6);
  RunSummary summary;
  summary.Verb = "Deleted";
  summary.Tagged = 20;
  for (int i = 0; i < 20; ++i) summary.Add("f" + std::to_string(i) + ".zip", Outcome::Refused("a reason"));
  Keys({ExtendedKey(Scan::PgDn), ExtendedKey(Scan::End), CharKey('x')});
  const std::size_t first = console.Frames().size();
  ShowRunSummary(summary);
  EXPECT_EQ(console.PendingEvents(), 0u) << "the scrolling keys kept it open, the letter closed it";
  EXPECT_TRUE(Shown(5, 6, "Deleted 0 of 20.", -1, first));
  EXPECT_TRUE(Shown(5, 7, "f0.zip: a reason", Settings.SelectBarColor, first)) << "the first line highlighted";
  EXPECT_TRUE(Shown(5, 7 + 11, "f11.zip", -1, first));
  EXPECT_FALSE(Shown(5, 7 + 12, "f", -1, first)) << "twelve lines shown, the frame below them";
  EXPECT_TRUE(Shown(5, 7 + 11, "f19.zip: a reason", Settings.SelectBarColor, first)) << "End reaches the last line";
  EXPECT_EQ(VideoRow(6), row6) << "the listing is put back";
}

}  // namespace
