// Row 1's notice keeps to its columns: a long text is cut a blank short of
// the tag counter, so that the two never read as one.
#include <gtest/gtest.h>

#include <string>

#include "core/Notice.h"
#include "platform/console/Video.h"
#include "screen/Screen.h"

namespace {

std::string Row1(int from, int to) {
  std::string row;
  for (int x = from; x <= to; ++x) row += static_cast<char>(Video().CharAt(x, 1));
  return row;
}

TEST(Notice, ALongTextStopsABlankShortOfTheTagCounter) {
  const struct Case {
    std::string text;
    std::string shown;  // columns 2-48
    const char* why;
  } cases[] = {
      {"Not moved: game.zip (in use by another program)", "Not moved: game.zip (in use by another program ",
       "cut at column 47, column 48 blank"},
      {"Moved to Old Files: a.zip", "Moved to Old Files: a.zip" + std::string(22, ' '), "a short text is padded"},
  };
  for (const Case& c : cases) {
    InitVideo();
    WriteAt(49, 1, "[0/12]   ", 0x1F);
    ShowNotice(c.text);
    EXPECT_EQ(Row1(2, 48), c.shown) << c.why;
    EXPECT_EQ(Row1(49, 54), "[0/12]") << c.why << ": the counter is not covered";
  }
}

}  // namespace
