// The built-in viewer of the real binary in a real terminal: art made on
// Unix (lines ending in LF alone), with FF glyphs after its colour codes and
// bright colours, drawn as it was drawn.
#include <gtest/gtest.h>

#include "TmuxSession.h"
#include "fixtures/TempDir.h"

namespace {

TEST(ViewerArt, UnixArtWithFormFeedGlyphsAndBrightColoursIsDrawnAsDrawn) {
  TempDir dir;
  const std::string start = MakeDemoInstallation(dir.Path());
  ASSERT_FALSE(start.empty());
  // FF after a colour code is a glyph (U+2640 in the terminal); every LF
  // starts its row at column 1; 91 and 104 are bright red on bright blue.
  WriteHostFile(start + "/unixart.ans",
                "first row\n\x1b[91;104m\x0c second row\x1b[0m\nthird row\n\x0c\x1b[0m\x0c fourth\n\x1a");
  TmuxSession pane(dir.Path(), "-u BBSDIR -u COMSPEC");
  ASSERT_TRUE(pane.Started());
  StartDemoZirk(pane, dir.Path(), start);
  ASSERT_TRUE(pane.WaitForText("Main Board | New Uploads"));
  ASSERT_TRUE(Highlight(pane, "unixart.ans"));
  pane.Keys({"F3"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return rows[0].rfind("first row", 0) == 0; }))
      << "the picture starts at the top left";
  const auto shown = pane.Screen();
  EXPECT_EQ(shown[1].rfind("\u2640 second row", 0), 0u) << shown[1];
  EXPECT_EQ(shown[2].rfind("third row", 0), 0u) << shown[2];
  // An FF right after a line end is the BBS clear: a new screen begins.
  EXPECT_EQ(shown[3].find_first_not_of(' '), std::string::npos) << shown[3];
  const std::string coloured = pane.ColouredRow(2);
  EXPECT_TRUE(Contains(coloured, "\x1b[91m") && Contains(coloured, "\x1b[104m"))
      << "bright red on a bright blue background, not blinking: " << coloured;
  pane.Keys({"PPage"});
  pane.Keys({"NPage"});
  ASSERT_TRUE(pane.WaitFor([](const auto& rows) { return rows[0].rfind("\u2640 fourth", 0) == 0; }))
      << "PgDn shows the screen the FF began, with its glyph after the clear";
  pane.Keys({"Space"});
  ASSERT_TRUE(pane.WaitForText("ChConf"));
  pane.Keys({"F10"});
  ASSERT_TRUE(pane.WaitForText("EXIT:0"));
}

}  // namespace
