// The real binary inside GNU screen, itself in a tmux pane: screen fills
// erased cells with its default background, so every coloured blank must be
// written; and Alt keys pass through it.
#include <gtest/gtest.h>

#include <string>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

// The pane as tmux shows it, with its colours: cells in the terminal's own
// background come with SGR 49.
bool ShowsDefaultBackground(const std::string& coloured) { return Contains(coloured, "\x1b[49m"); }

TEST(Terminals, InsideGnuScreenTheBlanksKeepTheirColoursAndAltWorks) {
  ZIRK_NEEDS_PROGRAMS("screen");
  const struct {
    const char* Why;
    const char* Term;  // what zirk is told; empty: screen's own TERM=screen
    bool Holes;
  } cases[] = {
      {"TERM=screen: no back-colour-erase", "", false},
      // The fault itself, to show the check sees it: told the terminal
      // erases in colour, zirk leaves screen's default background in the blanks.
      {"TERM=xterm inside screen", "TERM=xterm ", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string start = MakeDemoInstallation(dir.Path());
    ASSERT_FALSE(start.empty());
    TmuxSession pane(start);
    ASSERT_TRUE(pane.Started());
    // No system or user settings: screen as it comes, without a status line.
    pane.Type("SYSSCREENRC=/dev/null screen -c /dev/null -q sh -c " +
              ShellQuote(std::string(c.Term) + ShellQuote(dir.Path() + "/ZIRK/zirk") + "; echo EXIT:$?; sleep 30"));
    pane.Keys({"Enter"});
    ASSERT_TRUE(pane.WaitForText("10Quit")) << c.Why;
    ASSERT_TRUE(pane.WaitForText("demo.zip")) << c.Why;
    EXPECT_EQ(ShowsDefaultBackground(pane.ScreenWithColours()), c.Holes) << c.Why;
    pane.Keys({"M-x"});
    EXPECT_TRUE(pane.WaitForText("EXIT:0")) << c.Why << ": Alt-X quits through screen";
  }
}

}  // namespace
